// The tools no entry creates, without the host: OSGB height passes (offset,
// clamp by the reference point, reset) and their order after activation;
// the splat globe's layers added and taken away; the track marker; vector
// slicing of an ogr2ogr shapefile into a TFS set, whole or cut features.
#include "AdjustOsgbTool.h"
#include "EarthSplatTool.h"
#include "OsgbAdjustment.h"
#include "TrackMarkerTool.h"
#include "VectorSliceTool.h"
#include "VectorSlicing.h"
#include "screenboxes.h"

#include <engine/IEngineContext.h>

#include <earth/EarthManipulator.h>
#include <earth/LandCover.h>
#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/Splat.h>
#include <earth/SpatialReference.h>
#include <earth/TrackNode.h>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>

#include <QComboBox>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cfloat>

using namespace earth;

namespace {

// A layer's child under the OSGB transform: a 10 m box centred on the
// world point of (lon, lat, h), named in GBK as the host names it.
osg::MatrixTransform* osgbChild(const SpatialReference* srs, const QString& layer, double lon, double lat, double h)
{
    osg::Vec3d world;
    srs->transformToWorld(osg::Vec3d(lon, lat, h), world);
    auto* geode = new osg::Geode;
    geode->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 10.f)));
    auto* place = new osg::MatrixTransform(osg::Matrix::translate(world));
    place->addChild(geode);
    // The outer transform starts as identity and is the one the passes write to, while the inner
    // one keeps the world position. An identity matrix here therefore means that the child stands
    // where it was loaded.
    auto* child = new osg::MatrixTransform;
    child->setName(QTextCodec::codecForName("GBK")->fromUnicode(layer + QStringLiteral("$OSGB列表")).toStdString());
    child->addChild(place);
    return child;
}

// Returns longitude, latitude and height of the child's centre. The centre takes the child's own
// matrix into account, so a pass that moves the child shows up in the height.
osg::Vec3d geoCentre(const SpatialReference* srs, osg::Node* child)
{
    osg::Vec3d geo;
    srs->transformFromWorld(osgbadjust::centre(child), geo);
    return geo;
}

// Builds an adjustment entry: the layer's name with its suffix, then the world x, y and z of the
// reference point, separated by asterisks. Seventeen significant digits let a double survive the
// trip through text unchanged.
QString reference(const SpatialReference* srs, const QString& layer, double lon, double lat, double h)
{
    osg::Vec3d r;
    srs->transformToWorld(osg::Vec3d(lon, lat, h), r);
    return QStringLiteral("%1$OSGB列表*%2*%3*%4").arg(layer).arg(r.x(), 0, 'g', 17).arg(r.y(), 0, 'g', 17).arg(r.z(), 0, 'g', 17);
}

} // namespace

TEST(OsgbAdjustment, OffsetsDoNotPileUpClampFollowsTheReferencePointResetRestores)
{
    osg::ref_ptr<MapNode> node = new MapNode();
    const SpatialReference* srs = node->getMapSRS();
    osg::ref_ptr<osg::Group> osgb = new osg::Group;
    // Two children share one layer name and the other layer stands between them, so a pass that
    // picked children by position instead of by name would move the wrong one.
    osg::MatrixTransform* a1 = osgbChild(srs, "甲", 116.3, 39.9, 50);
    osg::MatrixTransform* b = osgbChild(srs, "b", 116.4, 39.9, 50);
    osg::MatrixTransform* a2 = osgbChild(srs, "甲", 116.31, 39.91, 50);
    for (osg::Node* n : {static_cast<osg::Node*>(a1), static_cast<osg::Node*>(b), static_cast<osg::Node*>(a2)})
        osgb->addChild(n);
    // A name ends at its first dollar sign, so "b$x$y" gives "b". Repeated names are kept, and the
    // result has one entry per input.
    EXPECT_EQ(osgbadjust::layerNames({"甲$1", "b$x$y", "甲$2"}), (QStringList{"甲", "b", "甲"}));
    ASSERT_EQ(osgbadjust::matching(osgb.get(), "甲").size(), 2u);
    // An empty layer name matches no child, although every name could be said to begin with it.
    EXPECT_TRUE(osgbadjust::matching(osgb.get(), "").empty());

    // Each offset counts from the loaded height of 50 m, not from the last place. The repeated
    // 12.5 must give 62.5 both times, where adding up would give 75; -3 then gives 47, and 0 leads
    // back to 50.
    for (double offset : {12.5, 12.5, -3.0, 0.0}) {
        osgbadjust::offsetPass(osgb.get(), srs, "甲", offset);
        for (osg::Node* n : {static_cast<osg::Node*>(a1), static_cast<osg::Node*>(a2)}) {
            const osg::Vec3d geo = geoCentre(srs, n);
            EXPECT_NEAR(geo.z(), 50 + offset, 1e-3) << offset;
        }
        // The shift runs along the local vertical, so the longitude has to stay put while the
        // height changes.
        EXPECT_NEAR(geoCentre(srs, a1).x(), 116.3, 1e-9);
        EXPECT_TRUE(b->getMatrix().isIdentity());
    }

    // The reference point 30 m above the terrain (at 50 m): down 30 m.
    const std::vector<QString> adjustments{reference(srs, "b", 0, 0, 0), reference(srs, "甲", 116.3, 39.9, 80)};
    // Starts at a value that no case expects, so the checks below can pass only if clampPass has
    // written its result here.
    double offset = 99;
    // The offset is the ground height minus the reference height of 80 m. Ground at 50 gives -30.
    // The no-data value -FLT_MAX and the negative height -5 both count as ground at 0, which gives
    // -80.
    const struct { float terrain; double expected; } grounds[] = {{50.f, -30}, {-FLT_MAX, -80}, {-5.f, -80}};
    for (const auto& g : grounds) {
        // Puts the layer back before each clamp, so every round starts from the loaded height and
        // the rounds do not depend on their order.
        osgbadjust::resetPass(osgb.get(), "甲");
        // The return value is the number of children moved, here both that carry the layer's name.
        // The entry for "b" comes first in the list and has to be passed over.
        ASSERT_EQ(osgbadjust::clampPass(osgb.get(), srs, "甲", adjustments, [&](double, double) { return g.terrain; }, offset), 2);
        EXPECT_NEAR(offset, g.expected, 1e-3) << g.terrain;
        // The box itself was loaded at 50 m, below its reference point, and moves by the same
        // offset: it ends at 20 m in the first case and at -30 m in the other two.
        EXPECT_NEAR(geoCentre(srs, a1).z(), 50 + g.expected, 0.05) << g.terrain;
    }
    // No entry for the layer: nothing moves.
    osgbadjust::resetPass(osgb.get(), "甲");
    // The list holds just the entry for "b", so the count is 0 and the ground function makes no
    // difference.
    EXPECT_EQ(osgbadjust::clampPass(osgb.get(), srs, "甲", {adjustments[0]}, [](double, double) { return 0.f; }, offset), 0);
    EXPECT_TRUE(a1->getMatrix().isIdentity());
    EXPECT_TRUE(a2->getMatrix().isIdentity());
}

TEST(OsgbAdjustment, ActivationResetsTheFirstLayerThenTheDialogArmsOnePassPerEvent)
{
    // The tool takes its layers and adjustments from this shared context, so the context is set up
    // and filled before the tool is activated.
    ASSERT_TRUE(e3d::IEngineContext::InitContext());
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    context->AddOsgbLayer("甲$1");
    context->AddOsgbLayer("b$2");
    osg::ref_ptr<MapNode> node = new MapNode();
    const SpatialReference* srs = node->getMapSRS();
    context->AddOsgbAdjustment(reference(srs, "甲", 116.3, 39.9, 80));
    osg::ref_ptr<osg::Group> osgb = new osg::Group;
    osg::MatrixTransform* a = osgbChild(srs, "甲", 116.3, 39.9, 50);
    osg::MatrixTransform* b = osgbChild(srs, "b", 116.4, 39.9, 50);
    osgb->addChild(a);
    osgb->addChild(b);
    // Both children get a matrix that is not identity, so a reset can be told apart from a child
    // that was simply left alone.
    a->setMatrix(osg::Matrix::translate(1, 2, 3));
    b->setMatrix(osg::Matrix::translate(1, 2, 3));

    CAdjustOSGBmodel tool;
    tool.Active();
    adjustOSGBModelDlg* dlg = tool.dialog();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->comboBox->count(), 2);
    // Activation leaves two passes to run, one per call: the offset pass first, then the reset.
    // Checking after one call would see the offset pass's matrix instead of identity.
    tool.runPendingPass(osgb.get(), node.get()); // offset 0 over a's moved place
    tool.runPendingPass(osgb.get(), node.get()); // reset
    EXPECT_TRUE(a->getMatrix().isIdentity());
    // The first layer in the box is the selected one, and the other layer must keep its matrix
    // through both passes.
    EXPECT_FALSE(b->getMatrix().isIdentity());

    // Changing the value arms one offset pass, which the next call carries out: 50 m plus 12.5 m
    // is 62.5 m.
    dlg->doubleSpinBoxOffset->setValue(12.5);
    tool.runPendingPass(osgb.get(), node.get());
    EXPECT_NEAR(geoCentre(srs, a).z(), 62.5, 1e-3);

    // "贴地" with no terrain data: down to 0, the spin box shows -80 and no
    // offset pass follows.
    dlg->radioButtonClamp->click();
    tool.runPendingPass(osgb.get(), node.get());
    // With the ground taken as 0 and the reference point at 80 m the offset is -80, so the box
    // goes from its loaded 50 m to -30 m. The earlier 12.5 m does not enter into it.
    EXPECT_NEAR(geoCentre(srs, a).z(), -30, 0.05);
    QSignalSpy offsets(dlg->doubleSpinBoxOffset, qOverload<double>(&QDoubleSpinBox::valueChanged));
    // The spin box is checked after the event loop has run, since the pass itself need not have
    // updated the dialog by the time it returns.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(dlg->doubleSpinBoxOffset->value(), -80);
    // The value shown has just changed to -80, which could arm an offset pass like a typed value.
    // Running one more pass and comparing the matrices shows that it did not.
    const osg::Matrix clamped = a->getMatrix();
    tool.runPendingPass(osgb.get(), node.get());
    EXPECT_EQ(a->getMatrix(), clamped);
    // A second click: back where it was loaded.
    dlg->radioButtonClamp->click();
    tool.runPendingPass(osgb.get(), node.get());
    EXPECT_TRUE(a->getMatrix().isIdentity());
    EXPECT_FALSE(b->getMatrix().isIdentity());
}

TEST(EarthSplat, AddsFourLayersInOrderRemovesThreeAndAMissingPictureAddsNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path() + "/";
    // The smallest texts that still let the layers be built: one class in the dictionary, one land
    // cover mapping and one catalog entry that points at pine.png.
    const std::pair<const char*, const char*> texts[] = {
        {"land_cover_dictionary.xml", "<land_cover_dictionary>\n <class name=\"forest\"/>\n</land_cover_dictionary>\n"},
        {"land_cover_ESA_GLOBCOVER.xml",
         "<land_cover_mappings>\n <mapping value=\"40\" class=\"forest1\"/>\n</land_cover_mappings>\n"},
        {"splat_catalog.xml", "<catalog name=\"t\">\n <class name=\"forest\"><range><primary>pine.png</primary></range>"
                              "</class>\n</catalog>\n"}};
    for (const auto& t : texts) {
        QFile f(dir + t.first);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(t.second);
    }
    // Small pictures in one plain colour are enough, because the test looks at the layers and
    // their options and renders nothing.
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(qRgb(20, 120, 20));
    for (const char* name : {"pine2.png", "pine.png", "cypress.png", "grass1.png"})
        ASSERT_TRUE(picture.save(dir + name));

    osg::ref_ptr<MapNode> node = new MapNode();
    Map* map = node->getMap();
    // A layer that has nothing to do with the splat goes in first. It shows that the new layers
    // are appended after existing ones and that removal leaves it alone.
    osg::ref_ptr<ImageLayer> base = new ImageLayer(ImageLayerOptions(), nullptr);
    base->setName("base");
    map->insertLayer(base.get(), 0);
    // Counted once the base layer is in, so the four new layers take the indices from before to
    // before + 3.
    const unsigned before = map->getNumLayers();
    osg::ref_ptr<Util::EarthManipulator> manipulator = new Util::EarthManipulator;
    ASSERT_TRUE(CEarthSplat::addSplat(node.get(), manipulator.get(), dir));
    ASSERT_EQ(map->getNumLayers(), before + 4);
    // The order matters to the checks: the dictionary, the land cover layer, the trees and then
    // the grass.
    EXPECT_TRUE(dynamic_cast<LandCoverDictionary*>(map->getLayerAt(before)));
    EXPECT_EQ(map->getLayerAt(before + 1)->getName(), "LandCover");
    auto* trees = dynamic_cast<Splat::GroundCoverLayer*>(map->getLayerAt(before + 2));
    auto* grass = dynamic_cast<Splat::GroundCoverLayer*>(map->getLayerAt(before + 3));
    ASSERT_TRUE(trees && grass);
    EXPECT_EQ(trees->getName(), "GroundCoverTree");
    EXPECT_EQ(trees->getLOD(), 13u);
    EXPECT_EQ(grass->getName(), "GroundCoverGrass");
    EXPECT_EQ(grass->getLOD(), 19u);
    const Splat::GroundCoverOptions& treeOptions = trees->getZones().at(0)->getGroundCover()->getOptions();
    EXPECT_FLOAT_EQ(treeOptions.maxDistance().get(), 6400.f);
    // Three symbols make up the tree biome, and the third one is looked up by its index for the
    // width check below.
    EXPECT_EQ(treeOptions.biomes().at(0).symbols().size(), 3u);
    EXPECT_FLOAT_EQ(treeOptions.biomes().at(0).symbols()[2]->width().get(), 19.f);
    EXPECT_FLOAT_EQ(grass->getZones().at(0)->getGroundCover()->getOptions().wind().get(), 0.35f);
    auto* land = dynamic_cast<LandCoverLayer*>(map->getLayerAt(before + 1));
    ASSERT_TRUE(land);
    // The mapping file written above holds a single entry, so the 25 mappings cannot come from
    // that file alone.
    EXPECT_EQ(land->options().coverages().at(0).getMappings().size(), 25u);
    EXPECT_EQ(land->options().maxDataLevel().get(), 15u);
    // Adding the layers also moves the camera, which is how the failure cases below can tell that
    // they stopped before reaching it.
    EXPECT_NEAR(manipulator->getViewpoint().focalPoint().x(), 121.2309, 1e-9);
    EXPECT_NEAR(manipulator->getViewpoint().getRange(), 1500, 1e-9);

    // The named layers leave wherever they stand; the dictionary stays.
    osg::ref_ptr<Layer> moved = map->getLayerAt(before + 3);
    // The ref_ptr keeps the grass layer alive while it is out of the map, since removing it drops
    // the map's own reference.
    map->removeLayer(moved.get());
    map->insertLayer(moved.get(), 0);
    // The grass now stands at index 0, so removal by remembered positions would take the wrong
    // layers. Going by name, it finds the land cover, the trees and the grass and returns 3.
    EXPECT_EQ(CEarthSplat::removeSplat(map), 3);
    ASSERT_EQ(map->getNumLayers(), before + 1);
    EXPECT_EQ(map->getLayerAt(0)->getName(), "base");

    // A missing picture or dictionary: nothing reaches the map, the camera stays.
    for (const char* missing : {"cypress.png", "land_cover_dictionary.xml", "splat_catalog.xml"}) {
        // One file is renamed and brought back at the end of each round, so each round lacks
        // exactly one file and every failure has one cause.
        ASSERT_TRUE(QFile::rename(dir + missing, dir + "away"));
        // Places the camera at 10 degrees east with no flight time. A failed add must leave it
        // there instead of going to 121.2309.
        manipulator->setViewpoint(Viewpoint("", 10, 10, 0, 0, -90, 1000), 0);
        EXPECT_FALSE(CEarthSplat::addSplat(node.get(), manipulator.get(), dir)) << missing;
        // The extra layer is the dictionary left over from the successful add, so before + 1 means
        // that this attempt added nothing.
        EXPECT_EQ(map->getNumLayers(), before + 1) << missing;
        EXPECT_NEAR(manipulator->getViewpoint().focalPoint().x(), 10, 1e-9);
        ASSERT_TRUE(QFile::rename(dir + "away", dir + missing));
    }
}

TEST(TrackMarker, EachPlacementAddsOneMarkerAt110E35NAndLooksStraightDown)
{
    osg::ref_ptr<MapNode> node = new MapNode();
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<Util::EarthManipulator> manipulator = new Util::EarthManipulator;
    // The second round shows that a placement appends a further marker and does not move or
    // replace the first one.
    for (unsigned n = 1; n <= 2; ++n) {
        Annotation::TrackNode* marker = CTrackMarker::place(node.get(), root.get(), manipulator.get());
        ASSERT_TRUE(marker);
        ASSERT_EQ(root->getNumChildren(), n);
        EXPECT_EQ(root->getChild(n - 1), marker);
        EXPECT_DOUBLE_EQ(marker->getPosition().x(), 110);
        EXPECT_DOUBLE_EQ(marker->getPosition().y(), 35);
        EXPECT_EQ(marker->getMapNode(), node.get());
        // The icon has to exist before its size is read, and its 400 by 400 pixels must be the
        // same for both placements.
        ASSERT_TRUE(marker->getIconImage());
        EXPECT_EQ(marker->getIconImage()->s(), 400);
        EXPECT_EQ(marker->getIconImage()->t(), 400);
    }
    const Viewpoint vp = manipulator->getViewpoint();
    EXPECT_NEAR(vp.focalPoint().x(), 110, 1e-9);
    EXPECT_NEAR(vp.focalPoint().y(), 35, 1e-9);
    EXPECT_NEAR(vp.getPitch(), -90, 1e-9);
    EXPECT_NEAR(vp.getRange(), 100, 1e-9);
    // Without a map node no marker is made, even though the root is valid, and the missing
    // manipulator does no harm either.
    EXPECT_EQ(CTrackMarker::place(nullptr, root.get(), nullptr), nullptr);
}

namespace {

// Five small squares and a polygon across 0..40 E, 0..20 N as a shapefile.
bool makeShapefile(const QString& dir)
{
    QFile json(dir + "/in.geojson");
    if (!json.open(QIODevice::WriteOnly))
        return false;
    json.write(R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"n":1},"geometry":{"type":"Polygon","coordinates":[[[1,1],[1.1,1],[1.1,1.1],[1,1.1],[1,1]]]}},
{"type":"Feature","properties":{"n":2},"geometry":{"type":"Polygon","coordinates":[[[2,2],[2.1,2],[2.1,2.1],[2,2.1],[2,2]]]}},
{"type":"Feature","properties":{"n":3},"geometry":{"type":"Polygon","coordinates":[[[3,1],[3.1,1],[3.1,1.1],[3,1.1],[3,1]]]}},
{"type":"Feature","properties":{"n":4},"geometry":{"type":"Polygon","coordinates":[[[39,19],[39.1,19],[39.1,19.1],[39,19.1],[39,19]]]}},
{"type":"Feature","properties":{"n":5},"geometry":{"type":"Polygon","coordinates":[[[2,3],[2.1,3],[2.1,3.1],[2,3.1],[2,3]]]}},
{"type":"Feature","properties":{"n":6},"geometry":{"type":"Polygon","coordinates":[[[0,0],[40,0],[40,20],[0,20],[0,0]]]}}]})");
    // Closing flushes the text to disk before ogr2ogr, a separate process, opens the file.
    json.close();
    QProcess p;
    p.start("ogr2ogr", {"-f", "ESRI Shapefile", dir + "/in.shp", dir + "/in.geojson"});
    // The wait is false when the program cannot be started or takes longer than 30 seconds, so the
    // exit code counts only for a finished run.
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// Features per tile file and the tile count of a TFS set.
int featuresIn(const QString& dir, int* files)
{
    int count = 0;
    *files = 0;
    // Tiles lie in nested folders, so the search goes through the subfolders. It takes .json files
    // only, which keeps tfs.xml out of the count.
    QDirIterator it(dir, {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++*files;
        // A feature is counted once for each file that holds it, so one cut over several tiles
        // raises the sum. A file without a features array adds 0.
        count += QJsonDocument::fromJson(f.readAll()).object().value("features").toArray().size();
    }
    return count;
}

} // namespace

TEST(VectorSlicing, WholeFeaturesOnceCutFeaturesPerTileAndTheExtentIsReported)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(makeShapefile(tmp.path()));
    tilesmith::VectorSliceParams p;
    p.input = tmp.filePath("in.shp");
    p.output = tmp.filePath("whole");
    // Level 3 is the deepest one allowed, and a tile keeps at most two features before it passes
    // the rest on to its children.
    p.maxLevel = 3;
    p.maxFeatures = 2;
    tilesmith::VectorSliceResult seen;
    // The callback hands over the data's extent, and the copy lets the test compare it after the
    // run has ended.
    const auto whole = tilesmith::sliceVector(p, [&](const tilesmith::VectorSliceResult& r) { seen = r; });
    ASSERT_TRUE(whole.ok) << whole.error.toStdString();
    EXPECT_TRUE(seen.opened);
    // The extent comes from the large polygon, since the five small squares all lie inside its 0
    // to 40 by 0 to 20 degrees.
    EXPECT_DOUBLE_EQ(seen.minLon, 0);
    EXPECT_DOUBLE_EQ(seen.maxLon, 40);
    EXPECT_DOUBLE_EQ(seen.minLat, 0);
    EXPECT_DOUBLE_EQ(seen.maxLat, 20);
    int files = 0;
    // The sum equals the six input features, so none was lost and none was written twice, wherever
    // in the tree each one landed.
    EXPECT_EQ(featuresIn(p.output, &files), 6);
    EXPECT_GT(files, 1) << "a tile keeps two features and hands the rest down";
    EXPECT_TRUE(QFile::exists(p.output + "/tfs.xml"));

    // Everything handed down to level 3: whole features once each, cut ones per tile.
    p.maxFeatures = 0;
    p.output = tmp.filePath("deep");
    ASSERT_TRUE(tilesmith::sliceVector(p).ok);
    EXPECT_EQ(featuresIn(p.output, &files), 6);
    p.output = tmp.filePath("cut");
    p.crop = true;
    ASSERT_TRUE(tilesmith::sliceVector(p).ok);
    // The large polygon spans several level 3 tiles and leaves a piece in each one it touches,
    // which lifts the sum above six.
    EXPECT_GT(featuresIn(p.output, &files), 6) << "the polygon is cut at tile borders";

    // This file has the right ending but no valid content, so the failure must come from opening
    // the data and not from a missing file.
    QFile junk(tmp.filePath("junk.shp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a shapefile");
    junk.close();

    // Each pair spoils one thing: a missing input, an empty output folder for an input that
    // exists, and an input that cannot be read as a shapefile.
    for (const auto& bad : {std::make_pair(QString("missing.shp"), QString("x")),
                            std::make_pair(QString("in.geojson"), QString()),
                            std::make_pair(QString("junk.shp"), QString("y"))}) {
        tilesmith::VectorSliceParams b;
        b.input = tmp.filePath(bad.first);
        b.output = bad.second.isEmpty() ? QString() : tmp.filePath(bad.second);
        const auto r = tilesmith::sliceVector(b);
        EXPECT_FALSE(r.ok) << bad.first.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
    }
}

TEST(VectorSlicing, TheToolRunsOnAWorkerAndTheBoundFieldsShowTheData)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(makeShapefile(tmp.path()));
    screenboxes::Clicker boxes; // the run's box, answered on the screen
    CVectorSliceTiles tool;
    vectorSliceDlg* dlg = tool.makeDialog();
    EXPECT_EQ(dlg->spinBoxMaxLevel->value(), 6);
    EXPECT_EQ(dlg->spinBoxFeaturesNum->value(), 300);
    EXPECT_FALSE(dlg->params().crop);
    dlg->spinBoxFeaturesNum->setValue(500);
    dlg->doubleSpinBoxMaxLat->setValue(12.5);
    // The dialog's field follows its spin box at once, without a separate step to collect the
    // values.
    EXPECT_FLOAT_EQ(dlg->m_maxLat, 12.5f);
    // One click turns on cutting, and params() reads the current state of the controls, including
    // the 500 set above.
    dlg->radioButtonMethod->click();
    EXPECT_TRUE(dlg->params().crop);
    EXPECT_EQ(dlg->params().maxFeatures, 500u);

    QSignalSpy done(&tool, &CVectorSliceTiles::sliceFinished);
    tool.OnMessage("slicevector"); // no output folder yet: nothing happens
    dlg->m_strInPath = tmp.filePath("in.shp");
    dlg->m_strOutPath = tmp.filePath("set");
    // The text has to match in full. Both paths are set by now, so the extra letter alone keeps
    // the run from starting.
    tool.OnMessage("slicevectorx");
    EXPECT_EQ(done.count(), 0);
    tool.OnMessage("slicevector");
    // The slice runs on another thread, and wait() turns the event loop so that its finished
    // signal can arrive here, for up to 30 seconds.
    ASSERT_TRUE(done.wait(30000));
    EXPECT_TRUE(done[0][0].toBool()) << done[0][1].toString().toStdString();
    // The 12.5 typed earlier is replaced by 20, the northern edge of the data, both in the spin
    // box and in the field bound to it.
    EXPECT_DOUBLE_EQ(dlg->doubleSpinBoxMaxLat->value(), 20);
    EXPECT_DOUBLE_EQ(dlg->doubleSpinBoxMinLon->value(), 0);
    EXPECT_FLOAT_EQ(dlg->m_maxLat, 20.f);
    EXPECT_TRUE(QFile::exists(tmp.filePath("set/tfs.xml")));
}
