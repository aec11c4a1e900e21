// The pipe network fixture of the tests: an SQLite pipe database made by the
// sqlite3 shell (make_pipe_fixture.py), a DEM made by gdal_translate, a
// "pipe.xml" naming the database in the current folder, and the scene hub's
// ground heights read from that DEM in UTM zone 49 north.
#pragma once

#include "CXPipeLineCtrl.h"
#include "PipeDatabase.h"
#include "PipeReport.h"

#include <testsupport.h>

#include <scenehub/Scenehub.h>

#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/SpatialReference.h>
#include <earth/TileSource.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pipetest {

constexpr double X0 = 500000, Y0 = 3300000, SIZE = 8000;
inline const char* kExtent = "500000 3300000 508000 3308000";
inline const char* kJoin =
    "SELECT GID FROM ZNWK_%1Line, ZNWK_%1Point AS a, ZNWK_%1Point AS b WHERE ZNWK_%1Line.起点物探号 = a.物探点号 "
    "AND ZNWK_%1Line.终点物探号 = b.物探点号";

struct Fixture
{
    QString dir, db, dem, script;
    osg::ref_ptr<earth::Map> map;
};

inline QString sh(const QString& command)
{
    return suitetest::commandOutput(command, 60000);
}

inline void writePipeXml(const QString& folder, const QString& body)
{
    QFile f(folder + "/pipe.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(body.toUtf8());
}

// The hub's ground heights from the fixture's DEM, points in UTM 49 N.
inline void useFixtureHeights(const Fixture& f)
{
    g_playerManager.setHeightMap(f.map.get());
    static osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    g_playerManager.setHeightSRS(utm.get());
}

// Made once per test program; every call makes the fixture's folder the
// current one.
inline const Fixture& fixture()
{
    static Fixture f;
    if (!f.dir.isEmpty()) {
        QDir::setCurrent(f.dir);
        return f;
    }
    f.dir = suitetest::freshDir("pipes");
    f.db = f.dir + "/pipes.sqlite";
    f.dem = f.dir + "/dem.tif";
    f.script = suitetest::sourceDir() + "/plugins/ductnet/tests/make_pipe_fixture.py";
    const QString py = suitetest::python();
    sh(QString("cd '%1' && '%2' '%3' sql | sqlite3 pipes.sqlite && '%2' '%3' dem > dem.asc && "
               "gdal_translate -q -a_srs EPSG:32649 -ot Float64 dem.asc dem.tif && echo ok")
           .arg(f.dir, py, f.script));
    writePipeXml(f.dir, QString("<pipeline><conn><str>%1</str></conn></pipeline>").arg(f.db));
    QDir::setCurrent(f.dir);

    osg::ref_ptr<earth::Map> map = f.map = new earth::Map();
    earth::TileSourceOptions dem;
    dem.setDriver("gdal");
    dem.url(f.dem.toStdString());
    map->addLayer(new earth::ElevationLayer("dem", dem));
    useFixtureHeights(f);
    return f;
}

// A fresh kind object of a key ("water", "wushui", ...).
inline osg::ref_ptr<DBPipe> kind(const std::string& key)
{
    auto& creators = CXPipeLineCtrl::instance().m_pipeCreators;
    auto it = creators.find(key);
    return it == creators.end() ? nullptr : it->second();
}

} // namespace pipetest
