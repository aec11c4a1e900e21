// The viewer's records, queues and tables, without GL.
#include <globe/CXEarthManipulator.h>
#include <globe/CXExtent.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegExp>
#include <fstream>
#include <unistd.h>

#include "testsupport.h"

// Validity comes from how a viewport was made, not from its values. One built with the
// four-argument constructor is valid and stays so through copying and assignment, while a default
// one stays invalid even after every setter used here has run.
TEST(CXViewport, ValidityDefaultsAndCopies)
{
    CXViewport d;
    EXPECT_FALSE(d.isValid());
    EXPECT_DOUBLE_EQ(d.getRange(), 1.0);
    d.setName("a");
    d.setFocalPoint(osg::Vec3d(1, 2, 3));
    d.setHeading(10);
    d.setPitch(-10);
    d.setRange(5);
    EXPECT_FALSE(d.isValid());

    CXViewport v(osg::Vec3d(1, 2, 3), 30, -45, 5000);
    EXPECT_TRUE(v.isValid());
    EXPECT_TRUE(v.getName().empty());
    CXViewport copy(v), assigned;
    assigned = v;
    for (const CXViewport* c : {&copy, &assigned}) {
        EXPECT_TRUE(c->isValid());
        EXPECT_EQ(c->getFocalPoint(), osg::Vec3d(1, 2, 3));
        EXPECT_DOUBLE_EQ(c->getHeading(), 30);
        EXPECT_DOUBLE_EQ(c->getPitch(), -45);
        EXPECT_DOUBLE_EQ(c->getRange(), 5000);
    }
    // z() hands out a reference into the focal point, so writing through it changes what
    // getFocalPoint() returns.
    v.z() = 9;
    EXPECT_DOUBLE_EQ(v.getFocalPoint().z(), 9);

    // An unset optional still answers get(), with an invalid viewport. After unset() it is back to
    // that state and does not keep v, so isSet() and isValid() agree at each stage.
    CXOptional<CXViewport> home;
    EXPECT_FALSE(home.isSet());
    EXPECT_FALSE(home.get().isValid());
    home = v;
    EXPECT_TRUE(home.isSet());
    EXPECT_TRUE(home.get().isValid());
    home.unset();
    EXPECT_FALSE(home.isSet());
    EXPECT_FALSE(home.get().isValid());

    // The arguments go in as x range, then y range: the centre is ((1 + 3) / 2, (10 + 20) / 2) =
    // (2, 15). Read as two corner points they would give (5.5, 11.5), so this check also pins the
    // argument order.
    CXExtent e(1, 3, 10, 20);
    double x, y;
    e.getCentroid(x, y);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 15);
    EXPECT_DOUBLE_EQ(CXExtent::INVALID.xMax(), 0.0);
}

// A settings object counts its changes from 0 and a caller keeps its own number to compare. One
// setter call moves the count to 1, which makes 0 stale.
TEST(CXRevisioned, SettingsRevisionAndActionNames)
{
    osg::ref_ptr<CXEarthManipulator::Settings> s = new CXEarthManipulator::Settings();
    int external = 0;
    EXPECT_TRUE(s->isInSync(0));
    s->setMinMaxDistance(0, 100);
    EXPECT_TRUE(s->isOutOfSync(0));
    EXPECT_TRUE(s->isInSync(1));
    // syncRevision writes the object's count into the caller's variable, so external goes from 0
    // to 1.
    s->syncRevision(external);
    EXPECT_EQ(external, 1);
    // The copy takes the revision along with the values. If it started again at 0, the check
    // against 1 would fail.
    osg::ref_ptr<CXEarthManipulator::Settings> copy = new CXEarthManipulator::Settings(*s);
    EXPECT_TRUE(copy->isInSync(1));

    // The tables are looked up by number, so a name's position matters as much as its text. An
    // entry inserted near the front would shift the names expected at 13 and 16.
    EXPECT_EQ(s_actionNames[0], "null");
    EXPECT_EQ(s_actionNames[16], "earth-drag");
    EXPECT_EQ(s_actionNames[13], "zoom");
    EXPECT_EQ(s_actionOptionNames[0], "scale-x");
    EXPECT_EQ(s_actionOptionNames[5], "duration");
}

// runPending makes one pass over what was queued when it began. Commands pushed during the pass
// wait for the next call, and deferred commands stay queued without being executed.
TEST(FrameCommandQueue, RunsDefersAndSkips)
{
    struct Count : FrameCommand
    {
        int* n;
        bool defer;
        FrameCommandQueue* queue;
        // With a queue given, the command pushes a follow-up when it runs. The follow-up gets no
        // queue of its own, so the chain ends after one step and the counts below stay finite.
        Count(int* n, bool defer, FrameCommandQueue* q = nullptr) : n(n), defer(defer), queue(q) {}
        void execute() override
        {
            ++*n;
            if (queue) // a command may push while it runs
                queue->push(new Count(n, false));
        }
        bool isDeferred() override { return defer; }
    };
    FrameCommandQueue q;
    q.runPending(); // empty: nothing
    int ran = 0, deferred = 0;
    q.push(new Count(&ran, false, &q));
    // A null command must not crash the pass or stay behind: the size of 2 after the first run
    // leaves no room for it.
    q.push(nullptr);
    q.push(new Count(&deferred, true));
    q.runPending();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(deferred, 0);
    EXPECT_EQ(q.size(), 2u); // the deferred one and the pushed one
    // The second pass runs the follow-up pushed during the first, taking ran from 1 to 2. The
    // deferred command is passed over again and is the one entry left.
    q.runPending();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(deferred, 0);
    EXPECT_EQ(q.size(), 1u);
}

// The constructor publishes the viewer in g_pCXviewer and destruction sets it back to null. The
// inner block exists so that the last reference is dropped before the final check.
TEST(CXViewer, BeforeStartUp)
{
    EXPECT_EQ(g_pCXviewer, nullptr);
    {
        osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
        EXPECT_EQ(g_pCXviewer, viewer.get());
        // These groups are null until InitOSG has run, so code that may be called earlier has to
        // test for null.
        for (osg::Group* g : {viewer->getRoot(), viewer->getScene(), viewer->getTerrain(), viewer->getBuilding(),
                              viewer->getFloor(), viewer->getPipeLines(), viewer->GetModels(), viewer->GetViceModels(),
                              viewer->getLiDAR(), viewer->getShanshuo(), viewer->getbuilding_forProperty()})
            EXPECT_EQ(g, nullptr);
        EXPECT_EQ(viewer->getViewer(), nullptr);
        EXPECT_EQ(viewer->GetViceView(), nullptr);
        EXPECT_EQ(viewer->getObjManager(), nullptr);
        // Destroying the manager when there is none has to be harmless, and it must not create one
        // on the way.
        viewer->DestoryObjManager();
        EXPECT_EQ(viewer->getObjManager(), nullptr);
        EXPECT_TRUE(viewer->GetDepthPartitionEnable());
        // Unlike the scene groups, the database options exist as soon as the viewer is
        // constructed.
        EXPECT_NE(viewer->getDatabaseOptions(), nullptr);
        EXPECT_FLOAT_EQ(viewer->getLessSixtyDistance().middle, 1500);
        EXPECT_FALSE(viewer->isTerrainGroup(7)); // no manager of its own: the process-wide one answers
        viewer->changeManipulatorState(); // no view: nothing
        viewer->UnInitOSG();              // no view: nothing
    }
    EXPECT_EQ(g_pCXviewer, nullptr);
}

// A kind of pipe has to be in the table before its single flags can be changed. The call with all
// three flags adds it; the calls with one flag alter an existing entry and leave the table alone
// for an unknown kind.
TEST(CXViewer, PipeVisibility)
{
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    PIPEVISIBLETABLE r;
    r.pipe = false;
    // The return value tells whether the kind was found. On a miss r keeps what the caller put
    // there, so its fields say nothing by themselves.
    EXPECT_FALSE(viewer->getPipeVisible("给水", r));
    EXPECT_FALSE(r.pipe); // untouched
    viewer->setPipeVisible("给水", false);
    EXPECT_TRUE(viewer->getPipeVisilbeMap().empty());
    viewer->setPipeVisible("给水", true, true, true);
    // This changes the pipe flag alone, and the next call the lip flag alone. Lid and lip are
    // separate flags with similar names: lid is still true afterwards, lip is not.
    viewer->setPipeVisible("给水", false);
    viewer->setPipeLipVisible("给水", false);
    ASSERT_TRUE(viewer->getPipeVisible("给水", r));
    EXPECT_FALSE(r.pipe);
    EXPECT_TRUE(r.lid);
    EXPECT_FALSE(r.lip);
    viewer->setPipeLidVisible("雨水", false); // unknown kind: ignored
    EXPECT_EQ(viewer->getPipeVisilbeMap().size(), 1u);
}

// InitSceneConfig reads distance.xml from the current directory and overwrites just the values it
// finds there. Everything else keeps its default, as it does when the text cannot be parsed or the
// file is missing.
TEST(CXViewer, DistanceFile)
{
    struct Case
    {
        const char* xml;
        // Each set lists fine, middle, crude and crude2 in that order.
        LodDistances ten, sixty, other;
    };
    // In the second case "12abc" is read as 12 and "x9" as 0, so an attribute without a leading
    // number replaces the default with zero. Of two elements with the same name the first wins:
    // middle becomes -5, not 77, and a negative value is accepted. The root element's name makes
    // no difference, and the doubled d in LessSixtyDdistance is the spelling that the reader
    // matches.
    const Case cases[] = {
        {"<root><OtherDistance fine=\"800\"/></root>", {300, 800, 1000, 3000}, {300, 1500, 2000, 4000}, {800, 1500, 2000, 4000}},
        {"<d><LessTenDistance fine=\"12abc\" crude2=\"x9\"/><LessSixtyDdistance middle=\"-5\"/>"
         "<LessSixtyDdistance middle=\"77\"/></d>",
         {12, 800, 1000, 0}, {300, -5, 2000, 4000}, {500, 1500, 2000, 4000}},
        {"not xml", {300, 800, 1000, 3000}, {300, 1500, 2000, 4000}, {500, 1500, 2000, 4000}},
    };
    const QString dir = suitetest::freshDir("distance");
    // The working directory belongs to the whole process, so the old one is kept here and restored
    // at the end for the tests that follow.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(dir.toLocal8Bit().constData()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before InitSceneConfig opens it.
        std::ofstream("distance.xml") << c.xml;
        // A new viewer for each case starts from the defaults again, so values read in one case
        // cannot leak into the next.
        osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
        viewer->InitSceneConfig();
        const LodDistances* got[] = {&viewer->getLessTenDistance(), &viewer->getLessSixtyDistance(),
                                     &viewer->getOtherDistance()};
        const LodDistances* want[] = {&c.ten, &c.sixty, &c.other};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(got[i]->fine, want[i]->fine) << i;
            EXPECT_FLOAT_EQ(got[i]->middle, want[i]->middle) << i;
            EXPECT_FLOAT_EQ(got[i]->crude, want[i]->crude) << i;
            EXPECT_FLOAT_EQ(got[i]->crude2, want[i]->crude2) << i;
        }
    }
    // The last case's file must go first, or the viewer below would read it instead of finding
    // nothing.
    std::remove("distance.xml");
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->InitSceneConfig(); // missing file: defaults
    EXPECT_FLOAT_EQ(viewer->getOtherDistance().fine, 500);
    ASSERT_EQ(chdir(old), 0);
}

#include <globe/SkyAndSun.h>
#include <osgViewer/View>

TEST(SkyAndSun, SkyBoxAndSunLight)
{
    osg::ref_ptr<XSkyBox> sky = new XSkyBox();
    EXPECT_STREQ(sky->className(), "XSkyBox");
    EXPECT_EQ(sky->getNumChildren(), 1u);
    // With culling off, the box's own bounds cannot make it drop out of the picture.
    EXPECT_FALSE(sky->getCullingActive());
    osg::ref_ptr<osg::Image> img = new osg::Image();
    // A cube map needs all six faces. With one image null the whole call has no effect and no
    // texture is set, rather than a partly filled one.
    sky->setEnvironmentMap(0, img.get(), img.get(), img.get(), nullptr, img.get(), img.get());
    EXPECT_EQ(sky->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE), nullptr);
    sky->setEnvironmentMap(0, img.get(), img.get(), img.get(), img.get(), img.get(), img.get());
    EXPECT_NE(sky->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE), nullptr);
    osg::Matrixd m;
    // A null visitor must be tolerated: the call still reports success and the matrix stays the
    // identity.
    EXPECT_TRUE(sky->computeLocalToWorldMatrix(m, nullptr));
    EXPECT_TRUE(m.isIdentity());

    osg::ref_ptr<osgViewer::View> view = new osgViewer::View();
    osg::ref_ptr<osg::Group> scene = new osg::Group();
    osg::ref_ptr<CXSunLight> sun = new CXSunLight(scene.get(), view.get());
    EXPECT_EQ(sun->getLight()->getLightNum(), 1);
    // The fourth component of 0 makes the light directional, so the three numbers act as a
    // direction towards the sun. The view has a separate light, which this call leaves alone.
    sun->changeA(osg::Vec3d(10, 20, 30));
    EXPECT_EQ(sun->getLight()->getPosition(), osg::Vec4(10, 20, 30, 0));
    EXPECT_EQ(view->getLight()->getPosition(), osg::Vec4(500, 500, 1000, 0));
    // Nothing is checked after these two calls. They have to run through, in this order, on an
    // empty scene and a view without a window.
    sun->shadowAnalysisON(scene.get(), view.get());
    sun->shadowAnalysisOFF(scene.get());

    // The using declarations reuse the base constructors and make createAnimationPath callable
    // from the test.
    struct Path : CXSunLight
    {
        using CXSunLight::CXSunLight;
        using CXSunLight::createAnimationPath;
    };
    osg::ref_ptr<Path> p = new Path(nullptr, nullptr);
    // A loop of 40 seconds gives 40 control points one second apart, so the last is at 39, not 40.
    // First and last lie at the same place, 100 above the centre, which closes the circle; the
    // position tolerance is wide enough for float arithmetic.
    osg::ref_ptr<osg::AnimationPath> path = p->createAnimationPath(osg::Vec3f(0, 0, 0), 100.0f, 40.0);
    const auto& points = path->getTimeControlPointMap();
    ASSERT_EQ(points.size(), 40u);
    EXPECT_NEAR(points.begin()->first, 0.0, 1e-12);
    EXPECT_NEAR(points.rbegin()->first, 39.0, 1e-9);
    EXPECT_NEAR((points.begin()->second.getPosition() - osg::Vec3d(0, 0, 100)).length(), 0.0, 1e-3);
    EXPECT_NEAR((points.rbegin()->second.getPosition() - osg::Vec3d(0, 0, 100)).length(), 0.0, 1e-3);
}

#include <globe/MemoryManipulator.h>
#include <osgGA/TrackballManipulator>

TEST(MemoryManipulator, SwitchesAndRemembers)
{
    osg::ref_ptr<MemoryManipulator> mm = new MemoryManipulator();
    EXPECT_FALSE(mm->getOldViewport().isValid());
    mm->setOldViewport(CXViewport(osg::Vec3d(1, 2, 3), 10, -20, 30));
    EXPECT_TRUE(mm->getOldViewport().isValid());

    osg::ref_ptr<osgGA::TrackballManipulator> path = new osgGA::TrackballManipulator();
    osg::ref_ptr<CXEarthManipulator> earth = new CXEarthManipulator();
    // The first manipulator added becomes the current one without being selected.
    mm->addMatrixManipulator(0, "matmanip", path.get());
    EXPECT_EQ(mm->getCurrentMatrixManipulator(), path.get());
    CXViewport out;
    // Viewports can be read and set just while the current manipulator is a CXEarthManipulator.
    // With the trackball current both calls report failure.
    EXPECT_FALSE(mm->GetViewpoint(out));
    EXPECT_FALSE(mm->SetViewport(CXViewport(osg::Vec3d(), 0, -45, 10)));
    // A numbered entry gets the key '1' plus the number of entries already present. One entry
    // exists under 0, so these three get '2', '3' and '4'.
    mm->addNumberedMatrixManipulator(earth.get());
    mm->addNumberedMatrixManipulator(new osgGA::TrackballManipulator());
    mm->addNumberedMatrixManipulator(new osgGA::TrackballManipulator());
    EXPECT_NE(mm->getMatrixManipulatorWithKey('4'), nullptr);
    EXPECT_EQ(mm->getNumMatrixManipulators(), 4u);
    mm->selectMatrixManipulator(9); // no such entry
    EXPECT_EQ(mm->getCurrentMatrixManipulator(), path.get());
    // replacing the current key's entry keeps the old one current
    mm->addMatrixManipulator(0, "other", new osgGA::TrackballManipulator());
    EXPECT_EQ(mm->getCurrentMatrixManipulator(), path.get());

    // key '2' selects the earth manipulator (numbered after the entry under 0)
    struct Actions : osgGA::GUIActionAdapter
    {
        // The adapter's functions are pure virtual, and handle() needs an adapter to be called at
        // all. Empty bodies are enough because no window is there to redraw.
        void requestRedraw() override {}
        void requestContinuousUpdate(bool) override {}
        void requestWarpPointer(float, float) override {}
    } aa;
    osg::ref_ptr<osgGA::GUIEventAdapter> key = new osgGA::GUIEventAdapter();
    key->setEventType(osgGA::GUIEventAdapter::KEYDOWN);
    key->setKey('2');
    EXPECT_TRUE(mm->handle(*key, aa));
    EXPECT_EQ(mm->getCurrentMatrixManipulator(), earth.get());
    osg::ref_ptr<osg::Group> scene = new osg::Group();
    earth->setNode(scene.get());
    // The same kind of call that failed above now succeeds, because the earth manipulator is
    // current and the viewport is passed on to it.
    EXPECT_TRUE(mm->SetViewport(CXViewport(osg::Vec3d(5, 6, 7), 0, -45, 10)));
    ASSERT_TRUE(mm->GetViewpoint(out));
    EXPECT_EQ(out.getFocalPoint(), osg::Vec3d(5, 6, 7));
}

#include <globe/ReadosgbCallback.h>
#include <earth/SpatialReference.h>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/PagedLOD>
#include <osgDB/ReadFile>
#include <osgDB/WriteFile>

// The callback turns a tile's projected vertices into earth-centred ones below a new transform. It
// does so when the options name a read callback and carry all four entries; otherwise the geode
// comes back as read.
TEST(ReadosgbCallback, RewritesGeodesWhenAsked)
{
    // a geode with two vertices in UTM zone 50N, less an offset
    osg::ref_ptr<osg::Geometry> geom = new osg::Geometry();
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array();
    // Vertices are floats, so large coordinates are stored less the offset. The full northing is
    // 4416830.562, where neighbouring floats are 0.5 apart; 830.562 keeps well under a millimetre.
    v->push_back(osg::Vec3(709.380192f, 830.562172f, 50.0f));
    v->push_back(osg::Vec3(719.380192f, 830.562172f, 50.0f));
    geom->setVertexArray(v.get());
    geom->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 2));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(geom.get());
    const std::string file = QDir(suitetest::freshDir("osgb")).filePath("tile.osgt").toStdString();
    ASSERT_TRUE(osgDB::writeNodeFile(*geode, file));

    osg::ref_ptr<ReadosgbCallback> cb = new ReadosgbCallback(nullptr);
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options();
    osg::ref_ptr<osg::MatrixTransform> pp = new osg::MatrixTransform(osg::Matrixd::translate(1, 2, 3));
    // The options store a bare pointer to this local variable, so it has to stay alive until the
    // last read that uses them.
    osg::Vec3d offset(448000.0, 4416000.0, 0.0);
    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32650");
    osg::ref_ptr<earth::SpatialReference> wgs = earth::SpatialReference::create("wgs84");
    // Plugin data travels as untyped pointers and holds no reference. The reader has to cast each
    // entry back to the type put in here, and the ref_ptrs above keep the objects alive.
    options->setPluginData("pp", pp.get());
    options->setPluginData("offset", &offset);
    options->setPluginData("srs", utm.get());
    options->setPluginData("mapsrs", wgs.get());

    // without the callback in the options: as read
    osgDB::ReaderWriter::ReadResult plain = cb->readNode(file, options.get());
    ASSERT_NE(plain.getNode(), nullptr);
    EXPECT_NE(plain.getNode()->asGeode(), nullptr);

    // This is the switch: the file and the other entries are the same as in the read above, and
    // the result changes from a plain geode to a transform.
    options->setReadFileCallback(cb.get());
    osgDB::ReaderWriter::ReadResult r = cb->readNode(file, options.get());
    auto* xf = dynamic_cast<osg::MatrixTransform*>(r.getNode());
    ASSERT_NE(xf, nullptr);
    ASSERT_EQ(xf->getNumChildren(), 1u);
    // the anchor is the first vertex in earth-centred coordinates: PROJ's
    // cs2cs from UTM zone 50N (EPSG:32650) to EPSG:4978 agrees within 1 mm
    auto cs2cs = [](const osg::Vec3d& utm) {
        QProcess p;
        p.start("cs2cs", {"-f", "%.6f", "EPSG:32650", "EPSG:4978"});
        p.waitForStarted();
        p.write(QString::asprintf("%.9f %.9f %.9f\n", utm.x(), utm.y(), utm.z()).toLatin1());
        // Closing the input tells cs2cs that no more points come, so it can finish. Without it the
        // wait below would run into its timeout.
        p.closeWriteChannel();
        p.waitForFinished();
        const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(QRegExp("\\s+"), Qt::SkipEmptyParts);
        // Missing or short output gives a zero vector. The length check further down then fails,
        // since a real point on the ground is more than 6000 km from the earth's centre.
        return f.size() >= 3 ? osg::Vec3d(f[0].toDouble(), f[1].toDouble(), f[2].toDouble()) : osg::Vec3d();
    };
    // The points are built from the stored floats, so they carry the same rounding as the file.
    // They are widened to double before the offset is added, or the sum would lose the decimals
    // again.
    const osg::Vec3d first = cs2cs(osg::Vec3d((*v)[0]) + offset), second = cs2cs(osg::Vec3d((*v)[1]) + offset);
    ASSERT_GT(first.length(), 6e6);
    // The loaded node is meant to hang below pp, so pp's matrix is divided out: a local point
    // times this matrix times pp's gives the earth-centred position. Here that means the anchor
    // less (1, 2, 3).
    const osg::Matrixd expected = osg::Matrixd::translate(first) * osg::Matrixd::inverse(pp->getMatrix());
    EXPECT_NEAR((xf->getMatrix().getTrans() - expected.getTrans()).length(), 0.0, 0.001);
    auto* g = xf->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
    const osg::Vec3Array* out = static_cast<const osg::Vec3Array*>(g->getVertexArray());
    // The anchor is the first vertex itself, so it becomes exactly zero and the others stay small
    // enough for floats.
    EXPECT_EQ((*out)[0], osg::Vec3(0, 0, 0));
    // The second vertex lies 10 m further east on the grid, but its difference is along the
    // earth-centred axes and so is not (10, 0, 0).
    EXPECT_NEAR((osg::Vec3d((*out)[1]) - (second - first)).length(), 0.0, 0.001);

    // options without every entry: the model stays as read
    osg::ref_ptr<osgDB::Options> partial = new osgDB::Options();
    partial->setReadFileCallback(cb.get());
    partial->setPluginData("pp", pp.get());
    EXPECT_NE(cb->readNode(file, partial.get()).getNode()->asGeode(), nullptr);
}

#include <globe/CXProfile.h>

TEST(CXTileKey, QuadtreeOnTheDefaultProfile)
{
    osg::ref_ptr<CXProfile> profile = new CXProfile();
    double w, h;
    // The profile is 1000 wide with one tile at level 0, and each level halves it: 1000 / 2² =
    // 250.
    profile->getTileDimensions(2, w, h);
    EXPECT_DOUBLE_EQ(w, 250.0);
    EXPECT_DOUBLE_EQ(h, 250.0);
    // At level 200 the halving would leave a tiny number that is not zero. The expected answer is
    // exactly zero, without trouble from so large a level.
    profile->getTileDimensions(200, w, h);
    EXPECT_DOUBLE_EQ(w, 0.0);

    CXTileKey root(0, 0, 0, profile.get());
    EXPECT_DOUBLE_EQ(root.getExtent().xMax(), 1000.0);
    // A child's column and row are twice the parent's plus 0 or 1, and quadrant 3 takes the 1 in
    // both. At level 1 a tile is 500 wide, so column 1 starts at 500.
    CXTileKey child = root.createChildKey(3);
    EXPECT_EQ(child.lod(), 1u);
    EXPECT_EQ(child.x(), 1u);
    EXPECT_EQ(child.y(), 1u);
    EXPECT_DOUBLE_EQ(child.getExtent().xMin(), 500.0);
    EXPECT_DOUBLE_EQ(child.getExtent().yMax(), 1000.0);
    // A quadrant number outside 0 to 3 does not fail; 7 is treated as quadrant 0.
    EXPECT_TRUE(root.createChildKey(7) == root.createChildKey(0));
    // The parent halves column and row and drops the remainder: 5 becomes 2 and 6 becomes 3.
    CXTileKey parent = CXTileKey(3, 5, 6, profile.get()).createParentKey();
    EXPECT_EQ(parent.lod(), 2u);
    EXPECT_EQ(parent.x(), 2u);
    EXPECT_EQ(parent.y(), 3u);
    EXPECT_TRUE(CXTileKey(0, 4, 4, profile.get()).createParentKey() == CXTileKey::INVALID);
    // The invalid key still reports a usable-looking extent, so comparing with INVALID is the way
    // to recognise it.
    EXPECT_DOUBLE_EQ(CXTileKey::INVALID.getExtent().xMax(), 1000.0);

    // A key without a profile has a zero extent, yet its child does get a profile, so null is not
    // handed down.
    CXTileKey none(1, 1, 1, nullptr);
    EXPECT_EQ(none.getProfile(), nullptr);
    EXPECT_DOUBLE_EQ(none.getExtent().xMax(), 0.0);
    EXPECT_NE(none.createChildKey(0).getProfile(), nullptr);

    struct Split
    {
        const char* text;
        const char* sep;
        std::vector<std::string> pieces;
    };
    // An empty piece is kept at the front and in the middle but dropped at the end: ",a" and
    // "a,b," both give two pieces. A longer separator such as "::" is matched as a whole, not by
    // its single characters.
    const Split splits[] = {{"a,,b", ",", {"a", "", "b"}}, {"a,b,", ",", {"a", "b"}}, {",a", ",", {"", "a"}},
                            {"", ",", {}},              {"a::b", "::", {"a", "b"}}, {"ab", "", {"ab"}}};
    for (const Split& s : splits)
        EXPECT_EQ(profile->splitStr(s.text, s.sep), s.pieces) << s.text;
}

#include <globe/LableControlEventHandler.h>

TEST(CLableControlEventHandler, ReadOutTexts)
{
    // Longitude is passed first but printed second: B shows the latitude 32.25 and L the longitude
    // 109.5.
    EXPECT_EQ(CLableControlEventHandler::positionText(109.5, 32.25, 12.345), "B:32.250000  L:109.500000  H:12.35");
    // The smallest text is 1 m, even for 0. Metres are used up to and including 1000, kilometres
    // above that, with six significant digits: 123456789 m is 123456.789 km and shows as 123457.
    const std::pair<int, const char*> scales[] = {{0, "1 m"}, {1, "1 m"}, {2, "2 m"}, {1000, "1000 m"}, {1001, "1.001 km"},
                                                  {123456789, "123457 km"}};
    for (const auto& s : scales)
        EXPECT_EQ(CLableControlEventHandler::scaleText(s.first), s.second) << s.first;
}

#include <globe/DepthPartition.h>

#include <cmath>

namespace {

// Stands in for the depth range calculation. It hands out fixed planes whatever partition is asked
// for, and give = false plays a frame in which the partition has nothing to draw.
struct PartitionSettings : osgViewer::DepthPartitionSettings
{
    bool give = true;
    double zNear = 0, zFar = 0;
    bool getDepthRange(osg::View&, unsigned, double& n, double& f) override
    {
        n = zNear;
        f = zFar;
        return give;
    }
};

// A view with one slave camera under the partition callback.
struct PartitionSlave
{
    PartitionSlave(const osg::Matrixd& projection, unsigned partition, double zNear, double zFar)
    {
        view->getCamera()->setProjectionMatrix(projection);
        view->addSlave(camera.get(), osg::Matrixd(), osg::Matrixd(), true);
        settings->zNear = zNear;
        settings->zFar = zFar;
        callback = new MyNewUpdateSlaveCallback(settings.get(), partition);
    }
    // Calls the callback directly on the slave, so the tests need neither a window nor a rendered
    // frame.
    void update() { callback->updateSlave(*view, view->getSlave(0)); }
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View();
    osg::ref_ptr<osg::Camera> camera = new osg::Camera();
    osg::ref_ptr<PartitionSettings> settings = new PartitionSettings();
    osg::ref_ptr<MyNewUpdateSlaveCallback> callback;
};

} // namespace

TEST(DepthPartition, SlaveCamerasTakeTheirShareOfTheDepthRange)
{
    const osg::Matrixd frustum = osg::Matrixd::frustum(-0.5, 0.5, -0.5, 0.5, 1, 1000);
    struct Case
    {
        unsigned partition;
        double zNear, zFar;   // what the settings give
        double wantNear, wantFar;
        double wantSide;      // frustum side at the new near
    };
    // Partition 0 reaches 0.5 past the far plane it is given, so the two shares overlap slightly
    // at the split; partition 1 takes its planes unchanged. The frustum sides grow with the near
    // plane to keep the field of view: 0.5 at 1 becomes 50 at 100.
    const Case cases[] = {{0, 1, 100, 1, 100.5, 0.5}, {1, 100, 50000, 100, 50000, 50}, {0, 10, 20, 10, 20.5, 5}};
    for (const Case& c : cases) {
        PartitionSlave slave(frustum, c.partition, c.zNear, c.zFar);
        slave.update();
        double left, right, bottom, top, zNear, zFar;
        ASSERT_TRUE(slave.camera->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar));
        EXPECT_NEAR(zNear, c.wantNear, 1e-6) << c.zNear << " " << c.zFar;
        EXPECT_NEAR(zFar, c.wantFar, 1e-6) << c.zNear << " " << c.zFar;
        EXPECT_NEAR(right, c.wantSide, 1e-6);
        EXPECT_EQ(slave.camera->getNodeMask(), 0xffffffu);
        // no share this frame: off; the next share brings it back
        slave.settings->give = false;
        slave.update();
        EXPECT_EQ(slave.camera->getNodeMask(), 0u);
        slave.settings->give = true;
        slave.update();
        EXPECT_EQ(slave.camera->getNodeMask(), 0xffffffu);
    }
    // a share left empty after the adjustment ((100, 80) far, (100, 99.2)
    // near) has no projection: the camera is off and keeps the one it had
    for (const auto& empty : {std::make_pair(1u, 80.0), std::make_pair(0u, 99.2)}) {
        // For partition 0 the extra 0.5 is not enough here: 99.2 + 0.5 = 99.7 is still in front of
        // the near plane at 100.
        PartitionSlave slave(frustum, empty.first, 100, empty.second);
        slave.update();
        EXPECT_EQ(slave.camera->getNodeMask(), 0u) << empty.first;
        double left, right, bottom, top, zNear, zFar;
        ASSERT_TRUE(slave.camera->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar));
        EXPECT_FALSE(std::isnan(zNear));
    }
    // orthographic: only near and far change
    PartitionSlave slave(osg::Matrixd::ortho(-3, 3, -2, 2, 1, 10), 1, 5, 50);
    slave.update();
    double left, right, bottom, top, zNear, zFar;
    ASSERT_TRUE(slave.camera->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar));
    // In a parallel projection the sides do not depend on the near plane, so they must not be
    // scaled as the frustum's are.
    EXPECT_NEAR(right, 3, 1e-9);
    EXPECT_NEAR(top, 2, 1e-9);
    EXPECT_NEAR(zNear, 5, 1e-9);
    EXPECT_NEAR(zFar, 50, 1e-9);
}

TEST(DepthPartition, SplitLeavesTheExcavationSphere)
{
    // sphere of radius 5; the span it blocks, margin included, is
    // (d - 5.5, d + 5.5), and the split never comes below 0.1
    struct Case
    {
        const char* eye;
        // The centre distance is measured along the view direction and is negative when the sphere
        // lies behind the eye.
        double split, centreDistance, want;
    };
    // A split inside the blocked span moves to the nearer end: 96 lies 1.5 from 94.5 and 9.5 from
    // 105.5, so it goes to 94.5. If the front end is not usable, the back is taken: at distance 5
    // the span is -0.5 to 10.5, so a split of 1 goes to 10.5. At -5.47 the back end is 0.03, which
    // the lower limit raises to 0.1.
    const Case cases[] = {
        {"in front, split near its front", 96, 100, 94.5},
        {"in front, split near its back", 103, 100, 105.5},
        {"in front, split in the front margin", 94.7, 100, 94.5},
        {"in front, split before it", 50, 100, 50},
        {"in front, split beyond it", 200, 100, 200},
        {"in front, too close to stand before it", 1, 5, 10.5},
        {"inside", 2, 1, 6.5},
        {"inside, at its centre", 0.2, 0, 5.5},
        {"behind, its back just before the eye", 0.15, -5.3, 0.2},
        {"behind, its back at the eye", 0.02, -5.47, 0.1},
        {"behind, out of reach", 0.3, -20, 0.3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MyNewUpdateSlaveCallback::splitOutsideSphere(c.split, c.centreDistance, 5), c.want, 1e-9) << c.eye;
}

TEST(DepthPartition, BothSharesMeetOutsideTheExcavationSphere)
{
    // The eye at the origin looks down -Z; the settings split at 100.
    const osg::Matrixd frustum = osg::Matrixd::frustum(-0.5, 0.5, -0.5, 0.5, 1, 1000);
    // The split at 100 is the far plane of one share and the near plane of the other. Each
    // callback moves it on its own, so both need the same sphere, or a gap could open between the
    // shares.
    PartitionSlave nearShare(frustum, 0, 1, 100), farShare(frustum, 1, 100, 5000);
    auto planes = [](PartitionSlave& s) {
        s.view->getCamera()->setViewMatrix(osg::Matrixd::lookAt(osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, -1), osg::Vec3d(0, 1, 0)));
        s.update();
        double left, right, bottom, top, zNear, zFar;
        EXPECT_TRUE(s.camera->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar));
        return std::make_pair(zNear, zFar);
    };
    for (PartitionSlave* s : {&nearShare, &farShare})
        s->callback->setExcavateSphere(osg::Vec3d(3, 4, -102), 5); // 102 ahead: blocks 96.5 .. 107.5
    // What counts is the depth of 102 along the view axis; the sideways offset of (3, 4) plays no
    // part. The split at 100 is 3.5 from the front end and 7.5 from the back, so it moves to 96.5,
    // and the near share adds its overlap of 0.5.
    EXPECT_NEAR(planes(nearShare).second, 96.5 + 0.5, 1e-6);
    EXPECT_NEAR(planes(farShare).first, 96.5, 1e-6);
    EXPECT_NEAR(planes(farShare).second, 5000, 1e-6);
    for (PartitionSlave* s : {&nearShare, &farShare}) {
        EXPECT_TRUE(s->callback->hasExcavateSphere());
        s->callback->clearExcavateSphere();
        EXPECT_FALSE(s->callback->hasExcavateSphere());
    }
    // The planes are worked out afresh from the settings at each update, so clearing the sphere
    // brings the split back to 100.
    EXPECT_NEAR(planes(nearShare).second, 100.5, 1e-6);
    EXPECT_NEAR(planes(farShare).first, 100, 1e-6);
}
