// Test data of the earth layer, made once per test program with GDAL
// (fixtures/make_fixtures.py) in the test's temporary folder.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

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

} // namespace earthtest
