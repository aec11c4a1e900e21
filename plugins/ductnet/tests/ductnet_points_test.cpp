// The point features without a window: records and their pool, the kinds'
// rows on a database made by the sqlite3 shell (make_point_fixture.py),
// nodes per tile at the hub's ground height and the arms of the lines met at
// a point against make_point_fixture.py's own reckoning.
#include "pipefixture.h"

#include "Handlers.h"
#include "PipeDatabase.h"
#include "PointFeatures.h"
#include "PointKinds.h"

#include <osg/Texture2D>
#include <osgDB/WriteFile>

#include <osg/Geode>
#include <osg/LOD>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <set>

using namespace pipetest;

namespace {

// The points database beside the pipe fixture's DEM; "pipe.xml" names it.
const QString& pointsDb()
{
    static QString db;
    const Fixture& f = fixture();
    if (db.isEmpty()) {
        db = f.dir + "/points.sqlite";
        const QString script = suitetest::sourceDir() + "/plugins/ductnet/tests/make_point_fixture.py";
        sh(QString("cd '%1' && rm -f points.sqlite && '%2' '%3' sql | sqlite3 points.sqlite")
               .arg(f.dir, suitetest::python(), script));
    }
    writePipeXml(f.dir, QString("<pipeline><conn><str>%1</str></conn></pipeline>").arg(db));
    return db;
}

std::vector<std::string> sqliteColumn(const QString& sql)
{
    std::vector<std::string> out;
    for (const QString& line : sh(QString("sqlite3 '%1' \"%2\"").arg(pointsDb(), sql)).split('\n', Qt::SkipEmptyParts))
        out.push_back(line.toStdString());
    return out;
}

// A feature that puts a transform at each record's position.
template <class Kind> class MarkerPoint : public Kind
{
public:
    MarkerPoint(const std::string& title, bool facility) : Kind(title, facility) {}
    osg::Node* createFeatureNode(CPPoint& record) override
    {
        auto* mt = new osg::MatrixTransform(osg::Matrixd::translate(this->getPosition(record)));
        return mt;
    }
};

std::vector<std::string> gids(const std::list<CPPoint>& records)
{
    std::vector<std::string> out;
    for (const CPPoint& r : records)
        out.push_back(r.gid);
    return out;
}

} // namespace

TEST(PointRecords, SetFieldFillsNamedColumnsAndKeepsEveryColumn)
{
    struct Case
    {
        const char* column;
        QVariant value;
        std::string text;
        double number;
    };
    const Case cases[] = {{"GID", "G7", "G7", 0},          {"物探点号", "J12", "J12", 0},
                          {"测点性质", "三通", "三通", 0}, {"附属设施", "检修井", "检修井", 0},
                          {"X坐标", 502425.5, "", 502425.5}, {"Y坐标", "abc", "", 0},
                          {"地面高程", "", "", 0},          {"深度", 1.5, "", 1.5}};
    osg::ref_ptr<CPPoint> r = new CPPoint;
    for (const Case& c : cases)
        r->setField(c.column, c.value);
    r->setField("备注", "note");
    r->setField("GID", "later");
    EXPECT_EQ(r->gid, "later");
    EXPECT_EQ(r->pointNumber, "J12");
    EXPECT_EQ(r->pointProperty, "三通");
    EXPECT_EQ(r->facilityName, "检修井");
    EXPECT_DOUBLE_EQ(r->x, 502425.5);
    EXPECT_DOUBLE_EQ(r->y, 0);
    EXPECT_DOUBLE_EQ(r->groundElevation, 0);
    EXPECT_DOUBLE_EQ(r->depth, 1.5);
    ASSERT_EQ(r->attributes.size(), 9u);
    EXPECT_EQ(r->attributes.at("GID").toString(), "G7"); // the earlier value stays
    EXPECT_EQ(r->attributes.at("备注").toString(), "note");
    CPPoint copy(*r);
    EXPECT_EQ(copy.attributes.size(), 9u);
    EXPECT_EQ(copy.pointNumber, "J12");
}

TEST(PointRecords, PoolTakesBlocksOf124AndReusesTheLastFreed)
{
    std::vector<osg::ref_ptr<CPPoint>> held;
    // Run the free list dry: the block counter moves on the first new block.
    const size_t before = CXCacheObj<CPPoint>::blocks();
    while (CXCacheObj<CPPoint>::blocks() == before)
        held.push_back(new CPPoint);
    const size_t fresh = CXCacheObj<CPPoint>::blocks();
    for (int i = 0; i < 123; ++i)
        held.push_back(new CPPoint);
    EXPECT_EQ(CXCacheObj<CPPoint>::blocks(), fresh);
    held.push_back(new CPPoint);
    EXPECT_EQ(CXCacheObj<CPPoint>::blocks(), fresh + 1);
    const void* freed = held.back().get();
    held.pop_back();
    osg::ref_ptr<CPPoint> again = new CPPoint;
    EXPECT_EQ(static_cast<const void*>(again.get()), freed);
}

TEST(PointKinds, FeatureTakesRowsByPropertyOrFacilityAsSqliteDoes)
{
    pointsDb();
    // 排气阀: a row whose property and facility both name the feature comes once.
    for (const char* title : {"三通", "检修井", "弯头", "三通 ", "阀门", "排气阀"}) {
        osg::ref_ptr<DBPoint> feature = new MarkerPoint<DBWSPoint>(title, true);
        const auto expected = sqliteColumn(
            QString("SELECT GID FROM ZNWK_WSPoint WHERE 测点性质 = '%1' OR 附属设施 = '%1'").arg(title));
        EXPECT_EQ(gids(feature->getPoints()), expected) << title;
    }
    // The tee and the well share G1; the tee title with a blank matches none.
    osg::ref_ptr<DBPoint> tee = new MarkerPoint<DBWSPoint>("三通", false);
    EXPECT_EQ(gids(tee->getPoints()), std::vector<std::string>{"G1"});
}

TEST(PointKinds, MissingOrEmptyTablesGiveNoRowsAndTheLoadIsRetried)
{
    const QString db = pointsDb();
    std::vector<std::string> messages;
    ductnet::setPipeReporter([&messages](const std::string& t) { messages.push_back(t); });
    osg::ref_ptr<DBPoint> powerWell = new MarkerPoint<DBGDPoint>("检修井", true); // no ZNWK_GDPoint
    osg::ref_ptr<DBPoint> tvWell = new MarkerPoint<DBDSPoint>("检修井", true);    // an empty table
    osg::ref_ptr<DBPoint> waterTee = new MarkerPoint<DBJSPoint>("三通", false);  // no property columns
    EXPECT_TRUE(powerWell->getPoints().empty());
    EXPECT_TRUE(tvWell->getPoints().empty());
    EXPECT_TRUE(waterTee->getPoints().empty());
    osg::ref_ptr<osg::Group> none = tvWell->createNode();
    ASSERT_TRUE(none.valid());
    EXPECT_EQ(none->getNumChildren(), 0u);
    sh(QString("sqlite3 '%1' \"INSERT INTO ZNWK_DSPoint VALUES ('D1', 'T1', 502425, 3302425, '', '检修井')\"").arg(db));
    EXPECT_EQ(gids(tvWell->getPoints()), std::vector<std::string>{"D1"});
    ductnet::setPipeReporter(nullptr);
}

// A tile's build looks at pipe.xml and the database file once for all its
// kinds without rows: a table made while it runs is not read by it, and the
// next tile reads it.
TEST(PointKinds, ATileLooksAtTheFilesOnceAndTheNextTileSeesAChange)
{
    const QString db = pointsDb();
    osg::ref_ptr<DBPoint> well = new MarkerPoint<DBYDPoint>("检修井", true); // no ZNWK_YDPoint yet
    {
        const ductnet::SourceStampScope tile;
        EXPECT_TRUE(well->getPoints().empty());
        sh(QString("sqlite3 '%1' \"CREATE TABLE ZNWK_YDPoint (GID TEXT, 物探点号 TEXT, X坐标 REAL, Y坐标 REAL, "
                   "测点性质 TEXT, 附属设施 TEXT); INSERT INTO ZNWK_YDPoint VALUES ('Y1', 'T1', 502425, 3302425, '', "
                   "'检修井')\"")
               .arg(db));
        EXPECT_TRUE(well->getPoints().empty());
    }
    {
        const ductnet::SourceStampScope next;
        EXPECT_EQ(gids(well->getPoints()), std::vector<std::string>{"Y1"});
    }
    sh(QString("sqlite3 '%1' \"DROP TABLE ZNWK_YDPoint\"").arg(db));
}

TEST(PointNodes, TilesKeepRecordsStrictlyInsideAtGroundLessDepth)
{
    pointsDb();
    osg::ref_ptr<DBPoint> tee = new MarkerPoint<DBWSPoint>("三通", false);
    osg::ref_ptr<DBPoint> any = new MarkerPoint<DBWSPoint>("检修井", true);
    // P1 and P4 are wells; an extent with P1's x as its west edge leaves P1 out.
    const double x1 = X0 + 2425, y1 = Y0 + 2425;
    struct Case
    {
        double xmin, ymin, xmax, ymax;
        std::vector<std::string> names;
    };
    const Case cases[] = {{X0 + 2000, Y0 + 2000, X0 + 3000, Y0 + 3000, {"G1", "G4"}},
                          {x1, Y0 + 2000, X0 + 3000, Y0 + 3000, {}},
                          {X0 + 2000, Y0 + 2000, x1, Y0 + 3000, {"G4"}},
                          {X0 + 2000, y1, X0 + 3000, Y0 + 3000, {"G4"}},
                          {X0 + 2000, Y0 + 2000, X0 + 3000, y1, {}}};
    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    for (const Case& c : cases) {
        osg::ref_ptr<osg::Group> tile = any->createNode(earth::GeoExtent(utm.get(), c.xmin, c.ymin, c.xmax, c.ymax));
        std::vector<std::string> got;
        for (unsigned i = 0; i < tile->getNumChildren(); ++i)
            got.push_back(static_cast<CPPoint*>(tile->getChild(i)->getUserData())->gid);
        EXPECT_EQ(got, c.names) << c.xmin << " " << c.ymin << " " << c.xmax << " " << c.ymax;
    }
    // Whole feature: nodes named by GID at the DEM's height less the depth
    // (python's own reckoning of the DEM), distinct record copies per call.
    const QString py = QString("'%1' -c \"import sys; sys.path.insert(0, '%2/plugins/ductnet/tests'); "
                               "from make_pipe_fixture import height; print(repr(height(%3, %4)))\"")
                           .arg(suitetest::python(), suitetest::sourceDir())
                           .arg(x1, 0, 'f', 3)
                           .arg(y1, 0, 'f', 3);
    const double ground = sh(py).trimmed().toDouble();
    ASSERT_GT(ground, 99);
    osg::ref_ptr<osg::Group> a = tee->createNode(), b = tee->createNode();
    ASSERT_EQ(a->getNumChildren(), 1u);
    ASSERT_EQ(b->getNumChildren(), 1u);
    EXPECT_EQ(a->getChild(0)->getName(), "G1");
    EXPECT_NE(a->getChild(0)->getUserData(), b->getChild(0)->getUserData());
    const osg::Vec3d at = static_cast<osg::MatrixTransform*>(a->getChild(0))->getMatrix().getTrans();
    EXPECT_NEAR(at.x(), x1, 1e-6);
    EXPECT_NEAR(at.z(), ground, 1e-4); // 深度 0 (the DEM holds floats)
    CPPoint deeper(static_cast<CPPoint&>(*a->getChild(0)->getUserData()));
    deeper.depth = 1.5;
    EXPECT_NEAR(tee->getPosition(deeper).z(), ground - 1.5, 1e-4);
}

TEST(PointConnections, ArmsFollowTheLinesMetAtAPoint)
{
    pointsDb();
    osg::ref_ptr<DBPipe> drainage = kind("wushui");
    ASSERT_TRUE(drainage.valid());
    osg::ref_ptr<DBWSPoint> tee = new MarkerPoint<DBWSPoint>("三通", false);
    drainage->addPointKind(tee.get());
    ASSERT_EQ(tee->getPoints().size(), 1u);
    const CPPoint p1 = tee->getPoints().front();
    EXPECT_EQ(tee->getStartPipes(p1).size(), 3u); // L1, L2 and L4 of no length
    EXPECT_EQ(tee->getEndPipes(p1).size(), 2u);   // L3 and L4

    std::vector<PipeArm> got = tee->getStartArms(p1);
    const std::vector<PipeArm> ends = tee->getEndArms(p1);
    const size_t starts = got.size();
    got.insert(got.end(), ends.begin(), ends.end());
    const QStringList expected =
        sh(QString("'%1' '%2/plugins/ductnet/tests/make_point_fixture.py' arms").arg(suitetest::python(), suitetest::sourceDir()))
            .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(got.size(), size_t(expected.size()));
    for (size_t i = 0; i < got.size(); ++i) {
        const QStringList f = expected[int(i)].split(' ');
        EXPECT_EQ(f[0], i < starts ? "start" : "end");
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[i].direction[k], f[1 + k].toDouble(), 1e-9) << expected[int(i)].toStdString();
        EXPECT_NEAR(got[i].radius, f[4].toDouble(), 1e-12) << expected[int(i)].toStdString();
    }
    struct Section
    {
        const char* text;
        double radius;
    };
    for (const Section& s : {Section{"300", 0.165}, Section{"800X600", 0.44}, Section{"300x200", 0.165},
                             Section{"DN300", 0}, Section{"", 0}, Section{"X300", 0}})
        EXPECT_NEAR(DBPipeKindPoint::armRadius(s.text), s.radius, 1e-12) << s.text;
}

namespace {

// The point features filed under a pipe kind's key, made by their creators.
std::vector<osg::ref_ptr<DBPoint>> filed(const std::string& key)
{
    std::vector<osg::ref_ptr<DBPoint>> out;
    auto range = CXPipeLineCtrl::instance().m_pointCreators.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second());
    return out;
}

const osg::Capsule* capsuleOf(osg::Node* node)
{
    auto* geode = static_cast<osg::Geode*>(static_cast<osg::MatrixTransform*>(node)->getChild(0));
    return dynamic_cast<const osg::Capsule*>(static_cast<osg::ShapeDrawable*>(geode->getDrawable(0))->getShape());
}

const osg::Cylinder* cylinderOf(osg::Node* node)
{
    auto* geode = static_cast<osg::Geode*>(static_cast<osg::MatrixTransform*>(node)->getChild(0));
    return dynamic_cast<const osg::Cylinder*>(static_cast<osg::ShapeDrawable*>(geode->getDrawable(0))->getShape());
}

} // namespace

TEST(PointFittings, FiledInOrderAndTeeArmsFollowTheLines)
{
    pointsDb();
    std::vector<std::string> titles;
    for (auto& p : filed("water"))
        titles.push_back(p->getTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"阀门井", "阀门", "检修井", "排污阀", "水表", "消防栓", "四通", "三通", "弯头"}));
    EXPECT_EQ(filed("yuwu").size(), 4u);
    EXPECT_EQ(filed("dianxin").size(), 5u);

    osg::ref_ptr<DBPipe> drainage = kind("wushui");
    for (auto& p : filed("wushui"))
        drainage->addPointKind(p);
    DBPoint* tee = drainage->findPointKind("三通");
    DBPoint* elbow = drainage->findPointKind("弯头");
    ASSERT_TRUE(tee && elbow);
    EXPECT_FALSE(tee->isFacility());
    tee->getColor() = osg::Vec4d(1, 0, 197 / 255.0, 1);
    osg::ref_ptr<osg::Group> tees = tee->createNode();
    ASSERT_EQ(tees->getNumChildren(), 1u);
    auto* lod = dynamic_cast<osg::LOD*>(tees->getChild(0));
    ASSERT_TRUE(lod);
    EXPECT_FLOAT_EQ(lod->getMaxRange(0), 500);
    auto* fitting = static_cast<osg::MatrixTransform*>(lod->getChild(0));
    EXPECT_EQ(fitting->getName(), "G1");
    EXPECT_NEAR(fitting->getMatrix().getTrans().x(), X0 + 2425, 1e-6);
    ASSERT_EQ(fitting->getNumChildren(), 1u);
    auto* arms = fitting->getChild(0)->asGroup();
    // L1 and L2 start at P1, L3 ends there; L4 (no length) gives no arm.
    const QStringList expected =
        sh(QString("'%1' '%2/plugins/ductnet/tests/make_point_fixture.py' arms").arg(suitetest::python(), suitetest::sourceDir()))
            .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(arms->getNumChildren(), 6u);
    for (unsigned i = 0; i < 3; ++i) {
        const QStringList f = expected[int(i)].split(' ');
        const osg::Vec3d d(f[1].toDouble(), f[2].toDouble(), f[3].toDouble());
        const double r = f[4].toDouble();
        const osg::Capsule* capsule = capsuleOf(arms->getChild(2 * i));
        const osg::Cylinder* collar = cylinderOf(arms->getChild(2 * i + 1));
        ASSERT_TRUE(capsule && collar);
        EXPECT_NEAR(capsule->getRadius(), r, 1e-6);
        EXPECT_NEAR(capsule->getHeight(), 0.2, 1e-6);
        EXPECT_NEAR(collar->getRadius(), 1.2 * r, 1e-6);
        EXPECT_NEAR(collar->getHeight(), 0.6 * r, 1e-6);
        const osg::Matrixd armM = static_cast<osg::MatrixTransform*>(arms->getChild(2 * i))->getMatrix();
        const osg::Matrixd collarM = static_cast<osg::MatrixTransform*>(arms->getChild(2 * i + 1))->getMatrix();
        EXPECT_NEAR((armM.getTrans() - d / 2).length(), 0, 1e-9);
        EXPECT_NEAR((collarM.getTrans() - d).length(), 0, 1e-9);
        // The shapes' axis (z) runs along the arm.
        EXPECT_NEAR((osg::Matrixd::transform3x3(osg::Vec3d(0, 0, 0.2), armM) - d).length(), 0, 1e-9);
        auto* armGeode = static_cast<osg::Geode*>(static_cast<osg::MatrixTransform*>(arms->getChild(2 * i))->getChild(0));
        auto* drawable = static_cast<osg::ShapeDrawable*>(armGeode->getDrawable(0));
        EXPECT_NEAR(drawable->getColor().b(), 197 / 255.0, 1e-6);
    }
    // The elbow at P3 meets one line: the named transform alone.
    osg::ref_ptr<osg::Group> elbows = elbow->createNode();
    ASSERT_EQ(elbows->getNumChildren(), 1u);
    auto* bare = static_cast<osg::MatrixTransform*>(elbows->getChild(0)->asGroup()->getChild(0));
    EXPECT_EQ(bare->getName(), "G3");
    EXPECT_EQ(bare->getNumChildren(), 0u);
}

TEST(PointChambers, WellsSinkTwoMetresAndShareOneSwitchableModel)
{
    pointsDb();
    std::map<std::string, double> ground;
    for (const QString& line :
         sh(QString("'%1' '%2/plugins/ductnet/tests/make_point_fixture.py' ground").arg(suitetest::python(), suitetest::sourceDir()))
             .split('\n', Qt::SkipEmptyParts))
        ground[line.section(' ', 0, 0).toStdString()] = line.section(' ', 3, 3).toDouble();
    osg::ref_ptr<DBPipe> drainage = kind("wushui");
    for (auto& p : filed("wushui"))
        drainage->addPointKind(p);
    DBPoint* well = drainage->findPointKind("检修井");
    ASSERT_TRUE(well);
    EXPECT_TRUE(well->isFacility());
    // G1 depth 0, G4 0, G5 -3, G6 1.5: every origin 2.0 below the ground.
    osg::ref_ptr<osg::Group> wells = well->createNode();
    ASSERT_EQ(wells->getNumChildren(), 4u);
    osg::Group* shared = nullptr;
    for (unsigned i = 0; i < 4; ++i) {
        auto* lod = dynamic_cast<osg::LOD*>(wells->getChild(i));
        ASSERT_TRUE(lod);
        EXPECT_FLOAT_EQ(lod->getMaxRange(0), 500);
        auto* mt = static_cast<osg::MatrixTransform*>(lod->getChild(0));
        const std::string gid = static_cast<CPPoint*>(lod->getUserData())->gid;
        EXPECT_EQ(mt->getName(), gid);
        EXPECT_NEAR(mt->getMatrix().getTrans().z(), ground.at(gid) - 2.0, 1e-4) << gid;
        EXPECT_EQ(lod->getCenter(), osg::Vec3f(mt->getMatrix().getTrans()));
        if (!shared)
            shared = mt->getChild(0)->asGroup();
        EXPECT_EQ(mt->getChild(0), shared);
    }
    ASSERT_EQ(shared->getNumChildren(), 2u);
    auto* lip = shared->getChild(0)->asGeode();
    auto* lid = shared->getChild(1)->asGeode();
    ASSERT_TRUE(lip && lid);
    EXPECT_EQ(lip->getNumDrawables(), 2u);
    ASSERT_EQ(lid->getNumDrawables(), 1u);
    const auto* disc = dynamic_cast<const osg::Cylinder*>(static_cast<osg::ShapeDrawable*>(lid->getDrawable(0))->getShape());
    ASSERT_TRUE(disc);
    EXPECT_FLOAT_EQ(disc->getCenter().z(), 2.05f); // 0.05 above the ground
    EXPECT_FLOAT_EQ(disc->getRadius(), 0.5f);
    // The wall: a tube side of radius 0.5 from -0.2 to 2.05.
    const osg::BoundingBox wall = lip->getDrawable(1)->getBoundingBox();
    EXPECT_NEAR(wall.zMin(), -0.2, 1e-5);
    EXPECT_NEAR(wall.zMax(), 2.05, 1e-5);
    EXPECT_NEAR(wall.xMax(), 0.5, 1e-5);
    // The model folder is missing: textures without images, nothing else lost.
    auto* texture = lid->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE);
    ASSERT_TRUE(texture);
    EXPECT_EQ(static_cast<osg::Texture2D*>(texture)->getImage(), nullptr);

    // The lid and the body switch for every well at once, through the kind.
    drainage->setPipeLidVisible(false);
    EXPECT_EQ(lid->getNodeMask(), 0u);
    EXPECT_EQ(lip->getNodeMask(), ~0u);
    drainage->setPipeLipVisible(false);
    drainage->setPipeLidVisible(true);
    EXPECT_EQ(lid->getNodeMask(), ~0u);
    EXPECT_EQ(lip->getNodeMask(), 0u);
    osg::ref_ptr<osg::Group> again = well->createNode();
    EXPECT_EQ(shared->getNumParents(), 8u);
    EXPECT_EQ(lip->getNumDrawables(), 2u);

    // A valve well without its model file: body and lid only.
    osg::ref_ptr<DBPipe> water = kind("water");
    for (auto& p : filed("water"))
        water->addPointKind(p);
    auto* valveWell = dynamic_cast<DBChamberPoint<DBJSPoint>*>(water->findPointKind("阀门井"));
    ASSERT_TRUE(valveWell);
    EXPECT_EQ(valveWell->getSharedGroup()->getNumChildren(), 2u);
}

TEST(PointChambers, GratesSitOnTheGroundAndHandHolesAreBoxes)
{
    pointsDb();
    std::map<std::string, double> ground;
    for (const QString& line :
         sh(QString("'%1' '%2/plugins/ductnet/tests/make_point_fixture.py' ground").arg(suitetest::python(), suitetest::sourceDir()))
             .split('\n', Qt::SkipEmptyParts))
        ground[line.section(' ', 0, 0).toStdString()] = line.section(' ', 3, 3).toDouble();
    osg::ref_ptr<DBPipe> drainage = kind("wushui");
    for (auto& p : filed("wushui"))
        drainage->addPointKind(p);
    DBPoint* grate = drainage->findPointKind("污篦");
    ASSERT_TRUE(grate);
    osg::ref_ptr<osg::Group> grates = grate->createNode();
    ASSERT_EQ(grates->getNumChildren(), 1u); // G7, 深度 0.7
    auto* mt = static_cast<osg::MatrixTransform*>(grates->getChild(0)->asGroup()->getChild(0));
    EXPECT_EQ(mt->getName(), "G7");
    EXPECT_NEAR(mt->getMatrix().getTrans().z(), ground.at("G7") - 1.0, 1e-4);

    // Top box and floor box per look: centre z, x and y lengths, and the shaft.
    struct Case
    {
        osg::Group* shared;
        double top, floor, lx, ly;
    };
    osg::ref_ptr<DBPoint> handHole = filed("dianxin").back();
    ASSERT_EQ(handHole->getTitle(), "手孔");
    auto* dx = dynamic_cast<DBChamberPoint<DBDXPoint>*>(handHole.get());
    ASSERT_TRUE(dx);
    const Case cases[] = {{mt->getChild(0)->asGroup(), 1.0, 0.0, 0.5, 1.0}, {dx->getSharedGroup(), 2.05, -0.01, 0.8, 0.8}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.shared->getNumChildren(), 2u);
        auto* lip = c.shared->getChild(0)->asGeode();
        auto* lid = c.shared->getChild(1)->asGeode();
        const auto* top = dynamic_cast<const osg::Box*>(static_cast<osg::ShapeDrawable*>(lid->getDrawable(0))->getShape());
        const auto* floor = dynamic_cast<const osg::Box*>(static_cast<osg::ShapeDrawable*>(lip->getDrawable(0))->getShape());
        ASSERT_TRUE(top && floor);
        EXPECT_NEAR(top->getCenter().z(), c.top, 1e-6);
        EXPECT_NEAR(floor->getCenter().z(), c.floor, 1e-6);
        EXPECT_NEAR(2 * top->getHalfLengths().x(), c.lx, 1e-6);
        EXPECT_NEAR(2 * top->getHalfLengths().y(), c.ly, 1e-6);
        EXPECT_NEAR(2 * top->getHalfLengths().z(), 0.01, 1e-6);
        EXPECT_EQ(floor->getHalfLengths(), top->getHalfLengths());
        const osg::BoundingBox shaft = lip->getDrawable(1)->getBoundingBox();
        EXPECT_NEAR(shaft.zMin(), c.floor, 1e-5);
        EXPECT_NEAR(shaft.zMax(), c.top, 1e-5);
        EXPECT_NEAR(shaft.xMax(), c.lx / 2, 1e-5);
        EXPECT_NEAR(shaft.yMax(), c.ly / 2, 1e-5);
    }
}

TEST(PointModels, LampsShareTheirModelAndAMissingModelLeavesAnEmptyTransform)
{
    const Fixture& f = fixture();
    pointsDb();
    std::map<std::string, double> ground;
    for (const QString& line :
         sh(QString("'%1' '%2/plugins/ductnet/tests/make_point_fixture.py' ground").arg(suitetest::python(), suitetest::sourceDir()))
             .split('\n', Qt::SkipEmptyParts))
        ground[line.section(' ', 0, 0).toStdString()] = line.section(' ', 3, 3).toDouble();
    // The lamp model: a small box written as .osgt, turned into .ive by osgconv.
    osg::ref_ptr<osg::Geode> lamp = new osg::Geode;
    lamp->setName("lamp");
    lamp->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 2), 0.2f, 0.2f, 4)));
    ASSERT_TRUE(osgDB::writeNodeFile(*lamp, (f.dir + "/lamp.osgt").toStdString()));
    sh(QString("mkdir -p '%1/../model/ludeng' && osgconv '%1/lamp.osgt' '%1/../model/ludeng/ludeng.ive'").arg(f.dir));

    osg::ref_ptr<DBPipe> lighting = kind("ludeng");
    ASSERT_TRUE(lighting.valid());
    for (auto& p : filed("ludeng"))
        lighting->addPointKind(p);
    DBPoint* lamps = lighting->findPointKind("路灯");
    DBPoint* poles = lighting->findPointKind("上杆");
    ASSERT_TRUE(lamps && poles);
    osg::ref_ptr<osg::Group> placed = lamps->createNode();
    ASSERT_EQ(placed->getNumChildren(), 2u);
    const double depth[] = {0, 1.5};
    osg::Node* model = nullptr;
    for (unsigned i = 0; i < 2; ++i) {
        auto* lod = dynamic_cast<osg::LOD*>(placed->getChild(i));
        ASSERT_TRUE(lod);
        auto* mt = static_cast<osg::MatrixTransform*>(lod->getChild(0));
        const std::string gid = mt->getName();
        EXPECT_EQ(gid, i == 0 ? "LD1" : "LD2");
        EXPECT_NEAR(mt->getMatrix().getTrans().z(), ground.at(gid) - depth[i], 1e-4) << gid;
        EXPECT_EQ(lod->getCenter(), osg::Vec3f(mt->getMatrix().getTrans()));
        ASSERT_EQ(mt->getNumChildren(), 1u);
        if (!model)
            model = mt->getChild(0);
        EXPECT_EQ(mt->getChild(0), model);
    }
    ASSERT_TRUE(model);
    EXPECT_EQ(model->getName(), "lamp");
    // The pole riser's model is missing: its point keeps an empty transform.
    osg::ref_ptr<osg::Group> pole = poles->createNode();
    ASSERT_EQ(pole->getNumChildren(), 1u);
    auto* bare = static_cast<osg::MatrixTransform*>(pole->getChild(0)->asGroup()->getChild(0));
    EXPECT_EQ(bare->getName(), "LD3");
    EXPECT_EQ(bare->getNumChildren(), 0u);
}

namespace {

// Elbows at given places with given arms, built as a tile builds them (the
// records found through the x index, each node carrying a copy, the parts of
// one look sharing a geode in the tile), with no database: the third elbow's
// first arm is wider, a look of its own.
class GivenElbows : public DBFittingPoint<DBWSPoint>
{
public:
    GivenElbows() : DBFittingPoint<DBWSPoint>("弯头", 2, FittingStyle::A) {}
    std::list<CPPoint>& getPoints() override { return given; }
    std::vector<PipeArm> getStartArms(const CPPoint& r) override
    {
        return {{osg::Vec3d(0.2, 0, 0), r.gid == "F3" ? 0.44 : 0.165}};
    }
    std::vector<PipeArm> getEndArms(const CPPoint&) override { return {{osg::Vec3d(0, 0.2, 0), 0.165}}; }
    osg::Vec3d getPosition(CPPoint& r) override { return osg::Vec3d(r.x, r.y, 0); }
    std::list<CPPoint> given;
};

// What a pick straight down at (x, y) names: the nearest named node on the
// hit's path and the nearest record carried there; empty when nothing is hit.
std::pair<std::string, const CPPoint*> pickAt(osg::Node* root, double x, double y)
{
    osg::ref_ptr<osgUtil::LineSegmentIntersector> ray =
        new osgUtil::LineSegmentIntersector(osg::Vec3d(x, y, 5), osg::Vec3d(x, y, -5));
    osgUtil::IntersectionVisitor visit(ray.get());
    root->accept(visit);
    if (!ray->containsIntersections())
        return {"", nullptr};
    const osg::NodePath& path = ray->getFirstIntersection().nodePath;
    std::string name;
    const CPPoint* record = nullptr;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (name.empty())
            name = (*it)->getName();
        if (!record)
            record = dynamic_cast<const CPPoint*>((*it)->getUserData());
    }
    return {name, record};
}

// The colour of every drawable below a node.
std::vector<osg::Vec4d> coloursBelow(osg::Node* node)
{
    struct Colours : osg::NodeVisitor
    {
        Colours() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geode& geode) override
        {
            for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
                const osg::Array* c = geode.getDrawable(i)->asGeometry()->getColorArray();
                if (auto* d = dynamic_cast<const osg::Vec4dArray*>(c))
                    found.push_back((*d)[0]);
                else
                    found.push_back(osg::Vec4d((*static_cast<const osg::Vec4Array*>(c))[0]));
            }
        }
        std::vector<osg::Vec4d> found;
    } colours;
    node->accept(colours);
    return colours.found;
}

} // namespace

// In a tile the elbows of one look share their geodes, so only the path of a
// hit tells which elbow it was: a pick on either arm of each elbow names that
// elbow's point and carries its record, and a highlight of one colours that
// elbow alone; picks still name the right points after it.
TEST(PointFittings, APickOrAHighlightInATileNamesTheOneFittingMet)
{
    osg::ref_ptr<GivenElbows> elbows = new GivenElbows;
    const osg::Vec4d red(1, 0, 0, 1), cyan(0, 1, 1, 1);
    elbows->getColor() = red;
    for (int i = 0; i < 4; ++i) {
        CPPoint r;
        r.gid = "F" + std::to_string(i + 1);
        r.pointNumber = "P" + std::to_string(i + 1);
        r.x = X0 + 2100 + 7.0 * i;
        r.y = Y0 + 2100 + 3.0 * i;
        elbows->given.push_back(r);
    }
    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    osg::ref_ptr<osg::Group> root = new osg::Group;
    {
        const FittingTileScope tile;
        root->addChild(elbows->createNode(earth::GeoExtent(utm.get(), X0 + 2000, Y0 + 2000, X0 + 3000, Y0 + 3000)));
    }
    osg::Group* tile = root->getChild(0)->asGroup();
    ASSERT_EQ(tile->getNumChildren(), 4u);
    // fitting → LOD → transform → group → arm, collar, arm, collar → geode
    auto geode = [&](unsigned fitting, unsigned part) {
        return tile->getChild(fitting)->asGroup()->getChild(0)->asGroup()->getChild(0)->asGroup()->getChild(part)->asGroup()->getChild(0);
    };
    EXPECT_EQ(geode(0, 0), geode(1, 0)); // shared in the tile
    EXPECT_NE(geode(0, 0), geode(2, 0)); // another radius
    const auto pickAll = [&](const char* when) {
        for (const CPPoint& r : elbows->given)
            for (const osg::Vec3d& along : {osg::Vec3d(0.1, 0, 0), osg::Vec3d(0, 0.1, 0)}) {
                const auto [name, record] = pickAt(root.get(), r.x + along.x(), r.y + along.y());
                EXPECT_EQ(name, r.gid) << when << " " << r.gid << " " << along.x();
                ASSERT_TRUE(record) << when << " " << r.gid;
                EXPECT_EQ(record->gid, r.gid) << when;
                EXPECT_EQ(record->pointNumber, r.pointNumber) << when;
                EXPECT_EQ(record->x, r.x) << when;
            }
        // between the elbows nothing is met
        EXPECT_EQ(pickAt(root.get(), X0 + 2103.5, Y0 + 2101.5).second, nullptr) << when;
    };
    pickAll("before");

    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    control.m_pipeRoot = root;
    CXHighLightHandler highlight;
    highlight.OnMessage("HighLight:F2");
    control.m_pipeRoot = nullptr;
    for (unsigned i = 0; i < 4; ++i) {
        const std::vector<osg::Vec4d> colours = coloursBelow(tile->getChild(i));
        ASSERT_EQ(colours.size(), 4u) << i;
        for (const osg::Vec4d& c : colours)
            EXPECT_EQ(c, i == 1 ? cyan : red) << "F" << i + 1;
    }
    EXPECT_NE(geode(1, 0), geode(0, 0)); // the highlighted one has its own now
    EXPECT_EQ(geode(0, 0), geode(3, 0));
    pickAll("after the highlight");
}
