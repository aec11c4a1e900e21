/*
 * Turns a line file picked by the user into one text command for the pipe control: a verb, the
 * path or name, then numbers, all split by commas. Both menu actions look the control up first, so
 * no file dialog opens without it. One action passes the path on with a depth the user types. The
 * other reads the first geometry itself, lays it on the terrain when a map is there and hands over
 * geocentric points.
 */
#include "hostpipefiles.h"

#include "hostupcalls.h"

#include <engine/Console.h>
#include <framekit/FramekitServices.h>
#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <earth/ElevationQuery.h>
#include <earth/Feature.h>
#include <earth/FeatureSource.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <QFileInfo>
#include <QMenu>

#include <locale>
#include <sstream>

namespace {

CXControl* pipeControl()
{
    CXControl* found = nullptr;
    // The search runs to the end of the list, so of two controls with this name the later one is
    // taken.
    for (CXControl* c : g_playerManager.m_controls)
        if (c && c->m_name == "Ductnet")
            found = c;
    if (!found)
        e3d::Console::Instance()->Warning("没有管网控件（libDuctnet.so 未加载）");
    return found;
}

// A path the control can take: its fields are split at ",".
QString chooseLine(const QString& caption, const QString& filter)
{
    const QString path = framekit::getOpenFileName(nullptr, caption, framekit::dataFolder(), filter);
    // A comma in the path would push every number after it one field along. The empty result makes
    // the callers stop just as a cancelled dialog does.
    if (!path.isEmpty() && path.contains(',')) {
        e3d::Console::Instance()->Error("管线文件名不能含有逗号：" + path.toStdString());
        return QString();
    }
    return path;
}

// Each value brings its own leading comma, so the result goes straight behind a path or name:
// {1.5, 1, 0.5} gives ",1.5,1,0.5". The classic locale keeps the decimal point a '.', since a
// decimal comma would split one number into two fields; 17 digits carry a double without loss.
std::string numbers(std::initializer_list<double> values)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(17);
    for (double v : values)
        s << "," << v;
    return s.str();
}

void openLine()
{
    CXControl* control = pipeControl();
    const QString path = control ? chooseLine(QStringLiteral("打开管线文件"), QStringLiteral("线文件 (*.shp *.geojson *.json *.kml *.gpkg);;所有文件 (*)")) : QString();
    if (path.isEmpty())
        return;
    QList<HostUpcalls::Field> f;
    HostUpcalls::Field depth;
    depth.label = QStringLiteral("埋深（米）");
    depth.value = 1.5;
    depth.minimum = -1000;
    f << depth;
    if (!HostUpcalls::instance().ask(QStringLiteral("打开管线文件"), f))
        return;
    // The depth is the first number behind the path; left at 1.5, the command ends in
    // ",1.5,1,0.5,0,1".
    control->DoPipeLineThings("OpenLine:" + path.toStdString() + numbers({f[0].value, 1, 0.5, 0, 1}));
}

// The first line of the file, on the ground, in scene coordinates.
void openKml()
{
    CXControl* control = pipeControl();
    const QString path = control ? chooseLine(QStringLiteral("打开KML管线"), QStringLiteral("KML (*.kml *.kmz);;所有文件 (*)")) : QString();
    if (path.isEmpty())
        return;
    auto points = std::make_unique<std::vector<osg::Vec3d>>();
    osg::ref_ptr<const earth::SpatialReference> srs;
    if (!readKmlLine(path.toStdString(), *points, srs)) {
        e3d::Console::Instance()->Error("文件中没有管线：" + path.toStdString());
        return;
    }
    if (g_pCXviewer && g_pCXviewer->getMapNode()) {
        // The heights are queried while the points are still in the file's reference system, which
        // is the one passed along, so this has to come before the geocentric transform. Without a
        // map the points keep the heights they were read with.
        earth::ElevationQuery query(g_pCXviewer->getMapNode()->getMap());
        query.getElevations(*points, srs.get(), true, 0.0);
    }
    srs->transform(*points, srs->getGeocentricSRS());
    // The name is only a field of the command and opens no file, so its commas can be replaced:
    // "a,b.kml" becomes "a_b".
    const std::string name = QFileInfo(path).completeBaseName().replace(',', '_').toStdString();
    // After release() nothing here frees the vector; it belongs to the control from this call on.
    control->DoKmlPipeLineThings(points.release(), "OpenKml:" + name + numbers({1.0, 1.0, 0, 1, 1, 1}));
}

} // namespace

bool readKmlLine(const std::string& path, std::vector<osg::Vec3d>& points,
                 osg::ref_ptr<const earth::SpatialReference>& srs)
{
    points.clear();
    srs = nullptr;
    earth::Drivers::OGRFeatureOptions options;
    options.url() = path;
    osg::ref_ptr<earth::Features::FeatureSource> source = earth::Features::FeatureSourceFactory::create(options);
    const earth::SpatialReference* fileSrs = nullptr;
    if (source.valid() && source->open().isOK() && source->getFeatureProfile())
        fileSrs = source->getFeatureProfile()->getSRS();
    osg::ref_ptr<earth::Features::FeatureCursor> cursor = fileSrs ? source->createFeatureCursor() : nullptr;
    while (cursor.valid() && cursor->hasMore() && points.empty()) {
        osg::ref_ptr<earth::Features::Feature> feature = cursor->nextFeature();
        if (feature.valid() && feature->getGeometry())
            if (osg::ref_ptr<osg::Vec3dArray> v = feature->getGeometry()->createVec3dArray())
                points.assign(v->begin(), v->end());
    }
    if (points.size() < 2) {
        points.clear();
        return false;
    }
    // Set only on success, so the caller gets points and reference system together or neither. The
    // ref_ptr also keeps the system alive once the local feature source is gone.
    srs = fileSrs;
    return true;
}

void addPipeFileActions(QMenu* menu)
{
    // buildMenus passes null when it made no pipe menu.
    if (!menu)
        return;
    menu->addSeparator();
    menu->addAction(QStringLiteral("打开管线文件…"), [] { openLine(); });
    menu->addAction(QStringLiteral("打开KML管线…"), [] { openKml(); });
}
