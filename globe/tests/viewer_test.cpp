// The viewer started on a pbuffer under Xvfb (Mesa llvmpipe): scene groups,
// the map from the earth file of its data folder (local MBTiles made with
// GDAL at test time), place labels, the read-out, and pixels read back.
#include <globe/CXEarthManipulator.h>
#include <globe/CXViewer.h>

#include <earth/Controls.h>
#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/PlaceNode.h>
#include <earth/SkyNode.h>

#include <osg/DisplaySettings>
#include <osgDB/DatabasePager>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <osg/Geometry>
#include <tuple>
#include <QRegExp>
#include <osgUtil/LineSegmentIntersector>
#include <earth/Viewpoint.h>
#include <earth/GeoData.h>
#include <cstdio>
#include <fstream>

#include "glsupport.h"
#include "testsupport.h"

namespace {

// A data folder with myselftest/china-simple.earth and data/base/{image,dem}.db.
std::string makeDataFolder()
{
    const QString dir = suitetest::freshDir("globe-data");
    const QString script = suitetest::sourceDir() + "/platform/earth/tests/fixtures/make_fixtures.py";
    const QString fixtures = suitetest::sharedData("earth-fixtures", {suitetest::python(), script}, {script});
    if (fixtures.isEmpty())
        return std::string();
    QDir(dir).mkpath("myselftest");
    QDir(dir).mkpath("data/base");
    QFile::copy(fixtures + "/image.mbtiles", dir + "/data/base/image.db");
    QFile::copy(fixtures + "/dem.mbtiles", dir + "/data/base/dem.db");
    std::ofstream((dir + "/myselftest/china-simple.earth").toStdString()) << "<map name=\"china-simple\" type=\"geocentric\"/>";
    return dir.toStdString();
}

void pumpUntilIdle(CXViewer* viewer)
{
    int quiet = 0;
    for (int i = 0; i < 2000 && quiet < 5; ++i) {
        viewer->getCompositeViewer()->frame();
        osgDB::DatabasePager* pager = viewer->getViewer()->getDatabasePager();
        const bool busy = pager->getRequestsInProgress() || pager->getFileRequestListSize() > 0 ||
                          pager->getDataToMergeListSize() > 0;
        quiet = busy ? 0 : quiet + 1;
    }
}

// The read-out's first canvas under the root.
earth::Util::Controls::ControlCanvas* firstCanvas(osg::Group* root)
{
    for (unsigned i = 0; i < root->getNumChildren(); ++i)
        if (auto* canvas = dynamic_cast<earth::Util::Controls::ControlCanvas*>(root->getChild(i)))
            return canvas;
    return nullptr;
}

} // namespace

TEST(GlobeViewer, StartsWithTheEarthFile)
{
    const std::string data = makeDataFolder();
    ASSERT_FALSE(data.empty());
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->setOffscreenSize(160, 120);
    viewer->m_dataFolder = data;
    viewer->InitOSG();

    osgViewer::View* view = viewer->getViewer();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getName(), "MainView");
    // The pager starts its threads at its first request, from this hint.
    EXPECT_EQ(osg::DisplaySettings::instance()->getNumOfDatabaseThreadsHint(), unsigned(CXViewer::kPagerThreads));
    EXPECT_EQ(osg::DisplaySettings::instance()->getNumOfHttpDatabaseThreadsHint(), 0u);
    ASSERT_NE(view->getCamera()->getGraphicsContext(), nullptr);

    // groups and their order under the root
    osg::Group* root = viewer->getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getChild(0), viewer->getBiaoZhu());
    EXPECT_EQ(root->getChild(root->getNumChildren() - 2), viewer->getMapNode());
    EXPECT_NE(dynamic_cast<earth::SkyNode*>(root->getChild(root->getNumChildren() - 1)), nullptr);
    EXPECT_EQ(viewer->getScene()->getChild(0), root);
    EXPECT_EQ(view->getSceneData(), viewer->getScene());
    EXPECT_EQ(viewer->getTerrain()->getNumParents(), 0u);
    EXPECT_EQ(viewer->getShanshuo()->getNumParents(), 0u);
    EXPECT_EQ(viewer->getFloor(), nullptr);
    EXPECT_EQ(viewer->getbuilding_forProperty()->getChild(0)->getName(), "dong");
    EXPECT_EQ(viewer->getbuilding_forProperty()->getChild(1)->getName(), "hu");
    EXPECT_NE(viewer->getLiDAR()->getCullCallback(), nullptr);
    ASSERT_NE(viewer->getPipeLines(), nullptr);
    EXPECT_EQ(viewer->getPipeLines()->getParent(0), viewer->getMapNode());

    // the map: base image and heights first, from the data folder
    earth::Map* map = viewer->getMapNode()->getMap();
    ASSERT_EQ(map->getNumLayers(), 2u);
    EXPECT_EQ(map->getLayerAt(0)->getName(), "baseImage");
    EXPECT_EQ(map->getLayerAt(1)->getName(), "GlobeHeightfield");
    EXPECT_TRUE(map->getLayerAt(0)->getStatus().isOK());
    EXPECT_EQ(view->getCameraManipulator(), viewer->getEarthManipulator());

    // place labels, hidden under the map node
    osg::Group* labels = viewer->getProvinceLabels();
    EXPECT_EQ(labels->getName(), "provinceName");
    EXPECT_EQ(labels->getNodeMask(), 0u);
    EXPECT_EQ(labels->getParent(0), viewer->getMapNode());
    ASSERT_EQ(labels->getNumChildren(), 35u);
    auto* first = dynamic_cast<earth::Annotation::PlaceNode*>(labels->getChild(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getText(), "香港");
    EXPECT_NEAR(first->getPosition().x(), 114.14, 1e-9);
    EXPECT_NEAR(first->getPosition().y(), 22.423, 1e-9);

    // the read-out: one canvas per call, one handler
    viewer->addViewPointLable();
    viewer->addViewPointLable();
    int canvases = 0;
    for (unsigned i = 0; i < root->getNumChildren(); ++i)
        if (dynamic_cast<earth::Util::Controls::ControlCanvas*>(root->getChild(i))) {
            EXPECT_EQ(root->getChild(i)->getName(), "earthlabel");
            ++canvases;
        }
    EXPECT_EQ(canvases, 2);
    EXPECT_EQ(view->getEventHandlers().size(), 4u); // stats, state set, frame commands, read-out

    // pixels: over China the east (blue) half of the base image shows
    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(160, 120, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    view->getCamera()->attach(osg::Camera::COLOR_BUFFER, image.get());
    viewer->getEarthManipulator()->setViewpoint(viewer->getEarthManipulator()->getHomeViewpoint(), 0.0);
    pumpUntilIdle(viewer.get());
    const unsigned char* centre = image->data(80, 60);
    EXPECT_GT(centre[2], 150);
    EXPECT_LT(centre[0], 80);

    // the read-out shows the position under the mouse (the home point at the centre)
    earth::Util::Controls::ControlCanvas* canvas = firstCanvas(root);
    ASSERT_NE(canvas, nullptr);
    auto* label = dynamic_cast<earth::Util::Controls::LabelControl*>(canvas->getControl(1));
    ASSERT_NE(label, nullptr);
    view->getEventQueue()->mouseMotion(80, 60);
    viewer->getCompositeViewer()->frame();
    double lon = 0, lat = 0, height = 0;
    ASSERT_EQ(std::sscanf(label->text().c_str(), "B:%lf  L:%lf  H:%lf", &lat, &lon, &height), 3) << label->text();
    EXPECT_NEAR(lon, 109.0, 1.0);
    EXPECT_NEAR(lat, 32.0, 1.0);
    // the queue takes window pixels from the start (no resize came), and a
    // host's events count y downwards: near the top edge is further north
    const osgGA::GUIEventAdapter* state = view->getEventQueue()->getCurrentEventState();
    EXPECT_EQ(state->getXmin(), 0.0f);
    EXPECT_EQ(state->getYmin(), 0.0f);
    EXPECT_EQ(state->getXmax(), 160.0f);
    EXPECT_EQ(state->getYmax(), 120.0f);
    view->getEventQueue()->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS);
    view->getEventQueue()->mouseMotion(80, 20);
    viewer->getCompositeViewer()->frame();
    double northLon = 0, northLat = 0;
    ASSERT_EQ(std::sscanf(label->text().c_str(), "B:%lf  L:%lf  H:%lf", &northLat, &northLon, &height), 3)
        << label->text();
    EXPECT_GT(northLat, lat + 1.0) << label->text();
    EXPECT_NEAR(northLon, lon, 2.0);
    // far out the scale hides; the compass sits top left
    auto* scaleLabel = dynamic_cast<earth::Util::Controls::LabelControl*>(canvas->getControl(0));
    ASSERT_NE(scaleLabel, nullptr);
    EXPECT_EQ(scaleLabel->getNodeMask(), 0u);
    int overlays = 0;
    for (unsigned i = 0; i < root->getNumChildren(); ++i)
        if (root->getChild(i)->getName() == "earthlabel")
            ++overlays;
    EXPECT_EQ(overlays, 4); // two canvases, the compass and the scale bar

    // flying home and zooming by the wheel move the camera
    const double before = viewer->getEarthManipulator()->getViewpoint().getRange();
    view->getEventQueue()->mouseScroll(osgGA::GUIEventAdapter::SCROLL_UP);
    viewer->getCompositeViewer()->frame();
    EXPECT_LT(viewer->getEarthManipulator()->getViewpoint().getRange(), before);

    viewer->UnInitOSG();
    EXPECT_EQ(viewer->getViewer(), nullptr);
    viewer->UnInitOSG(); // a second call does nothing
}

// The scale text is 30 pixels of ground at the view's centre: the two centre
// pixels' ground points, measured again with PROJ's geod.
TEST(GlobeViewer, ScaleTextAgainstGeod)
{
    const std::string data = makeDataFolder();
    ASSERT_FALSE(data.empty());
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->setOffscreenSize(400, 300);
    viewer->m_dataFolder = data;
    viewer->InitOSG();
    viewer->addViewPointLable();
    osgViewer::View* view = viewer->getViewer();
    viewer->getEarthManipulator()->setViewpoint(earth::Viewpoint("", 110.0, 30.0, 1500.0, 0.0, -90.0, 20000.0), 0.0);
    pumpUntilIdle(viewer.get());
    view->getEventQueue()->mouseMotion(200, 150);
    viewer->getCompositeViewer()->frame();

    earth::Util::Controls::ControlCanvas* canvas = firstCanvas(viewer->getRoot());
    ASSERT_NE(canvas, nullptr);
    auto* scale = dynamic_cast<earth::Util::Controls::LabelControl*>(canvas->getControl(0));
    auto* position = dynamic_cast<earth::Util::Controls::LabelControl*>(canvas->getControl(1));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->getNodeMask(), 1u); // close enough to show
    double value = 0;
    char unit[8] = {0};
    ASSERT_EQ(std::sscanf(scale->text().c_str(), "%lf %7s", &value, unit), 2) << scale->text();
    const double metres = std::string(unit) == "km" ? value * 1000 : value;

    // the same two window points, picked here, and geod between them
    double lonLat[2][2];
    for (int i = 0; i < 2; ++i) {
        osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi =
            new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, 200 + i, 150);
        osgUtil::IntersectionVisitor iv(lsi.get());
        view->getCamera()->accept(iv);
        ASSERT_TRUE(lsi->containsIntersections());
        earth::GeoPoint p;
        p.fromWorld(viewer->getMapNode()->getMapSRS(), lsi->getFirstIntersection().getWorldIntersectPoint());
        lonLat[i][0] = p.x();
        lonLat[i][1] = p.y();
    }
    QProcess geod;
    geod.start("geod", {"+ellps=WGS84", "-I", "-f", "%.6f"});
    ASSERT_TRUE(geod.waitForStarted());
    geod.write(QString::asprintf("%.12f %.12f %.12f %.12f\n", lonLat[0][1], lonLat[0][0], lonLat[1][1], lonLat[1][0])
                   .toLatin1());
    geod.closeWriteChannel();
    ASSERT_TRUE(geod.waitForFinished());
    const QStringList fields = QString::fromLatin1(geod.readAllStandardOutput()).split(QRegExp("\\s+"), Qt::SkipEmptyParts);
    ASSERT_EQ(fields.size(), 3) << geod.readAllStandardError().toStdString();
    const double geodesic = fields[2].toDouble() * 30;
    EXPECT_GT(geodesic, 500); // about 36 m a pixel from 20 km up
    EXPECT_NEAR(metres, geodesic, 1 + 0.002 * geodesic) << scale->text();

    // B is the latitude, L the longitude of the point under the mouse
    double lat = 0, lon = 0, height = 0;
    ASSERT_EQ(std::sscanf(position->text().c_str(), "B:%lf  L:%lf  H:%lf", &lat, &lon, &height), 3) << position->text();
    EXPECT_NEAR(lat, 30.0, 0.01);
    EXPECT_NEAR(lon, 110.0, 0.01);
    viewer->UnInitOSG();
}

namespace {

// An unlit square of side 200 at z = 0 in one colour.
osg::Node* square(const osg::Vec4& colour)
{
    osg::Geometry* g = osg::createTexturedQuadGeometry(osg::Vec3(-100, -100, 0), osg::Vec3(200, 0, 0), osg::Vec3(0, 200, 0));
    osg::Vec4Array* c = new osg::Vec4Array(1, &colour);
    g->setColorArray(c, osg::Array::BIND_OVERALL);
    osg::Geode* geode = new osg::Geode();
    geode->addDrawable(g);
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    return geode;
}

} // namespace

// The split view drawn: each half shows its own model group over the shared
// root, through the one manipulator, with the black line between them.
TEST(GlobeViewer, SplitViewPixels)
{
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->setOffscreenSize(1001, 600);
    viewer->m_dataFolder = suitetest::freshDir("split-data").toStdString();
    viewer->InitOSG();
    ASSERT_NE(viewer->getViewer()->getCamera()->getGraphicsContext(), nullptr);
    viewer->createViceView();
    viewer->GetModels()->addChild(square(osg::Vec4(1, 0, 0, 1)));
    viewer->GetViceModels()->addChild(square(osg::Vec4(0, 1, 0, 1)));
    auto* m = dynamic_cast<CXEarthManipulator*>(viewer->getViewer()->getCameraManipulator());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(viewer->GetViceView()->getCameraManipulator(), m);
    m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -89.9, 60), 0);
    for (int i = 0; i < 3; ++i)
        viewer->getCompositeViewer()->frame();
    osg::ref_ptr<osg::Image> image = globetest::readBack(viewer->getViewer()->getCamera()->getGraphicsContext(), 1001, 600);
    auto pixel = [&](int x, int y) {
        const unsigned char* p = image->data(x, y);
        return std::make_tuple(int(p[0]), int(p[1]), int(p[2]));
    };
    EXPECT_EQ(pixel(250, 300), std::make_tuple(255, 0, 0));   // the main view's own model
    EXPECT_EQ(pixel(750, 300), std::make_tuple(0, 255, 0));   // the vice view's own model
    EXPECT_EQ(pixel(496, 300), std::make_tuple(255, 0, 0));   // the left half ends at 500
    EXPECT_EQ(pixel(505, 300), std::make_tuple(0, 255, 0));
    int black = 0;
    for (int x = 497; x <= 504; ++x) // 4 wide about x = 500.6, on the border
        for (int y = 10; y < 590; y += 29)
            black += std::get<0>(pixel(x, y)) < 40 && std::get<1>(pixel(x, y)) < 40 ? 1 : 0;
    EXPECT_GE(black, 2 * 20); // the dividing line, two pixels wide or more, top to bottom

    viewer->deleteViceView();
    for (int i = 0; i < 2; ++i)
        viewer->getCompositeViewer()->frame();
    image = globetest::readBack(viewer->getViewer()->getCamera()->getGraphicsContext(), 1001, 600);
    // whole again: neither model group is drawn, no line
    EXPECT_EQ(pixel(750, 300), pixel(250, 300));
    EXPECT_EQ(pixel(501, 300), pixel(250, 300));
    viewer->UnInitOSG();
}

TEST(GlobeViewer, RunsWithoutAnEarthFile)
{
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->setOffscreenSize(1001, 600);
    viewer->m_dataFolder = suitetest::freshDir("empty-data").toStdString();
    viewer->InitOSG();
    ASSERT_NE(viewer->getViewer(), nullptr);
    ASSERT_NE(viewer->getMapNode(), nullptr);
    EXPECT_EQ(viewer->getMapNode()->getNumParents(), 0u); // an empty map outside the scene
    EXPECT_EQ(viewer->getPipeLines(), nullptr);
    auto* m = dynamic_cast<CXEarthManipulator*>(viewer->getViewer()->getCameraManipulator());
    ASSERT_NE(m, nullptr);
    viewer->changeManipulatorState();
    EXPECT_TRUE(m->isPagingPaused());
    viewer->changeManipulatorState();
    EXPECT_FALSE(m->isPagingPaused());
    for (int i = 0; i < 3; ++i)
        viewer->getCompositeViewer()->frame();

    // split view
    EXPECT_EQ(viewer->GetViceView(), nullptr);
    viewer->clearViceView();  // nothing to clear
    viewer->deleteViceView(); // nothing to delete
    viewer->createViceView();
    ASSERT_NE(viewer->GetViceView(), nullptr);
    ASSERT_NE(viewer->GetModels(), nullptr);
    ASSERT_NE(viewer->GetViceModels(), nullptr);
    EXPECT_EQ(viewer->getRoot()->getNumParents(), 2u);
    const osg::Viewport* left = viewer->getViewer()->getCamera()->getViewport();
    const osg::Viewport* right = viewer->GetViceView()->getCamera()->getViewport();
    EXPECT_EQ(left->x(), 0);
    EXPECT_EQ(left->width(), 500);
    EXPECT_EQ(right->x(), 500);
    EXPECT_EQ(right->width(), 500);
    viewer->GetModels()->addChild(new osg::Group());
    viewer->clearViceView();
    EXPECT_EQ(viewer->GetModels()->getNumChildren(), 0u);
    EXPECT_NE(viewer->GetViceView(), nullptr);
    viewer->getCompositeViewer()->frame();
    viewer->deleteViceView();
    EXPECT_EQ(viewer->GetViceView(), nullptr);
    EXPECT_EQ(viewer->GetModels(), nullptr);
    EXPECT_EQ(viewer->GetViceModels(), nullptr);
    EXPECT_EQ(viewer->getViewer()->getCamera()->getViewport()->width(), 1001);

    osg::ref_ptr<osg::Camera> line = viewer->createDividingLine(2, 1050, 0);
    ASSERT_EQ(line->getNumChildren(), 1u);
    auto* geometry = line->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
    EXPECT_EQ(geometry->getVertexArray()->getNumElements(), 2u);
    EXPECT_EQ(geometry->getColorArray()->getNumElements(), 1u);

    // depth partition: start-up leaves the view whole
    EXPECT_TRUE(viewer->GetDepthPartitionEnable());
    viewer->ToggleDepthPartition();
    EXPECT_FALSE(viewer->GetDepthPartitionEnable());
    EXPECT_EQ(viewer->getViewer()->getNumSlaves(), 0u);
    viewer->ToggleDepthPartition();
    EXPECT_TRUE(viewer->GetDepthPartitionEnable());
    ASSERT_EQ(viewer->getViewer()->getNumSlaves(), 2u);
    EXPECT_EQ(viewer->getViewer()->getSlave(0)._camera->getName(), "farcamera");
    EXPECT_EQ(viewer->getViewer()->getSlave(1)._camera->getName(), "nearcamera");
    EXPECT_EQ(viewer->getViewer()->getCamera()->getViewport(), nullptr);
    viewer->getCompositeViewer()->frame();
    viewer->ToggleDepthPartition();
    EXPECT_EQ(viewer->getViewer()->getNumSlaves(), 0u);
    ASSERT_NE(viewer->getViewer()->getCamera()->getViewport(), nullptr);
    EXPECT_EQ(viewer->getViewer()->getCamera()->getViewport()->width(), 1001);
    viewer->getCompositeViewer()->frame();
    viewer->UnInitOSG();
}
