// What the globe shows for the inspection windows' scene signals: the host
// with the globe on the demo data, a project on MariaDB whose station is in
// UTM zone 50 (EPSG:32650), and a stand-in long-pipeline window that emits
// the signals as the real one does. The anomaly overlay is read back from
// the screen; corners are checked against cs2cs, files made with the core's
// own writers and gdal_translate.
#include "globehost.h"
#include "hostinspection.h"
#include "hostinspectionscene.h"
#include "localmariadb.h"
#include "screenform.h"
#include "testsupport.h"
#include "demodata.h"
#include "drapedimages.h"

#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>

#include <globe/CXViewer.h>

#include <patrolcore/EmergencyWnd.h>
#include <patrolcore/IPTRLContext.h>
#include <patrolcore/IWindows.h>
#include <patrolcore/KoItems.h>
#include <patrolcore/KoRecords.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/PipelineDataSet.h>

#include <earth/FeatureNode.h>
#include <earth/ImageOverlay.h>
#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/EarthManipulator.h>
#include <earth/Viewpoint.h>
#include <earth/PlaceNode.h>
#include <earth/SpatialReference.h>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Image>
#include <osgViewer/View>

#include <earth/EarthManipulator.h>
#include <earth/Viewpoint.h>

#include <QFile>
#include <QTextStream>

namespace {

LocalMariaDb* const g_db = LocalMariaDb::environment();

// Declares and emits the scene signals as the long-pipeline window does.
class SceneStationWindow : public IDockWindow
{
    Q_OBJECT
public:
    SceneStationWindow() { setWindowTitle(QStringLiteral("长输管线")); }
    void InitDlg() override {}
    void clear() override {}

signals:
    void msg_ShowStationItem(Ko_StationItem& obs, std::string layer);
    void msg_CloseStationItem(Ko_StationItem& obs, std::string layer, int mode);
    void msg_ItemLocation(Ko_StationItem& obs);
    void msg_ShowSpoint(Special_Point& point);
    void msg_CloseSpoint(Special_Point& point, int mode);
    void msg_ShowSArea(Special_Area& area);
    void msg_CloseSArea(Special_Area& area, int mode);
    void msg_nodeLocation(Ko_BasicNode& node);
    void msg_SetProj(Ko_Station& station);
    void msg_ShowKMZ(Ko_BasicNode& node);
    // (the anomaly table's)
    void msg_DiffLocation(SdiffData& patch, Ko_StationItem& obs);
    void msg_DeleteDiff(std::vector<SdiffData>& patches, Ko_StationItem& obs);
    void msg_MaskDiff(std::vector<SdiffData>& patches, Ko_StationItem& obs, int state);
    void msg_CloseKMZ(Ko_BasicNode& node, int mode);
    void msg_KMZLocation(Ko_BasicNode& node);
    void msg_ClaerAllOsgData();
};

const bool g_maker = [] {
    T3dFactory::RegisterMaker("StationWindow", [] { return static_cast<void*>(new SceneStationWindow); });
    return true;
}();

// The grid's lower-left corner: 100 m west and south of (117°, 30°).
constexpr double gridX = 499900, gridY = 3318685.353;

bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    return true;
}

// A 20 x 20 grid with 10 m cells rising to the east and north: base +
// 10 per column + step per row; the lowest cell is the south-western one.
QString heights(int base, int step)
{
    QString text;
    QTextStream s(&text);
    s << "ncols 20\nnrows 20\nxllcorner " << QString::number(gridX, 'f', 3) << "\nyllcorner "
      << QString::number(gridY, 'f', 3) << "\ncellsize 10\nNODATA_value -9999\n";
    for (int r = 0; r < 20; ++r) {  // the first row is the northern one
        for (int c = 0; c < 20; ++c)
            s << base + 10 * c + step * (19 - r) << ' ';
        s << '\n';
    }
    return text;
}

// The anomaly grid of one observation: 400 x 400 cells of 0.5 m (row 0 the
// northern one), three blocks of 40 x 40 m: +3 m (the ramp's low end, blue)
// in the north-west, +4.5 m (its middle, yellow) in the north-east, +6 m
// (its high end, red) in the south-east.
bool writeDiff(const std::string& asc, const std::string& classfi)
{
    Ko_DiffData d(asc, 400, 400, 0, 0, 0.5f);
    d.xllcorner = gridX;
    d.yllcorner = gridY;
    d.classdiffpath = classfi;
    d.values.assign(400 * 400, 0.0f);
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 400; ++c) {
            if (r >= 100 && r < 180 && c >= 100 && c < 180)
                d.values[size_t(r) * 400 + c] = 3;
            if (r >= 220 && r < 300 && c >= 220 && c < 300)
                d.values[size_t(r) * 400 + c] = 6;
            if (r >= 100 && r < 180 && c >= 220 && c < 300)
                d.values[size_t(r) * 400 + c] = 4.5f;
        }
    d.initmark();
    int progress = 0;
    d.ClassfiDiffData(progress);
    d.SortDiffdata(1);
    return d.diffdatas.size() == 3 && d.SaveVz() && d.Saveclassfi();
}

struct Project
{
    std::string database;
    Ko_Station station;
    Ko_StationItem shown;    // every file present
    Ko_StationItem missing;  // no surface model or orthophoto, a bad anomaly list
};

// The project: pipeline - management - site - station (EPSG:32650) with
// two observations.
bool makeProject(const QString& dir, Project& p)
{
    p.database = LocalMariaDb::databaseFor().toStdString();
    PipelineDataSet db;
    if (!db.conncetMySql("127.0.0.1", g_db->adminUser().toStdString(), g_db->adminPassword().toStdString(),
                         g_db->port())
        || !db.createdb(p.database) || !db.connectdb(p.database))
        return false;
    int parent = -1;
    for (int code : {1, 2, 3}) {
        Ko_BasicNode n("节点" + std::to_string(code));
        n.fid = parent;
        std::vector<Ko_BasicNode> back;
        if (!db.AddNode(n, code) || !db.QueryNodes("", code, back) || back.empty())
            return false;
        parent = back[0].id;
    }
    p.station = Ko_Station("阀室'A\\", osg::Vec3d(117, 30, 0));
    p.station.fid = parent;
    p.station.projection = "EPSG:32650";
    if (!db.AddNode(p.station, 5) || !db.QueryNode("", 5, p.station))
        return false;
    const std::string d = dir.toStdString();
    Ko_StationItem a;
    a.fid = p.station.id;
    a.obdata = Ko_Time{2020, 4, 1};
    a.dsm.path = d + "/dsm.asc";
    a.dom.path = d + "/dom.tif";
    a.diff.diffpath = d + "/1.asc";
    a.diff.classdiffpath = d + "/1.classfi";
    Ko_StationItem b = a;
    b.obdata = Ko_Time{2019, 5, 3};
    b.dsm.path = d + "/none.asc";
    b.dom.path = d + "/none.tif";
    b.diff.diffpath = a.diff.diffpath;               // present
    b.diff.classdiffpath = d + "/bad.classfi";       // counts beyond its size
    if (!db.AddItem(a, 7) || !db.AddItem(b, 7))
        return false;
    std::vector<Ko_StationItem> items;
    if (!db.QueryNodes("where fid=" + std::to_string(p.station.id) + " order by obdata", 7, items) || items.size() != 2)
        return false;
    p.missing = items[0];
    p.shown = items[1];
    return writeText(dir + "/dsm.asc", heights(0, 10)) && writeText(dir + "/grey.asc", heights(10, 2))
           && !suitetest::commandOutput("gdal_translate -q -of GTiff -ot Byte -b 1 -b 1 -b 1 -a_srs EPSG:32650 '" +
                                        dir +
                                        "/grey.asc' '" + dir + "/dom.tif' && echo ok")
                   .isEmpty()
           && writeDiff(a.diff.diffpath, a.diff.classdiffpath)
           && writeText(dir + "/bad.classfi", QString(QChar(0x7f)).repeated(9));
}

HostConfig globeConfig(const QString& dir)
{
    HostConfig config;
    config.dataFolder = dir + "/data";
    config.pluginFolder = dir + "/no-plugins";
    config.baseFolder = dir;
    config.database.host = g_db->host();
    config.database.port = g_db->port();
    config.database.user = g_db->adminUser();
    config.database.password = g_db->adminPassword();
    return config;
}

// The main view's pixels after its next frame, read in its final draw.
struct FrameGrab : osg::Camera::DrawCallback
{
    void operator()(osg::RenderInfo& info) const override
    {
        if (image.valid())
            return;
        const osg::Viewport* vp = info.getCurrentCamera()->getViewport();
        osg::ref_ptr<osg::Image> shot = new osg::Image;
        shot->readPixels(int(vp->x()), int(vp->y()), int(vp->width()), int(vp->height()), GL_RGBA, GL_UNSIGNED_BYTE);
        image = shot;
    }
    mutable osg::ref_ptr<osg::Image> image;
};

// Pixels of the next frame near a colour; -1 when no frame came.
int countColour(FrameGrab* grab, const QColor& want)
{
    grab->image = nullptr;
    if (!suitetest::waitUntil([&] { return grab->image.valid(); }, 60000))
        return -1;
    const osg::Image* image = grab->image.get();
    int n = 0;
    for (int t = 0; t < image->t(); ++t)
        for (int s = 0; s < image->s(); ++s) {
            const unsigned char* p = image->data(s, t);
            if (std::abs(p[0] - want.red()) < 70 && std::abs(p[1] - want.green()) < 70
                && std::abs(p[2] - want.blue()) < 70)
                ++n;
        }
    return n;
}

// Longitude and latitude of a UTM 50 point, by cs2cs.
osg::Vec2d lonLat(double x, double y)
{
    const QStringList f = suitetest::commandOutput(QStringLiteral("echo '%1 %2' | cs2cs -f %.10f EPSG:32650 +to "
                                                                  "+proj=longlat +datum=WGS84")
                                                       .arg(x, 0, 'f', 3)
                                                       .arg(y, 0, 'f', 3))
                              .split(QRegExp("\\s+"));
    return f.size() >= 2 ? osg::Vec2d(f[0].toDouble(), f[1].toDouble()) : osg::Vec2d();
}

class HostInspectionSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_db->running());
        dir = suitetest::freshDir("scene");
        ASSERT_TRUE(hosttest::makeDemoData(dir + "/data"));
        ASSERT_TRUE(makeProject(dir, project));
        host.reset(new GlobeHost(globeConfig(dir)));
        host->resize(900, 700);
        host->show();
        host->start();
        ASSERT_TRUE(host->inspection()->openProject(QString::fromStdString(project.database)));
        window = qobject_cast<SceneStationWindow*>(IPTRLContext::Instance()->GetStationWindow());
        ASSERT_TRUE(window && host->inspectionScene() && host->viewer());
        host->inspectionScene()->setFlightSeconds(0);
        mapNode = host->viewer()->getMapNode();
        scene = dynamic_cast<OsgDataSet*>(IPTRLContext::Instance()->GetDatasetManager()->GetDataset(2));
    }
    void TearDown() override
    {
        if (host)
            host->close();
        host.reset();
    }
    // The console lines since `from` that hold `about` (other parts of the
    // host may write lines of their own meanwhile).
    QStringList linesSince(int from, const QString& about) const
    {
        return host->consoleLines().mid(from).filter(about);
    }

    QString dir;
    Project project;
    std::unique_ptr<GlobeHost> host;
    SceneStationWindow* window = nullptr;
    earth::MapNode* mapNode = nullptr;
    OsgDataSet* scene = nullptr;
};

} // namespace

TEST_F(HostInspectionSceneTest, TickingDiffDrawsTheAnomalyOverlayHidingAndRemovingTakeItAway)
{
    Ko_StationItem& obs = project.shown;
    const QColor red(255, 0, 0), yellow(227, 255, 0);
    osg::ref_ptr<FrameGrab> grab = new FrameGrab;
    host->viewer()->getViewer()->getCamera()->setFinalDrawCallback(grab);
    auto countColour = [&](const QColor& c) { return ::countColour(grab.get(), c); };
    // the view over the patches before anything is drawn there
    emit window->msg_ShowStationItem(obs, "diff");
    osg::ref_ptr<osg::Group> group = host->inspectionScene()->layer(obs.id, "diff");
    ASSERT_TRUE(group.valid()) << host->consoleLines().join("\n").toStdString();
    emit window->msg_ItemLocation(obs);
    group->setNodeMask(0);
    suitetest::spin(3000);
    const int redBefore = countColour(red), yellowBefore = countColour(yellow);
    group->setNodeMask(~0u);

    // the register's structure: under the map node, one overlay and one
    // label per patch, registered for the anomaly table
    EXPECT_EQ(group->getName(), "diffImageOverlay");
    EXPECT_TRUE(mapNode->containsNode(group.get()));
    EXPECT_EQ(scene->Getdiffgroup(obs).get(), group.get());
    ASSERT_EQ(group->getNumChildren(), 3u);
    ASSERT_EQ(group->getChild(0)->asGroup()->getNumChildren(), 3u);
    EXPECT_EQ(group->getChild(1)->asGroup()->getNumChildren(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NE(dynamic_cast<earth::Annotation::ImageOverlay*>(group->getChild(0)->asGroup()->getChild(i)), nullptr);

    // drawn: the high patch in the ramp's red, the middle one in its yellow
    // (the low one's blue is the demo imagery's colour here)
    EXPECT_TRUE(suitetest::waitUntil([&] { return countColour(red) > redBefore + 400; }, 120000))
        << countColour(red) << " " << redBefore;
    EXPECT_GT(countColour(yellow), yellowBefore + 400);

    // the anomaly table's requests: a patch hidden and shown again, then
    // deleted (overlay and label); a patch located
    osg::Group* overlays = group->getChild(0)->asGroup();
    osg::Group* labels = group->getChild(1)->asGroup();
    osg::ref_ptr<osg::Node> firstOverlay = overlays->getChild(0), firstLabel = labels->getChild(0);
    std::vector<SdiffData> one(1);
    one[0].index = std::stoi(firstOverlay->getName());
    emit window->msg_MaskDiff(one, obs, 0);
    EXPECT_EQ(firstOverlay->getNodeMask(), 0u);
    EXPECT_EQ(firstLabel->getNodeMask(), 0u);
    emit window->msg_MaskDiff(one, obs, 1);
    EXPECT_NE(firstOverlay->getNodeMask(), 0u);
    emit window->msg_DeleteDiff(one, obs);
    EXPECT_EQ(overlays->getNumChildren(), 2u);
    EXPECT_EQ(labels->getNumChildren(), 2u);
    EXPECT_FALSE(overlays->containsNode(firstOverlay.get()));
    EXPECT_FALSE(labels->containsNode(firstLabel.get()));
    SdiffData block;  // the south-eastern block's sub-grid
    block.ncols = block.nrows = 80;
    block.cellsize = 0.5f;
    block.xllcorner = gridX + 110;
    block.yllcorner = gridY + 50;
    emit window->msg_DiffLocation(block, obs);
    const osg::Vec2d centre = lonLat(gridX + 130, gridY + 70);
    const earth::Viewpoint vp = host->viewer()->getEarthManipulator()->getViewpoint();
    EXPECT_NEAR(vp.focalPoint().x(), centre.x(), 1e-6);
    EXPECT_NEAR(vp.focalPoint().y(), centre.y(), 1e-6);
    emit window->msg_ItemLocation(obs);

    // mode 0 hides it (still registered), showing again shows the same group
    emit window->msg_CloseStationItem(obs, "diff", 0);
    EXPECT_EQ(group->getNodeMask(), 0u);
    EXPECT_EQ(scene->Getdiffgroup(obs).get(), group.get());
    EXPECT_TRUE(suitetest::waitUntil([&] { return countColour(red) <= redBefore + 50; }, 60000));
    emit window->msg_ShowStationItem(obs, "diff");
    EXPECT_NE(group->getNodeMask(), 0u);
    EXPECT_EQ(host->inspectionScene()->layer(obs.id, "diff"), group.get());

    // mode 1 removes it from the scene and the register
    emit window->msg_CloseStationItem(obs, "diff", 1);
    EXPECT_FALSE(mapNode->containsNode(group.get()));
    EXPECT_FALSE(scene->Getdiffgroup(obs).valid());
    EXPECT_TRUE(scene->getDiffMap().empty());

    // missing files and a bad anomaly list: a console line each, nothing drawn
    const unsigned children = mapNode->getNumChildren();
    const int from = host->consoleLines().size();
    for (const char* layer : {"diff", "dsm", "dom"})
        emit window->msg_ShowStationItem(project.missing, layer);
    const QStringList lines = linesSince(from, "观测 2019 5 3");
    ASSERT_EQ(lines.size(), 3) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].contains("bad.classfi"));
    EXPECT_TRUE(lines[1].contains("none.asc"));
    EXPECT_TRUE(lines[2].contains("none.tif"));
    EXPECT_EQ(mapNode->getNumChildren(), children);
    EXPECT_TRUE(scene->getDiffMap().empty());
}

TEST_F(HostInspectionSceneTest, SurfaceModelAndOrthophotoLieWhereCs2csPutsTheirCorners)
{
    Ko_StationItem& obs = project.shown;
    // corners of the 200 m square, cs2cs's longitude and latitude
    const osg::Vec2d ll = lonLat(gridX, gridY), ur = lonLat(gridX + 200, gridY + 200);
    const osg::Vec2d centre = (ll + ur + lonLat(gridX + 200, gridY) + lonLat(gridX, gridY + 200)) * 0.25;
    struct Case
    {
        const char* layer;
        QColor lowerLeft, upperRight;  // of the image: the grid's lowest and highest cells
    };
    // the surface model in the ramp's colours (0 m blue, 380 m red), the
    // orthophoto's grey as it is (10 and 238)
    for (const Case& c : {Case{"dsm", QColor(0, 0, 250), QColor(255, 0, 0)},
                          Case{"dom", QColor(10, 10, 10), QColor(238, 238, 238)}}) {
        SCOPED_TRACE(c.layer);
        emit window->msg_ShowStationItem(obs, c.layer);
        osg::Group* group = host->inspectionScene()->layer(obs.id, c.layer);
        ASSERT_NE(group, nullptr) << host->consoleLines().join("\n").toStdString();
        EXPECT_TRUE(mapNode->containsNode(group));
        auto* overlay = dynamic_cast<earth::Annotation::ImageOverlay*>(group->getChild(0));
        ASSERT_NE(overlay, nullptr);
        const auto b = overlay->getBounds();
        EXPECT_NEAR(b.xMin(), ll.x(), 1e-7);
        EXPECT_NEAR(b.yMin(), ll.y(), 1e-7);
        EXPECT_NEAR(b.xMax(), ur.x(), 1e-7);
        EXPECT_NEAR(b.yMax(), ur.y(), 1e-7);
        EXPECT_NEAR(overlay->getCenter().x(), centre.x(), 1e-7);  // each corner in its place
        EXPECT_NEAR(overlay->getCenter().y(), centre.y(), 1e-7);
        const osg::Image* image = overlay->getImage();
        ASSERT_EQ(image->s(), 20);
        auto at = [&](int s, int t) {
            const unsigned char* p = image->data(s, t);
            return QColor(p[0], p[1], p[2], p[3]);
        };
        // row 0 of the image is the grid's southern row
        EXPECT_EQ(at(0, 0), c.lowerLeft);
        EXPECT_EQ(at(19, 19), c.upperRight);
        emit window->msg_CloseStationItem(obs, c.layer, 0);
        EXPECT_EQ(group->getNodeMask(), 0u);
    }
    emit window->msg_CloseStationItem(obs, "all", 1);
    EXPECT_EQ(host->inspectionScene()->layer(obs.id, "dsm"), nullptr);
    EXPECT_EQ(host->inspectionScene()->layer(obs.id, "dom"), nullptr);
}

TEST_F(HostInspectionSceneTest, SpecialObjectsLinesLocationProjectionAndClearingAll)
{
    Special_Point point("井口", osg::Vec3d(117, 30, 0));
    point.id = 41;
    Special_Area area("围栏", osg::Vec3d(117.001, 30.001, 0));
    area.id = 42;
    area.polygon = {osg::Vec3d(117, 30, 0), osg::Vec3d(117.002, 30, 0), osg::Vec3d(117.002, 30.002, 0)};
    area.fillcolor.set(1, 0, 0);
    area.fillopacity = 0.5f;
    emit window->msg_ShowSpoint(point);
    emit window->msg_ShowSArea(area);
    ASSERT_EQ(scene->getPipePoints().size(), 1u);
    ASSERT_EQ(scene->getPipeAreas().size(), 1u);
    osg::ref_ptr<osg::Group> pointGroup = scene->getPipePoints().begin()->first;
    osg::ref_ptr<osg::Group> areaGroup = scene->getPipeAreas().begin()->first;
    EXPECT_TRUE(mapNode->containsNode(pointGroup.get()));
    EXPECT_TRUE(mapNode->containsNode(areaGroup.get()));
    // laid out as the drawing tools make them, so their editors take them:
    // the place, or the draped outline first and the name after it
    EXPECT_EQ(pointGroup->getName(), "ROIPoint");
    ASSERT_EQ(pointGroup->getNumChildren(), 1u);
    EXPECT_NE(dynamic_cast<earth::Annotation::PlaceNode*>(pointGroup->getChild(0)), nullptr);
    EXPECT_EQ(areaGroup->getName(), "ROIArea");
    ASSERT_EQ(areaGroup->getNumChildren(), 2u);
    EXPECT_NE(dynamic_cast<earth::Annotation::FeatureNode*>(areaGroup->getChild(0)), nullptr);
    EXPECT_NE(dynamic_cast<earth::Annotation::PlaceNode*>(areaGroup->getChild(1)), nullptr);
    emit window->msg_CloseSpoint(point, 0);  // hidden, still registered
    EXPECT_EQ(pointGroup->getNodeMask(), 0u);
    EXPECT_EQ(scene->getPipePoints().size(), 1u);
    emit window->msg_ShowSpoint(point);
    EXPECT_NE(pointGroup->getNodeMask(), 0u);
    emit window->msg_CloseSpoint(point, 1);  // gone
    EXPECT_FALSE(mapNode->containsNode(pointGroup.get()));
    EXPECT_TRUE(scene->getPipePoints().empty());

    // a located node is the view's focus
    emit window->msg_nodeLocation(point);
    const earth::Viewpoint vp = host->viewer()->getEarthManipulator()->getViewpoint();
    EXPECT_NEAR(vp.focalPoint().x(), 117, 1e-9);
    EXPECT_NEAR(vp.focalPoint().y(), 30, 1e-9);

    // a station's line file (its extension in capitals), hidden, removed; a
    // missing one is told
    ASSERT_TRUE(writeText(dir + "/Line.KML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark>"
                                             "<LineString><coordinates>117,30,0 117.01,30.01,0</coordinates>"
                                             "</LineString></Placemark></Document></kml>\n"));
    Ko_BasicNode route = project.station;
    route.kmzstr = (dir + "/Line.KML").toStdString();
    unsigned children = mapNode->getNumChildren();
    emit window->msg_ShowKMZ(route);
    ASSERT_EQ(mapNode->getNumChildren(), children + 1) << host->consoleLines().join("\n").toStdString();
    osg::ref_ptr<osg::Node> line = mapNode->getChild(children);
    emit window->msg_KMZLocation(route);
    const earth::Viewpoint onLine = host->viewer()->getEarthManipulator()->getViewpoint();
    EXPECT_NEAR(onLine.focalPoint().x(), 117.005, 2e-3);
    EXPECT_NEAR(onLine.focalPoint().y(), 30.005, 2e-3);
    emit window->msg_CloseKMZ(route, 0);
    EXPECT_EQ(line->getNodeMask(), 0u);
    emit window->msg_CloseKMZ(route, 1);
    EXPECT_EQ(mapNode->getNumChildren(), children);
    route.kmzstr = (dir + "/none.kml").toStdString();
    int from = host->consoleLines().size();
    emit window->msg_ShowKMZ(route);
    EXPECT_EQ(linesSince(from, "管线"), QStringList({"警告：管线文件不存在：" + dir + "/none.kml"}));
    EXPECT_EQ(mapNode->getNumChildren(), children);

    // the projection asked for is stored in the station's row; one that
    // names no system is refused and the row kept
    auto stored = [&] {
        return g_db->query("select projection from station", nullptr, nullptr, QString::fromStdString(project.database))
            .join("\n");
    };
    // a WKT (its quotes kept) from gdalsrsinfo
    QString answer = suitetest::commandOutput("gdalsrsinfo --single-line -o wkt1 EPSG:32651");
    ASSERT_TRUE(answer.startsWith("PROJCS[\""));
    // (the host's own projection form, typed into on the screen)
    inspectiontest::Form form("QInputDialog", {{"QPlainTextEdit", answer}}, "OK");
    emit window->msg_SetProj(project.station);
    ASSERT_EQ(form.shown().size(), 1);
    EXPECT_EQ(form.shown()[0].values["QPlainTextEdit"], "EPSG:32650");
    EXPECT_EQ(stored(), answer);
    const QString wkt = answer;
    answer = "not a projection";
    form.answer({{"QPlainTextEdit", answer}}, "OK");
    from = host->consoleLines().size();
    emit window->msg_SetProj(project.station);
    ASSERT_EQ(form.shown().size(), 2);
    EXPECT_EQ(form.shown()[1].values["QPlainTextEdit"], wkt);
    EXPECT_EQ(stored(), wkt);
    EXPECT_EQ(linesSince(from, "投影"), QStringList({"警告：投影信息未设置：测站的投影信息无法识别：not a projection"}));

    // a project closed: everything shown leaves the scene
    emit window->msg_ShowStationItem(project.shown, "diff");
    osg::ref_ptr<osg::Group> diff = host->inspectionScene()->layer(project.shown.id, "diff");
    ASSERT_TRUE(diff.valid());
    emit window->msg_ClaerAllOsgData();
    EXPECT_FALSE(mapNode->containsNode(diff.get()));
    EXPECT_FALSE(mapNode->containsNode(areaGroup.get()));
}

// The layer window's local raster files become image layers of the map:
// shown by the tick, hidden without it, gone with the node; a double click
// flies there; a file GDAL cannot place is said and adds nothing.
TEST_F(HostInspectionSceneTest, LayerWindowFilesAreImageLayersOfTheMap)
{
    auto* layers = dynamic_cast<EmergencyWnd*>(IPTRLContext::Instance()->GetEMWindow());
    ASSERT_TRUE(layers);
    // a 64 x 64 image over Beijing in geographic coordinates
    const QString tif = dir + "/beijing.tif";
    suitetest::commandOutput(QString("gdal_create -of GTiff -outsize 64 64 -bands 3 -burn 200 -a_srs EPSG:4326 "
                                     "-a_ullr 116.30 40.00 116.40 39.90 '%1'").arg(tif));
    ASSERT_TRUE(QFile::exists(tif));
    const QString text = dir + "/notes.txt";
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture\n");
    notes.close();

    QTreeWidgetItem* folder = layers->tree()->topLevelItem(0);
    ASSERT_TRUE(layers->AddNodeToTree(folder, dir, EmergencyWnd::LocalFolder));
    QTreeWidgetItem* folderItem = folder->child(folder->childCount() - 1);
    ASSERT_TRUE(layers->AddNodeToTree(folderItem, tif, EmergencyWnd::LocalFile));
    ASSERT_TRUE(layers->AddNodeToTree(folderItem, text, EmergencyWnd::LocalFile));
    QTreeWidgetItem* image = folderItem->child(0);
    QTreeWidgetItem* other = folderItem->child(1);

    // ticked as a click on the box ticks it (the tree's itemChanged)
    earth::Map* map = mapNode->getMap();
    image->setCheckState(0, Qt::Checked);
    earth::Layer* layer = map->getLayerByName(tif.toStdString());
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->getVisible());
    image->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(layer->getVisible());
    image->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(layer->getVisible());
    EXPECT_EQ(map->getLayerByName(tif.toStdString()), layer); // one layer, not two

    layers->OnSetLocation(image, 0);
    const earth::Viewpoint vp = host->viewer()->getEarthManipulator()->getViewpoint();
    EXPECT_NEAR(vp.focalPoint().x(), 116.35, 0.01);
    EXPECT_NEAR(vp.focalPoint().y(), 39.95, 0.01);

    const int from = host->consoleLines().size();
    other->setCheckState(0, Qt::Checked);
    EXPECT_EQ(map->getLayerByName(text.toStdString()), nullptr);
    EXPECT_EQ(linesSince(from, "图层无法显示：" + text).size(), 1) << host->consoleLines().join('\n').toStdString();

    layers->SentCloseMSG_HashItem(image, 0);
    EXPECT_EQ(map->getLayerByName(tif.toStdString()), nullptr);
    // the undo names of the window are no request the host misses
    layers->sent_msg_undo("x");
    EXPECT_TRUE(linesSince(from, "主程序不处理的请求").isEmpty()) << host->consoleLines().join('\n').toStdString();
}

TEST(DrapedImages, StationSystemsAndLargeFilesReadReduced)
{
    struct Case
    {
        const char* projection;
        bool known;
    };
    for (const Case& c : {Case{"", false}, Case{"not a projection", false}, Case{"EPSG:32650", true},
                          Case{"+proj=utm +zone=50 +datum=WGS84 +units=m +no_defs", true}}) {
        std::string why;
        EXPECT_EQ(drapedimages::stationSystem(c.projection, &why) != nullptr, c.known) << c.projection;
        EXPECT_EQ(why.empty(), c.known) << c.projection;
    }
    // 4100 x 3 cells of 1 m: read 2048 wide, over the whole extent
    const QString dir = suitetest::freshDir("large");
    QString text = QStringLiteral("ncols 4100\nnrows 3\nxllcorner %1\nyllcorner %2\ncellsize 1\n")
                       .arg(gridX, 0, 'f', 3)
                       .arg(gridY, 0, 'f', 3);
    for (int r = 0; r < 3; ++r)
        text += QString("7 ").repeated(4100) + "\n";
    ASSERT_TRUE(writeText(dir + "/wide.asc", text));
    const earth::SpatialReference* station = drapedimages::stationSystem("EPSG:32650", nullptr);
    const earth::SpatialReference* geo = earth::SpatialReference::get("wgs84");
    DrapedImage image;
    std::string why;
    ASSERT_TRUE(drapedimages::surfaceModel((dir + "/wide.asc").toStdString(), station, geo, image, &why)) << why;
    EXPECT_EQ(image.image->s(), drapedimages::maxSide);
    EXPECT_EQ(image.image->t(), 1);
    EXPECT_NEAR(image.lowerRight.x(), lonLat(gridX + 4100, gridY).x(), 1e-7);
}

#include "host_inspection_scene_test.moc"
