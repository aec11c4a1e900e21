// Test data of the earth layer, made once per build tree with GDAL
// (fixtures/make_fixtures.py) and copied into the test's temporary folder.
#pragma once

#include <earth/TileSource.h>

#include <QString>
#include <QStringList>

#include <osg/Node>
#include <osg/Notify>
#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <mutex>
#include <string>
#include <vector>

namespace osg {
class Node;
}

namespace earthtest {

// The folder holding world_rgb.tif, dem.tif, image.mbtiles, dem.mbtiles and
// tms/; empty when the fixtures could not be made.
const std::string& fixtureDir();

// Runs a tool (a peer such as geod, ogrinfo or Debian's python) with text on
// its standard input; its standard output, or empty with ok false when it
// does not start or exits with an error.
std::string runTool(const QString& program, const QStringList& args, const std::string& input = std::string(),
                    bool* ok = nullptr);

// The geometries ogrinfo lists for a vector file, as WKT, in feature order.
std::vector<std::string> ogrinfoGeometries(const std::string& file);

// Options of a tile source over a fixture file.
earth::TileSourceOptions source(const std::string& driver, const std::string& file);

// The heights dem.tif and dem.mbtiles hold: 100 (lon - 100) + 50 (lat - 20).
double plane(double lon, double lat);

// The height above the ellipsoid where a vertical line at lon, lat first
// meets a node's geometry; false when it misses.
bool hitHeight(osg::Node* node, double lon, double lat, double& height);

// Every drawn vertex of a node's geometries, in order: (lon, lat, height
// above the ellipsoid).
std::vector<osg::Vec3d> drawnVertices(osg::Node* node);

// Loads the terrain's tiles over a point down to a level, as the pager
// would (the reads run here), then runs update traversals until the new
// tiles are in and the terrain's loader is idle.
void pageIn(osg::Node* mapNode, double lon, double lat, unsigned level);
// Update traversals until the terrain's loader is idle (and a few more, so
// that what follows the terrain has caught up).
void updateUntilIdle(osg::Node* mapNode);

// Collects what OSG's notify writes while it lives (the previous handler
// comes back afterwards).
class OsgLogCapture
{
public:
    OsgLogCapture();
    ~OsgLogCapture();
    std::vector<std::string> lines() const;
    // Whether a line holds the text.
    bool contains(const std::string& text) const;

private:
    struct Handler;
    osg::ref_ptr<Handler> m_handler;
    osg::ref_ptr<osg::NotifyHandler> m_previous;
};

} // namespace earthtest
