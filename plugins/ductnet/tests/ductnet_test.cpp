// Ductnet without a window: the pipe database and its configuration, the
// records of the join, the tubes and boxes placed against gdallocationinfo,
// the tile quadtree against cs2cs, and the text commands and analyses on a
// viewer's scene groups.
#include "pipefixture.h"

#include "CXColorVisitor.h"
#include "Handlers.h"
#include "MapFrame.h"
#include "Parallel.h"
#include "PipeTileLines.h"
#include "PipeTiles.h"
#include "PipeVisitor.h"
#include "RowStream.h"

#include <globe/CXViewer.h>
#include <lofting/Loft.h>

#include <earth/MapNode.h>

#include <osg/LOD>
#include <osg/MatrixTransform>
#include <osg/PagedLOD>
#include <osg/PositionAttitudeTransform>
#include <osg/Shape>
#include <osg/ShapeDrawable>
#include <osgDB/ReadFile>

#include <osgUtil/IntersectionVisitor>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

using namespace pipetest;

namespace {

std::vector<std::string> messages;

struct Capture
{
    Capture()
    {
        messages.clear();
        ductnet::forgetPipeErrors();
        ductnet::setPipeReporter([](const std::string& t) { messages.push_back(t); });
    }
    ~Capture() { ductnet::setPipeReporter(nullptr); }
};

// Every MatrixTransform below a node, by name.
struct Transforms : osg::NodeVisitor
{
    Transforms() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
    void apply(osg::MatrixTransform& mt) override
    {
        found.push_back(&mt);
        traverse(mt);
    }
    std::vector<osg::ref_ptr<osg::MatrixTransform>> found;
};

// The names a scene gives its parts: every transform's, and the GIDs
// that merged geometries give their segments.
std::multiset<std::string> names(osg::Node* node)
{
    struct Names : osg::NodeVisitor
    {
        Names() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
        void apply(osg::MatrixTransform& mt) override
        {
            out.insert(mt.getName());
            traverse(mt);
        }
        void apply(osg::Geode& geode) override
        {
            for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
                if (ductnet::PipeTileLines::of(geode.getDrawable(i)))
                    for (const std::string& gid : geode.getDrawable(i)->getUserDataContainer()->getDescriptions())
                        out.insert(gid);
        }
        std::multiset<std::string> out;
    } walk;
    node->accept(walk);
    return walk.out;
}

// A segment as a tile draws it: its name, its frame (createSegment's, in the
// tile's planar frame), the LOD it is shown under, and its vertices and
// normals in the frame of the tile's lines. Read from the merged geometries
// (vertices relative to their cell's position; the name the geometry's
// description of the segment, the frame its record's) or, for nodes of one
// segment, from the transform's own geometry.
struct Drawn
{
    std::string name;
    osg::Matrixd frame;
    const CPPipeLine* record = nullptr; // the tile's record of a merged segment
    const osg::Geometry* geometry = nullptr; // the merged geometry that draws it
    const osg::LOD* lod = nullptr;
    std::vector<osg::Vec3d> vertices, normals;
};

// A normal as stored: float, or packed in signed bytes (a placed tile's
// merged geometries).
osg::Vec3d normalAt(const osg::Array* normals, unsigned k)
{
    if (auto* f = dynamic_cast<const osg::Vec3Array*>(normals))
        return osg::Vec3d((*f)[k]);
    const osg::Vec3b& b = (*static_cast<const osg::Vec3bArray*>(normals))[k];
    return osg::Vec3d(b.x(), b.y(), b.z()) / 127.0;
}

std::vector<Drawn> drawnSegments(osg::Node* node)
{
    struct Walk : osg::NodeVisitor
    {
        Walk() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
        void apply(osg::PositionAttitudeTransform& cell) override
        {
            const osg::Vec3d at = cell.getPosition();
            for (unsigned c = 0; c < cell.getNumChildren(); ++c)
                for (unsigned d = 0; cell.getChild(c)->asGeode() && d < cell.getChild(c)->asGeode()->getNumDrawables();
                     ++d) {
                    osg::Geometry* g = cell.getChild(c)->asGeode()->getDrawable(d)->asGeometry();
                    const ductnet::PipeTileLines* lines = ductnet::PipeTileLines::of(g);
                    if (!lines)
                        continue;
                    auto* v = static_cast<const osg::Vec3Array*>(g->getVertexArray());
                    const osg::Array* n = g->getNormalArray();
                    const auto& gids = g->getUserDataContainer()->getDescriptions();
                    EXPECT_EQ(gids.size(), lines->records.size());
                    auto* kind = dynamic_cast<DBPipe*>(const_cast<osg::Referenced*>(lines->kind.get()));
                    for (size_t i = 0; i < lines->records.size() && i < gids.size(); ++i) {
                        Drawn drawn;
                        drawn.name = gids[i];
                        drawn.record = lines->records[i];
                        double len = 0;
                        EXPECT_TRUE(kind && kind->segmentFrame(*drawn.record, drawn.frame, len)) << drawn.name;
                        drawn.geometry = g;
                        drawn.lod = dynamic_cast<const osg::LOD*>(cell.getParent(0));
                        for (unsigned k = lines->first[i]; k < lines->first[i + 1]; ++k) {
                            EXPECT_EQ(lines->segmentOf(k), i);
                            drawn.vertices.push_back(osg::Vec3d((*v)[k]) + at);
                            drawn.normals.push_back(normalAt(n, k));
                        }
                        found.push_back(drawn);
                    }
                }
        }
        void apply(osg::MatrixTransform& mt) override
        {
            osg::Geode* geode = mt.getNumChildren() ? mt.getChild(0)->asGeode() : nullptr;
            osg::Geometry* g = geode && geode->getNumDrawables() ? geode->getDrawable(0)->asGeometry() : nullptr;
            if (!g || !g->getVertexArray()) {
                traverse(mt);
                return;
            }
            Drawn drawn;
            drawn.name = mt.getName();
            drawn.frame = mt.getMatrix();
            drawn.lod = dynamic_cast<const osg::LOD*>(mt.getParent(0));
            const osg::Matrixd m = mt.getMatrix();
            auto* v = static_cast<const osg::Vec3Array*>(g->getVertexArray());
            auto* n = static_cast<const osg::Vec3Array*>(g->getNormalArray());
            // The loft's strips (or the box's quads) in the order they draw.
            for (unsigned p = 0; p < g->getNumPrimitiveSets(); ++p)
                for (unsigned k = 0; k < g->getPrimitiveSet(p)->getNumIndices(); ++k) {
                    const unsigned i = g->getPrimitiveSet(p)->index(k);
                    drawn.vertices.push_back(osg::Vec3d((*v)[i]) * m);
                    osg::Vec3d normal = osg::Matrixd::transform3x3(osg::Vec3d((*n)[i]), m);
                    normal.normalize();
                    drawn.normals.push_back(normal);
                }
            found.push_back(drawn);
        }
        std::vector<Drawn> found;
    } walk;
    node->accept(walk);
    return walk.found;
}

// How far a stored vertex may be from its place: floats relative to their
// cell's centre, within 1.5 km of it.
constexpr double kStored = 1e-4;

std::multiset<std::string> joinGids(const char* code)
{
    std::multiset<std::string> out;
    const QString text = sh(QString("sqlite3 '%1' \"%2\"").arg(fixture().db, QString(kJoin).arg(code)));
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        out.insert(line.toStdString());
    return out;
}

osg::ref_ptr<osgDB::Options> graphOptions(const char* srs = "EPSG:32649", const char* extent = kExtent)
{
    osg::ref_ptr<osgDB::Options> o = new osgDB::Options;
    o->setPluginStringData("srs", srs);
    o->setPluginStringData("extent", extent);
    return o;
}

// The lines a shell command prints for `input` on its standard input
// (written to a file of the fixture's folder first).
QStringList fedTo(const QString& command, const QString& input)
{
    QFile in(fixture().dir + "/input.txt");
    EXPECT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
    in.write(input.toUtf8());
    in.close();
    return sh(QString("%1 < '%2'").arg(command, in.fileName())).split('\n');
}

earth::GeoExtent leafExtent(int x, int y)
{
    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    // Rows of a tile key count from the north.
    return earth::GeoExtent(utm.get(), X0 + 1000 * x, Y0 + SIZE - 1000 * (y + 1), X0 + 1000 * (x + 1), Y0 + SIZE - 1000 * y);
}

} // namespace

TEST(PipeDatabase, ConfigurationAndDatabaseErrorsAreToldOnce)
{
    const Fixture& f = fixture();
    const QString bad = suitetest::freshDir("badconfig");
    struct Case
    {
        const char* name;
        QString xml; // empty: no pipe.xml at all
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no pipe.xml", QString(), ductnet::kConfigMissing},
        {"not XML", "<pipeline><conn>", ductnet::kConfigMissing},
        {"another root", QString("<other><conn><str>%1</str></conn></other>").arg(f.db), "Cannot open database"},
        {"missing database", "<pipeline><conn><str>/nowhere/pipes.sqlite</str></conn></pipeline>",
         "Cannot open database"},
        {"not a database", QString("<pipeline><conn><str>%1</str></conn></pipeline>").arg(f.script),
         "Cannot open database"},
    };
    for (const Case& c : cases) {
        QFile::remove(bad + "/pipe.xml");
        if (!c.xml.isEmpty())
            writePipeXml(bad, c.xml);
        QDir::setCurrent(bad);
        Capture capture;
        // Three kinds, each asked for its records by many tiles.
        for (const char* key : {"water", "wushui", "power"}) {
            osg::ref_ptr<DBPipe> pipe = kind(key);
            for (int i = 0; i < 5; ++i)
                EXPECT_TRUE(pipe->getLines().empty()) << c.name;
            EXPECT_TRUE(pipe->loadFailed()) << c.name;
        }
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << c.name << ": " << messages[0];
        EXPECT_FALSE(QFile::exists("/nowhere/pipes.sqlite"));
    }
    QDir::setCurrent(f.dir);
}

TEST(PipeRecords, TheJoinGivesTheRecords)
{
    fixture();
    Capture capture;
    osg::ref_ptr<DBPipe> water = kind("water");
    std::multiset<std::string> gids;
    for (const CPPipeLine& r : water->getLines())
        gids.insert(r.m_gid);
    EXPECT_EQ(gids, joinGids("JS"));
    EXPECT_EQ(gids.count("DUPLICATE"), 2u);
    EXPECT_EQ(gids.count("ORPHAN"), 0u);
    ASSERT_EQ(gids.size(), 192u + 4u);
    const CPPipeLine& first = water->getLines().front();
    EXPECT_EQ(first.m_title, "给水管线");
    EXPECT_EQ(first.m_color, 255 * 65536);
    EXPECT_EQ(first.m_sectionSize, "300");
    EXPECT_EQ(first.m_attributes.at("管径").toString(), "DN");
    EXPECT_DOUBLE_EQ(first.m_startDepth, 1.5);

    // A table without the columns of the join: refused and told once, not
    // asked again; a kind without tables at all is only absent.
    osg::ref_ptr<DBPipe> rain = kind("yushui");
    EXPECT_TRUE(rain->getLines().empty());
    EXPECT_TRUE(rain->getLines().empty());
    EXPECT_TRUE(rain->loadFailed());
    osg::ref_ptr<DBPipe> gas = kind("tianranqi");
    EXPECT_TRUE(gas->getLines().empty());
    EXPECT_TRUE(gas->loadFailed());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("管线表无法读取：ZNWK_YSLine：", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("X坐标"), std::string::npos) << messages[0]; // the missing column

    PipeStVisitor starts("D1");
    water->accept(starts);
    EXPECT_EQ(starts.m_records.size(), 2u);
    PipeEdVisitor ends("D2");
    water->accept(ends);
    EXPECT_EQ(ends.m_records.size(), 2u);

    CPPipeLine r;
    r.setValue("起点埋深", QVariant("abc"));
    r.setValue("终点横坐标", QVariant(3.0));
    r.setValue("终点纵坐标", QVariant(4.0));
    r.setValue("GID", QVariant("a"));
    r.setValue("GID", QVariant("b"));
    EXPECT_EQ(r.m_startDepth, 0.0);
    EXPECT_EQ(r.m_gid, "b");
    EXPECT_EQ(r.m_attributes.at("GID").toString(), "a");
    EXPECT_DOUBLE_EQ(r.getLength(), 5.0);
}

// The copies of a record (a tile's, one per segment) share its columns;
// a copy that stores a column gets a map of its own, the others keep theirs.
TEST(PipeRecords, CopiesShareTheColumnsUntilOneStoresOne)
{
    CPPipeLine a;
    a.setValue("GID", "a");
    a.setValue("管径", "DN");
    const CPPipeLine b(a);
    CPPipeLine c(a, nullptr);
    EXPECT_EQ(&b.m_attributes.at("管径"), &a.m_attributes.at("管径"));
    c.setValue("材质", "PE");
    c.setValue("GID", "c"); // the first value of a name stays
    EXPECT_EQ(c.m_attributes.size(), 3u);
    EXPECT_EQ(c.m_attributes.at("GID").toString(), "a");
    EXPECT_EQ(c.m_gid, "c");
    EXPECT_EQ(a.m_attributes.size(), 2u);
    EXPECT_EQ(b.m_attributes.count("材质"), 0u);
    EXPECT_EQ(b.m_attributes.at("管径").toString(), "DN");
    EXPECT_NE(&c.m_attributes.at("管径"), &a.m_attributes.at("管径"));
}

// Rows of one table share their column names; rows whose columns differ
// (fewer, more, another order, a name twice) still read their own.
TEST(PipeRecords, RowsWithOtherColumnsReadTheirOwn)
{
    const std::vector<std::vector<std::pair<const char*, const char*>>> rows = {
        {{"GID", "1"}, {"材质", "PE"}, {"断面尺寸", "300"}},
        {{"GID", "2"}, {"材质", "PVC"}, {"断面尺寸", "400"}},
        {{"GID", "3"}, {"断面尺寸", "500"}},
        {{"GID", "4"}, {"材质", "铸铁"}, {"断面尺寸", "600"}, {"备注", "new"}},
        {{"断面尺寸", "700"}, {"GID", "5"}, {"GID", "again"}},
        {{"GID", "6"}, {"材质", "钢"}, {"断面尺寸", "800"}},
    };
    std::vector<CPPipeLine> read(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        for (const auto& column : rows[i])
            read[i].setValue(column.first, QString::fromUtf8(column.second));
    for (size_t i = 0; i < rows.size(); ++i) {
        std::map<std::string, std::string> want;
        for (const auto& column : rows[i])
            want.emplace(column.first, column.second);
        EXPECT_EQ(read[i].m_attributes.size(), want.size()) << i;
        for (const auto& w : want)
            EXPECT_EQ(read[i].m_attributes.at(w.first).toString().toStdString(), w.second) << i << " " << w.first;
        for (const char* other : {"GID", "材质", "断面尺寸", "备注"})
            if (!want.count(other)) {
                EXPECT_EQ(read[i].m_attributes.count(other), 0u) << i << " " << other;
                EXPECT_THROW(read[i].m_attributes.at(other), std::out_of_range) << i << " " << other;
            }
    }
}

// A text a column repeats is held once, whatever other texts come between;
// a NULL stays NULL and an empty text empty, each value as the query gave it.
TEST(PipeRecords, RepeatedTextsAreHeldOnce)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "repeated_texts");
    db.setDatabaseName(":memory:");
    ASSERT_TRUE(db.open());
    {
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("SELECT column1 AS GID, column2 AS 材质 FROM (VALUES ('a', 'PE'), ('b', 'PVC'), "
                               "('c', NULL), ('d', ''), ('e', 'PE'), ('f', ''), ('g', 1.5), ('h', 'PVC'))"));
        ductnet::ColumnPlan<CPPipeLine> plan(query.record());
        std::vector<CPPipeLine> rows;
        while (query.next()) {
            rows.emplace_back();
            plan.read(query, rows.back(), rows.back().m_attributes);
        }
        ASSERT_EQ(rows.size(), 8u);
        auto text = [&](size_t i) { return rows[i].m_attributes.at("材质"); };
        EXPECT_EQ(text(0).toString(), "PE");
        EXPECT_TRUE(text(2).isNull());
        EXPECT_FALSE(text(3).isNull());
        EXPECT_EQ(text(3).toString(), "");
        EXPECT_EQ(text(6).type(), QVariant::Double);
        EXPECT_EQ(text(7).toString(), "PVC");
        // the same characters, not a copy
        EXPECT_EQ(text(4).toString().constData(), text(0).toString().constData());
        EXPECT_EQ(text(7).toString().constData(), text(1).toString().constData());
        EXPECT_NE(rows[0].m_attributes.at("GID").toString(), rows[4].m_attributes.at("GID").toString());
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("repeated_texts");
}

// A large net's rows are stepped on one thread and made records on another:
// every value arrives, in order, as Qt's driver gives it (integers, reals,
// texts empty or not, NULL, blobs empty or not), through SQLite's own
// statement or, for a query with bound values, through Qt's; a failing row
// stops the reading and its exception comes out.
TEST(PipeRecords, RowsReadOnTwoThreadsAreTheQuerysOwn)
{
    const Fixture& f = fixture();
    QFile::remove(f.dir + "/rows.sqlite");
    // 2,000 rows, several batches
    ASSERT_EQ(sh(QString("cd '%1' && sqlite3 rows.sqlite \"CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n); "
                         "WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < 2000) "
                         "INSERT INTO t SELECT x, x / 7.0, CASE x % 4 WHEN 0 THEN '' WHEN 1 THEN '管线' || x "
                         "WHEN 2 THEN NULL ELSE 'pipe' END, CASE x % 3 WHEN 0 THEN X'' WHEN 1 THEN X'00ff10' "
                         "ELSE NULL END, CASE x % 2 WHEN 0 THEN 5 ELSE 'x' END FROM k;\" && echo ok")
                     .arg(f.dir))
                  .trimmed(),
              "ok");
    {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "rows");
        c.setDatabaseName(f.dir + "/rows.sqlite");
        ASSERT_TRUE(c.open());
        auto run = [&](QSqlQuery& q, const char* sql) {
            q.setForwardOnly(true);
            ASSERT_TRUE(q.prepare(sql));
            if (QString(sql).contains('?'))
                q.addBindValue(0);
            ASSERT_TRUE(q.exec());
        };
        for (const char* sql : {"SELECT * FROM t", "SELECT * FROM t WHERE i > ?"}) {
            std::vector<QVariant> expected, streamed;
            QSqlQuery plain(c), twice(c);
            run(plain, sql);
            while (plain.next())
                for (int i = 0; i < 5; ++i)
                    expected.push_back(plain.value(i));
            run(twice, sql);
            ductnet::streamRows(twice, 5, [&](const ductnet::RowValues& row) {
                for (int i = 0; i < 5; ++i)
                    streamed.push_back(row.value(i));
            });
            ASSERT_EQ(expected.size(), 2000u * 5) << sql;
            ASSERT_EQ(streamed.size(), expected.size()) << sql;
            for (size_t k = 0; k < expected.size(); ++k) {
                EXPECT_EQ(streamed[k].type(), expected[k].type()) << sql << " " << k;
                EXPECT_EQ(streamed[k].isNull(), expected[k].isNull()) << sql << " " << k;
                EXPECT_EQ(streamed[k], expected[k]) << sql << " " << k;
            }
        }
        QSqlQuery failing(c);
        run(failing, "SELECT * FROM t");
        size_t built = 0;
        EXPECT_THROW(ductnet::streamRows(failing, 5,
                                         [&](const ductnet::RowValues&) {
                                             if (++built == 700)
                                                 throw std::runtime_error("row 700");
                                         }),
                     std::runtime_error);
        EXPECT_EQ(built, 700u);
    }
    QSqlDatabase::removeDatabase("rows");
}

TEST(PipeRecords, PoolGrowsByBlocks)
{
    const size_t before = CXCacheObj<CPPipeLine>::blocks();
    std::vector<osg::ref_ptr<CPPipeLine>> held;
    for (int i = 0; i < 2 * 124 + 1; ++i)
        held.push_back(new CPPipeLine);
    EXPECT_GE(CXCacheObj<CPPipeLine>::blocks(), before + 2);
    EXPECT_THROW(CXCacheObj<CPPipeLine>::operator new(8), std::runtime_error);
}

// Axis ends against gdallocationinfo minus the depth; sections 300 and
// 400X200; the vertical, the zero-length and "abc" rows.
TEST(PipeGeometry, SegmentsLieAtGroundMinusDepth)
{
    const Fixture& f = fixture();
    osg::ref_ptr<osg::Group> tiles = new osg::Group;
    std::map<std::string, CPPipeLine> records;
    std::set<const CPPipeLine*> own; // the kinds' records themselves
    for (const char* key : {"water", "wushui"}) {
        osg::ref_ptr<DBPipe> pipe = kind(key);
        for (const CPPipeLine& r : pipe->getLines()) {
            records[r.m_gid] = r;
            own.insert(&r);
        }
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                tiles->addChild(pipe->createNode(leafExtent(x, y)));
    }
    // A segment has no node of its own: the merged geometries draw and name
    // it. Only the one that draws nothing (a zero radius) keeps a named
    // transform, empty.
    Transforms all;
    tiles->accept(all);
    ASSERT_EQ(all.found.size(), 1u);
    EXPECT_EQ(records.at(all.found[0]->getName()).m_sectionSize, "abc");
    EXPECT_EQ(all.found[0]->getNumChildren(), 0u);

    QString coords;
    struct End
    {
        osg::Vec3d world;
        double depth;
    };
    std::vector<End> ends;
    int boxes = 0, tubes = 0;
    const std::vector<Drawn> drawn = drawnSegments(tiles);
    ASSERT_GT(drawn.size(), 250u);
    for (const Drawn& seg : drawn) {
        const CPPipeLine& r = records.at(seg.name);
        const osg::Matrixd m = seg.frame, toLocal = osg::Matrixd::inverse(m);
        EXPECT_NE(r.m_sectionSize, "abc") << "a zero radius: nothing to draw";
        // the tile names the kind's record of the segment, not a copy
        EXPECT_TRUE(own.count(seg.record)) << r.m_gid;
        EXPECT_EQ(seg.record->m_gid, r.m_gid);
        EXPECT_EQ(seg.lod->getChild(0)->asGroup()->getChild(0)->getName(), r.m_title);
        osg::BoundingBox local;
        osg::Vec3d centre;
        for (const osg::Vec3d& v : seg.vertices) {
            local.expandBy(v * toLocal);
            centre += v / double(seg.vertices.size());
        }
        // Shown whenever the viewer is within 1000 m of the segment.
        EXPECT_GE(seg.lod->getMaxRange(0), 1000.0 + (centre - osg::Vec3d(seg.lod->getBound().center())).length() - 1e-3);
        EXPECT_NEAR(local.yMin(), 0.0, kStored) << r.m_gid;
        const float len = local.yMax();
        if (r.m_sectionSize.find('X') != std::string::npos) {
            EXPECT_EQ(seg.vertices.size(), 24u);
            EXPECT_NEAR(local.xMax(), 0.1, kStored) << r.m_gid; // height 200 mm, vertical
            EXPECT_NEAR(local.xMin(), -0.1, kStored) << r.m_gid;
            EXPECT_NEAR(local.zMax(), 0.2, kStored) << r.m_gid; // width 400 mm
            EXPECT_NEAR(local.zMin(), -0.2, kStored) << r.m_gid;
            ++boxes;
        } else {
            EXPECT_EQ(seg.vertices.size(), 74u);
            for (const osg::Vec3d& v : seg.vertices) {
                const osg::Vec3d p = v * toLocal;
                EXPECT_NEAR(osg::Vec2d(p.x(), p.z()).length(), 0.15, kStored) << r.m_gid;
            }
            if (r.m_sectionSize == "300")
                ++tubes;
        }
        ends.push_back({osg::Vec3d(0, 0, 0) * m, r.m_startDepth});
        ends.push_back({osg::Vec3d(0, len, 0) * m, r.m_endDepth});
        EXPECT_NEAR(ends[ends.size() - 2].world.x(), r.m_startX, 1e-6);
        EXPECT_NEAR(ends.back().world.y(), r.m_endY, 1e-3);
    }
    EXPECT_EQ(boxes, 63);
    EXPECT_EQ(tubes, 192 + 3); // the vertical and the duplicate twice
    for (const End& e : ends)
        coords += QString::asprintf("%.3f %.3f\n", e.world.x(), e.world.y());
    const QStringList dem = fedTo(QString("gdallocationinfo -valonly -geoloc '%1'").arg(f.dem), coords);
    ASSERT_EQ(dem.size(), int(ends.size()));
    for (size_t i = 0; i < ends.size(); ++i)
        EXPECT_NEAR(ends[i].world.z(), dem[int(i)].toDouble() - ends[i].depth, 1e-3) << i;
}

// A tile's segments, drawn together, lie exactly where a node of their own
// (createLineNode) puts each: the same GIDs in the same order, the same
// vertices and normals. Those nodes' tubes of one diameter share the arrays
// that are alike for every length, each still holding exactly what a loft of
// its own path and ring builds. A highlight colours only the named segment's
// vertices, and a pick names the segment it hits.
TEST(PipeGeometry, TilesDrawWhatEachSegmentsOwnNodeDrawsAndNameTheSegments)
{
    fixture();
    osg::ref_ptr<osg::Group> tiles = new osg::Group, single = new osg::Group;
    size_t compared = 0;
    for (const char* key : {"water", "wushui"}) {
        osg::ref_ptr<DBPipe> pipe = kind(key);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y) {
                osg::ref_ptr<osg::Node> tile = pipe->createNode(leafExtent(x, y));
                tiles->addChild(tile.get());
                extentPipeVisitor inside(leafExtent(x, y));
                pipe->accept(inside);
                osg::ref_ptr<osg::Group> own = new osg::Group;
                for (const CPPipeLine& r : inside.records())
                    if (osg::Node* node = pipe->createLineNode(r))
                        own->addChild(node);
                single->addChild(own.get());
                // The same segments by name (a name twice for a record the
                // join gives twice), each in the same frame, with the same
                // vertices and normals (a box's corners in any order).
                auto drawnOf = [](osg::Node* n) {
                    std::multimap<std::string, Drawn> out;
                    for (const Drawn& d : drawnSegments(n))
                        if (!d.vertices.empty())
                            out.emplace(d.name, d);
                    return out;
                };
                const auto before = drawnOf(own.get()), after = drawnOf(tile.get());
                ASSERT_EQ(after.size(), before.size());
                for (auto w = before.begin(), n = after.begin(); w != before.end(); ++w, ++n) {
                    ASSERT_EQ(n->first, w->first);
                    EXPECT_EQ(n->second.frame, w->second.frame) << n->first;
                    std::vector<std::pair<osg::Vec3d, osg::Vec3d>> a, b;
                    for (size_t k = 0; k < w->second.vertices.size(); ++k)
                        a.emplace_back(w->second.vertices[k], w->second.normals[k]);
                    for (size_t k = 0; k < n->second.vertices.size(); ++k)
                        b.emplace_back(n->second.vertices[k], n->second.normals[k]);
                    if (b.size() == 24) { // box: every corner of one where the other has it
                        auto near = [](const auto& p, const auto& q) {
                            return (p.first - q.first).length() < kStored && (p.second - q.second).length() < 1e-5;
                        };
                        for (const auto& p : a)
                            EXPECT_TRUE(std::any_of(b.begin(), b.end(), [&](const auto& q) { return near(p, q); }))
                                << n->first;
                        for (const auto& q : b)
                            EXPECT_TRUE(std::any_of(a.begin(), a.end(), [&](const auto& p) { return near(p, q); }))
                                << n->first;
                        ++compared;
                        continue;
                    }
                    ASSERT_EQ(b.size(), a.size()) << n->first;
                    for (size_t k = 0; k < a.size(); ++k) {
                        EXPECT_LT((a[k].first - b[k].first).length(), kStored) << n->first << " " << k;
                        EXPECT_LT((a[k].second - b[k].second).length(), 1e-5) << n->first << " " << k;
                    }
                    ++compared;
                }
            }
    }
    EXPECT_GT(compared, 250u);
    Transforms all;
    single->accept(all);
    auto loftOf = [](osg::MatrixTransform* mt) {
        return dynamic_cast<osgModeling::Loft*>(mt->getChild(0)->asGeode()->getDrawable(0));
    };
    auto same = [](const osg::Array* a, const osg::Array* b) {
        return a && b && a->getType() == b->getType() && a->getNumElements() == b->getNumElements() &&
               a->getBinding() == b->getBinding() &&
               std::equal(static_cast<const char*>(a->getDataPointer()),
                          static_cast<const char*>(a->getDataPointer()) + a->getTotalDataSize(),
                          static_cast<const char*>(b->getDataPointer()));
    };
    std::set<const osg::Array*> normals;
    int tubes = 0;
    for (osg::MatrixTransform* mt : all.found) {
        osgModeling::Loft* loft = loftOf(mt);
        if (!loft)
            continue;
        ++tubes;
        // The loft as it is built alone: this path and a ring of its radius.
        osg::ref_ptr<osg::Vec3Array> ring = new osg::Vec3Array;
        for (const osg::Vec3& p : *loft->getShape(0)->getPath())
            ring->push_back(p);
        osg::ref_ptr<osgModeling::Curve> shape = new osgModeling::Curve;
        shape->setPath(ring.get());
        osg::ref_ptr<osgModeling::Loft> alone = new osgModeling::Loft;
        alone->setProfile(loft->getProfile());
        alone->addShape(shape.get());
        alone->update(false);
        EXPECT_TRUE(same(loft->getVertexArray(), alone->getVertexArray())) << mt->getName();
        EXPECT_TRUE(same(loft->getNormalArray(), alone->getNormalArray())) << mt->getName();
        EXPECT_TRUE(same(loft->getTexCoordArray(0), alone->getTexCoordArray(0))) << mt->getName();
        ASSERT_EQ(loft->getNumPrimitiveSets(), alone->getNumPrimitiveSets()) << mt->getName();
        for (unsigned i = 0; i < loft->getNumPrimitiveSets(); ++i) {
            const osg::PrimitiveSet *a = loft->getPrimitiveSet(i), *b = alone->getPrimitiveSet(i);
            ASSERT_EQ(a->getMode(), b->getMode());
            ASSERT_EQ(a->getNumIndices(), b->getNumIndices());
            for (unsigned k = 0; k < a->getNumIndices(); ++k)
                ASSERT_EQ(a->index(k), b->index(k)) << mt->getName();
        }
        normals.insert(loft->getNormalArray());
    }
    EXPECT_GT(tubes, 190);
    // A diameter that reads as no number is a look of its own: no tube, as
    // its loft alone gives none, whatever was built before.
    osg::ref_ptr<DBPipe> water = kind("water");
    for (const char* size : {"300", "nan", "inf", "300"}) {
        CPPipeLine r;
        r.m_gid = size;
        r.m_startX = 500100;
        r.m_startY = 3300100;
        r.m_endX = 500110;
        r.m_endY = 3300100;
        r.m_sectionSize = size;
        osg::Matrixd m;
        osg::ref_ptr<osg::Node> node = water->createSegment(r, m);
        ASSERT_TRUE(node.valid()) << size;
        auto* loft = dynamic_cast<osgModeling::Loft*>(node->asGeode()->getDrawable(0));
        ASSERT_TRUE(loft) << size;
        EXPECT_EQ(loft->getVertexArray()->getNumElements(), std::string(size) == "300" ? 74u : 0u) << size;
    }
    EXPECT_LT(normals.size(), size_t(tubes) / 10); // shared, not one per tube

    // A highlight: the named segment's vertices turn cyan, its neighbours
    // in the geometry and every other geometry keep their colour.
    std::vector<Drawn> drawn = drawnSegments(tiles.get());
    ASSERT_GT(drawn.size(), 250u);
    auto geometryOf = [](const Drawn& d) { return d.geometry; };
    const Drawn* named = nullptr;
    for (const Drawn& d : drawn) // one that shares its geometry
        if (d.name != "DUPLICATE" && ductnet::PipeTileLines::of(geometryOf(d))->records.size() > 3) {
            named = &d;
            break;
        }
    ASSERT_TRUE(named);
    const std::string name = named->name;
    const osg::Geometry* target = geometryOf(*named);
    const osg::Vec4d kindColour = (*static_cast<const osg::Vec4dArray*>(target->getColorArray()))[0];
    std::set<const osg::Geometry*> others;
    for (const Drawn& d : drawn)
        if (geometryOf(d) != target)
            others.insert(geometryOf(d));
    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    control.m_pipeRoot = tiles;
    CXHighLightHandler highlight;
    highlight.OnMessage("HighLight:" + name);
    control.m_pipeRoot = nullptr;
    const auto* colours = static_cast<const osg::Vec4dArray*>(target->getColorArray());
    ASSERT_EQ(colours->getBinding(), osg::Array::BIND_PER_VERTEX);
    const ductnet::PipeTileLines* lines = ductnet::PipeTileLines::of(target);
    int cyan = 0;
    for (size_t i = 0; i < lines->records.size(); ++i)
        for (unsigned k = lines->first[i]; k < lines->first[i + 1]; ++k) {
            const bool mine = lines->records[i]->m_gid == name;
            EXPECT_EQ((*colours)[k], mine ? osg::Vec4d(0, 1, 1, 1) : kindColour) << lines->records[i]->m_gid;
            cyan += mine;
        }
    EXPECT_EQ(cyan, int(named->vertices.size()));
    EXPECT_NE(kindColour, osg::Vec4d(0, 1, 1, 1));
    for (const osg::Geometry* g : others)
        EXPECT_EQ(g->getColorArray()->getBinding(), osg::Array::BIND_OVERALL);

    // A pick straight down onto a segment's middle names that segment.
    int picked = 0;
    for (const Drawn& d : drawn) {
        if (picked == 20 || d.name == "DUPLICATE")
            continue;
        osg::Vec3d centre;
        for (const osg::Vec3d& v : d.vertices)
            centre += v / double(d.vertices.size());
        osg::ref_ptr<osgUtil::LineSegmentIntersector> ray =
            new osgUtil::LineSegmentIntersector(centre + osg::Vec3d(0, 0, 5), centre - osg::Vec3d(0, 0, 5));
        osgUtil::IntersectionVisitor visit(ray.get());
        tiles->accept(visit);
        ASSERT_TRUE(ray->containsIntersections()) << d.name;
        const CPPipeLine* hit = ductnet::segmentAt(ray->getFirstIntersection());
        ASSERT_TRUE(hit) << d.name;
        EXPECT_EQ(hit->m_gid, d.name);
        EXPECT_EQ(hit, d.record);
        ++picked;
    }
    EXPECT_EQ(picked, 20);
}

TEST(PipeGeometry, TileRootHoldsPointsThenLines)
{
    fixture();
    osg::ref_ptr<DBPipe> water = kind("water");
    osg::ref_ptr<osg::Group> empty = dynamic_cast<osg::Group*>(water->createNode(earth::GeoExtent(
        earth::SpatialReference::create("EPSG:32649"), 0, 0, 10, 10)).get());
    ASSERT_TRUE(empty.valid());
    ASSERT_EQ(empty->getNumChildren(), 2u);
    EXPECT_EQ(empty->getChild(0)->asGroup()->getNumChildren(), 2u);
    EXPECT_EQ(empty->getChild(1)->asGroup()->getChild(0)->asGroup()->getNumChildren(), 0u);
    EXPECT_EQ(water->getTileLineGroups().size(), 1u);
    // The lighting state set is shared, not copied.
    EXPECT_EQ(empty->getChild(1)->asGroup()->getChild(0)->getStateSet(), CXColorVisitor::sharedStateSet());
}

// A tile names its segments by the kind's own records, so it keeps the kind
// alive as long as it is, and no longer.
TEST(PipeGeometry, TilesKeepTheirKindAndItsRecords)
{
    fixture();
    osg::ref_ptr<DBPipe> water = kind("water");
    osg::ref_ptr<osg::Group> tiles = new osg::Group;
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            tiles->addChild(water->createNode(leafExtent(x, y)));
    osg::observer_ptr<DBPipe> watch(water.get());
    water = nullptr;
    ASSERT_TRUE(watch.valid());
    const std::vector<Drawn> drawn = drawnSegments(tiles.get());
    ASSERT_GT(drawn.size(), 100u);
    for (const Drawn& d : drawn)
        EXPECT_EQ(d.record->m_gid, d.name);
    tiles = nullptr;
    EXPECT_FALSE(watch.valid());
}

TEST(PipeTiles, NamesAndRefusals)
{
    fixture();
    osg::ref_ptr<osg::Node> graphNode = osgDB::readRefNodeFile("any.PIPE_QMV", graphOptions().get());
    auto* graph = dynamic_cast<CQMVPipeGraph*>(graphNode.get());
    ASSERT_TRUE(graph);
    const std::string uid = std::to_string(graph->uid());
    auto* root = dynamic_cast<osg::PagedLOD*>(graph->getChild(0));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getFileName(0), uid + ".0_0_0.pipe_pseudo_qmv");

    osg::ref_ptr<osg::Group> four = osgDB::readRefNodeFile(uid + ".2_3_1.pipe_pseudo_qmv")->asGroup();
    ASSERT_TRUE(four.valid());
    std::vector<std::string> got;
    for (unsigned i = 0; i < four->getNumChildren(); ++i)
        got.push_back(dynamic_cast<osg::PagedLOD*>(four->getChild(i))->getFileName(0));
    const std::vector<std::string> expected = {uid + ".3_6_2.pipe_pseudo_qmv", uid + ".3_6_3.pipe_pseudo_qmv",
                                               uid + ".3_7_2.pipe_pseudo_qmv", uid + ".3_7_3.pipe_pseudo_qmv"};
    EXPECT_EQ(got, expected);

    QMVPipePseudoLoader loader;
    struct Case
    {
        std::string name;
        osgDB::ReaderWriter::ReadResult::ReadStatus status;
    };
    const std::vector<Case> cases = {
        {uid + ".4_0_0.pipe_pseudo_qmv", osgDB::ReaderWriter::ReadResult::FILE_LOADED},
        {"1.-2_3_0.pipe_pseudo_qmv", osgDB::ReaderWriter::ReadResult::ERROR_IN_READING_FILE},
        {uid + ".1_2_0.pipe_pseudo_qmv", osgDB::ReaderWriter::ReadResult::ERROR_IN_READING_FILE},
        {uid + ".3_0_8.pipe_pseudo_qmv", osgDB::ReaderWriter::ReadResult::ERROR_IN_READING_FILE},
        {"dir/" + uid + ".0_0_0.pipe_pseudo_qmv", osgDB::ReaderWriter::ReadResult::ERROR_IN_READING_FILE},
        {uid + ".a_0_0.pipe_pseudo_qmv", osgDB::ReaderWriter::ReadResult::ERROR_IN_READING_FILE},
        {"99999.0_0_0.pipe_pseudo_qmv", osgDB::ReaderWriter::ReadResult::ERROR_IN_READING_FILE},
        {uid + ".0_0_0.pipe_pseudo_qmv.x", osgDB::ReaderWriter::ReadResult::FILE_NOT_HANDLED},
    };
    for (const Case& c : cases) {
        auto result = loader.readNode(c.name, nullptr);
        EXPECT_EQ(result.status(), c.status) << c.name;
        if (c.status == osgDB::ReaderWriter::ReadResult::FILE_LOADED)
            EXPECT_FALSE(result.getNode()) << c.name;
    }

    // Options without a usable system or extent are read errors.
    ReaderWriterPipe reader;
    for (auto [srs, extent] : std::vector<std::pair<const char*, const char*>>{
             {"", kExtent}, {"EPSG:不是", kExtent}, {"EPSG:32649", "1 2 3"}, {"EPSG:32649", "5 5 1 1"},
             {"EPSG:32649", "a b c d"}})
        EXPECT_EQ(reader.readNode("x.pipe_qmv", graphOptions(srs, extent).get()).status(),
                  osgDB::ReaderWriter::ReadResult::ERROR_IN_READING_FILE)
            << srs << " / " << extent;
    EXPECT_EQ(reader.readNode("x.pipe_qmv", nullptr).status(), osgDB::ReaderWriter::ReadResult::ERROR_IN_READING_FILE);

    // A graph that is gone takes its tiles with it.
    const std::string gone = uid + ".0_0_0.pipe_pseudo_qmv";
    graphNode = nullptr;
    EXPECT_EQ(loader.readNode(gone, nullptr).status(), osgDB::ReaderWriter::ReadResult::ERROR_IN_READING_FILE);
}

TEST(PipeTiles, BoundsMatchCs2cs)
{
    fixture();
    osg::ref_ptr<osg::Node> graphNode = osgDB::readRefNodeFile("net.pipe_qmv", graphOptions().get());
    auto* graph = dynamic_cast<CQMVPipeGraph*>(graphNode.get());
    ASSERT_TRUE(graph);
    auto* root = dynamic_cast<osg::PagedLOD*>(graph->getChild(0));
    EXPECT_NEAR(root->getRadius(), 11313.7, 0.05);
    EXPECT_NEAR(root->getMaxRange(0), 11313.7, 0.05);

    // Leaves (3, 6..7, 2..3) from one level-2 tile; their centres against cs2cs.
    const std::string uid = std::to_string(graph->uid());
    osg::ref_ptr<osg::Group> four = osgDB::readRefNodeFile(uid + ".2_3_1.pipe_pseudo_qmv")->asGroup();
    std::vector<osg::PagedLOD*> tiles = {root};
    QString in = QString::asprintf("%.3f %.3f 0\n", X0 + 4000, Y0 + 4000);
    const int keys[4][2] = {{6, 2}, {6, 3}, {7, 2}, {7, 3}};
    for (int i = 0; i < 4; ++i) {
        tiles.push_back(dynamic_cast<osg::PagedLOD*>(four->getChild(unsigned(i))));
        EXPECT_NEAR(tiles.back()->getRadius(), 1414.2, 0.05);
        in += QString::asprintf("%.3f %.3f 0\n", X0 + 1000 * keys[i][0] + 500, Y0 + SIZE - 1000 * keys[i][1] - 500);
    }
    const QStringList out =
        sh(QString("printf '%1' | cs2cs -f %.4f EPSG:32649 EPSG:4978").arg(in))
            .split('\n');
    ASSERT_EQ(out.size(), 5) << in.toStdString() << out.join('|').toStdString();
    for (int i = 0; i < 5; ++i) {
        const QStringList xyz = out[i].simplified().split(' ');
        ASSERT_GE(xyz.size(), 3);
        // The centre is kept in single precision by the PagedLOD: the double
        // bound is what is compared to the millimetre.
        osg::Vec3d centre;
        double radius = 0;
        const earth::GeoExtent extent = i == 0 ? graph->rootExtent() : leafExtent(keys[i - 1][0], keys[i - 1][1]);
        graph->tileBound(extent, centre, radius);
        EXPECT_NEAR(centre.x(), xyz[0].toDouble(), 1e-3) << i;
        EXPECT_NEAR(centre.y(), xyz[1].toDouble(), 1e-3) << i;
        EXPECT_NEAR(centre.z(), xyz[2].toDouble(), 1e-3) << i;
        EXPECT_NEAR(tiles[size_t(i)]->getCenter().x(), xyz[0].toDouble(), 1.0) << i;
    }
}

// A leaf's pipes are planar; the leaf's transform takes them into the
// geocentric scene: points at the centre and the corners against cs2cs
// (within 5 cm near the graph's base height: the map is affine, the earth
// curves away from it).
TEST(PipeTiles, LeafTransformPlacesPlanarPointsOnTheGlobe)
{
    osg::ref_ptr<osgDB::Options> options = graphOptions();
    options->setPluginStringData("baseZ", "1500");
    osg::ref_ptr<osg::Node> graphNode = osgDB::readRefNodeFile("leaf.pipe_qmv", options.get());
    auto* graph = dynamic_cast<CQMVPipeGraph*>(graphNode.get());
    ASSERT_TRUE(graph);
    const std::string name = CQMVPipeGraph::tileName(graph->uid(), 3, 2, 5);
    osg::ref_ptr<osg::Node> leaf = osgDB::readRefNodeFile(name);
    auto* mt = dynamic_cast<osg::MatrixTransform*>(leaf.get());
    ASSERT_TRUE(mt) << name;
    const earth::GeoExtent e = leafExtent(2, 5);
    const double cx = (e.xMin() + e.xMax()) / 2, cy = (e.yMin() + e.yMax()) / 2;
    const osg::Vec3d points[] = {{cx, cy, 0}, {cx, cy, 1520}, {e.xMin(), e.yMin(), 1400}, {e.xMax(), e.yMax(), 1500}};
    QString in;
    for (const osg::Vec3d& p : points)
        in += QString::asprintf("%.3f %.3f %.3f\n", p.x(), p.y(), p.z());
    const QStringList out = sh(QString("printf '%1' | cs2cs -f %.4f EPSG:32649 EPSG:4978").arg(in)).split('\n');
    ASSERT_EQ(out.size(), 4) << out.join('|').toStdString();
    for (int i = 0; i < 4; ++i) {
        const QStringList xyz = out[i].simplified().split(' ');
        ASSERT_GE(xyz.size(), 3);
        const osg::Vec3d world = points[i] * mt->getMatrix();
        EXPECT_LT((world - osg::Vec3d(xyz[0].toDouble(), xyz[1].toDouble(), xyz[2].toDouble())).length(), 0.05) << i;
    }
}

// A segment belongs to every leaf its end-point rectangle meets, edges and
// corners included: one that only touches a leaf's edge from outside is in
// it, one a centimetre short of it is not.
TEST(PipeTiles, ASegmentTouchingALeafEdgeBelongsToIt)
{
    fixture();
    const earth::GeoExtent e = leafExtent(2, 5);
    const double x = (e.xMin() + e.xMax()) / 2, y = (e.yMin() + e.yMax()) / 2;
    const struct {
        const char* gid;
        double x1, y1, x2, y2;
        bool in;
    } cases[] = {
        {"west", e.xMin() - 50, y, e.xMin(), y, true},
        {"east", e.xMax(), y, e.xMax() + 50, y, true},
        {"south", x, e.yMin() - 50, x, e.yMin(), true},
        {"north", x, e.yMax() + 50, x, e.yMax(), true},
        {"corner", e.xMin() - 50, e.yMin() - 50, e.xMin(), e.yMin(), true},
        {"across", e.xMin() - 50, y, e.xMax() + 50, y, true},
        {"short of west", e.xMin() - 50, y, e.xMin() - 0.01, y, false},
        {"short of east", e.xMax() + 0.01, y, e.xMax() + 50, y, false},
        {"short of south", x, e.yMin() - 50, x, e.yMin() - 0.01, false},
        {"short of north", x, e.yMax() + 0.01, x, e.yMax() + 50, false},
        // an end at minus infinity reaches in; records keep their order
        {"from the far west", -INFINITY, y, x, y, true},
        {"west again", e.xMin() - 50, y, e.xMin(), y, true},
    };
    osg::ref_ptr<DBPipe> pipe = kind("water");
    std::list<CPPipeLine>& lines = pipe->getLines();
    lines.clear();
    std::vector<std::string> want; // in the records' order
    for (const auto& c : cases) {
        CPPipeLine r;
        r.m_gid = c.gid;
        r.m_startX = c.x1, r.m_startY = c.y1, r.m_endX = c.x2, r.m_endY = c.y2;
        lines.push_back(r);
        if (c.in)
            want.push_back(c.gid);
    }
    extentPipeVisitor inside(e);
    pipe->accept(inside);
    std::vector<std::string> got;
    for (const CPPipeLine& r : inside.records())
        got.push_back(r.m_gid);
    EXPECT_EQ(got, want);
}

// A segment with an end that is not a number (a coordinate read as "nan")
// lies nowhere: no leaf collects it, whichever of its four numbers is
// missing, and no leaf builds anything of it.
TEST(PipeTiles, ASegmentWithAnEndOfNoNumberBelongsToNoLeaf)
{
    fixture();
    const earth::GeoExtent e = leafExtent(2, 5);
    const double x = (e.xMin() + e.xMax()) / 2, y = (e.yMin() + e.yMax()) / 2;
    const struct {
        const char* gid;
        double x1, y1, x2, y2;
    } cases[] = {
        {"nowhere", NAN, NAN, NAN, NAN},
        {"no start x", NAN, y, x, y},
        {"no end x", x, y, NAN, y},
        {"no start y", x, NAN, x + 20, y},
        {"no end y", x, y, x + 20, NAN},
    };
    osg::ref_ptr<DBPipe> pipe = kind("water");
    std::list<CPPipeLine>& lines = pipe->getLines();
    lines.clear();
    for (const auto& c : cases) {
        CPPipeLine r;
        r.m_gid = c.gid;
        r.m_startX = c.x1, r.m_startY = c.y1, r.m_endX = c.x2, r.m_endY = c.y2;
        lines.push_back(r);
    }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            extentPipeVisitor inside(leafExtent(i, j));
            pipe->accept(inside);
            std::vector<std::string> got;
            for (const CPPipeLine& r : inside.records())
                got.push_back(r.m_gid);
            EXPECT_EQ(got, std::vector<std::string>()) << "leaf " << i << " " << j;
            Transforms built;
            osg::ref_ptr<osg::Node> tile = pipe->createNode(leafExtent(i, j));
            if (tile)
                tile->accept(built);
            EXPECT_TRUE(built.found.empty()) << "leaf " << i << " " << j;
        }
}

// Every segment end paged in through the loaders, on extents of 40 and
// 64 km (leaves of 5 and 8 km, the net up to 5.6 km off their centres),
// against cs2cs of its planar place at the DEM minus its depth: within
// rho^2 / 2R of it, rho the end's distance from the segment's middle.
TEST(PipeTiles, LeavesOfLargeExtentsPlaceEveryEndAtItsDepth)
{
    const Fixture& f = fixture();
    CXPipeLineCtrl::instance().linkKinds();
    std::map<std::string, CPPipeLine> records;
    std::set<const CPPipeLine*> own; // the kinds' records themselves
    for (const char* key : {"water", "wushui"}) {
        osg::ref_ptr<DBPipe> pipe = kind(key);
        for (const CPPipeLine& r : pipe->getLines()) {
            records[r.m_gid] = r;
            own.insert(&r);
        }
    }
    for (const char* extent : {"500000 3300000 540000 3340000", "500000 3300000 564000 3364000"}) {
        osg::ref_ptr<osg::Node> graphNode = osgDB::readRefNodeFile("big.pipe_qmv", graphOptions("EPSG:32649", extent));
        auto* graph = dynamic_cast<CQMVPipeGraph*>(graphNode.get());
        ASSERT_TRUE(graph) << extent;
        struct End
        {
            osg::Vec3d world, planar;
            double rho;
        };
        std::vector<End> ends;
        for (unsigned x = 0; x < 8; ++x)
            for (unsigned y = 0; y < 8; ++y) {
                osg::ref_ptr<osg::Node> leaf = osgDB::readRefNodeFile(CQMVPipeGraph::tileName(graph->uid(), 3, x, y));
                auto* toWorld = dynamic_cast<osg::MatrixTransform*>(leaf.get());
                ASSERT_TRUE(toWorld);
                // The axis ends where the drawn vertices put them: the middle
                // of the section round each end (the mean of a closed ring
                // without its seam, or of a box's end corners).
                for (const Drawn& d : drawnSegments(leaf->asGroup()->getChild(0))) {
                    const auto r = records.find(d.name);
                    if (r == records.end())
                        continue;
                    // the segment's planar frame: along it the leaf's maps
                    // move a vertex by far less than a tube's length
                    const osg::Matrixd toLocal = osg::Matrixd::inverse(d.frame);
                    float len = 0;
                    for (const osg::Vec3d& v : d.vertices)
                        len = std::max(len, float((v * toLocal).y()));
                    osg::Vec3d start, end;
                    int starts = 0, ends2 = 0;
                    const bool box = d.vertices.size() == 24;
                    for (size_t k = 0; k < d.vertices.size(); ++k) {
                        // a tube's strip runs start, end, start, ... with the seam last
                        if (!box && k >= d.vertices.size() - 2)
                            continue;
                        if ((d.vertices[k] * toLocal).y() < len / 2) {
                            start += d.vertices[k];
                            ++starts;
                        } else {
                            end += d.vertices[k];
                            ++ends2;
                        }
                    }
                    ASSERT_TRUE(starts && ends2) << d.name;
                    const osg::Matrixd& m = toWorld->getMatrix();
                    const CPPipeLine& l = r->second;
                    ends.push_back({start / starts * m, {l.m_startX, l.m_startY, -l.m_startDepth}, len / 2.0});
                    ends.push_back({end / ends2 * m, {l.m_endX, l.m_endY, -l.m_endDepth}, len / 2.0});
                }
            }
        ASSERT_GT(ends.size(), 500u) << extent;
        QString xy;
        for (const End& e : ends)
            xy += QString::asprintf("%.3f %.3f\n", e.planar.x(), e.planar.y());
        const QStringList dem = fedTo(QString("gdallocationinfo -valonly -geoloc '%1'").arg(f.dem), xy);
        ASSERT_EQ(dem.size(), int(ends.size()));
        QString xyz;
        for (size_t i = 0; i < ends.size(); ++i)
            xyz += QString::asprintf("%.3f %.3f %.4f\n", ends[i].planar.x(), ends[i].planar.y(),
                                     dem[int(i)].toDouble() + ends[i].planar.z());
        const QStringList want = fedTo("cs2cs -f %.4f EPSG:32649 EPSG:4978", xyz);
        ASSERT_EQ(want.size(), int(ends.size()));
        double worst = 0;
        for (size_t i = 0; i < ends.size(); ++i) {
            const QStringList w = want[int(i)].simplified().split(' ');
            ASSERT_GE(w.size(), 3);
            const double off = (ends[i].world - osg::Vec3d(w[0].toDouble(), w[1].toDouble(), w[2].toDouble())).length();
            const double bound = ends[i].rho * ends[i].rho / (2 * 6.35e6) + 2e-4;
            worst = std::max(worst, off);
            EXPECT_LT(off, bound) << extent << " end " << i << " at " << ends[i].planar.x() << " " << ends[i].planar.y();
        }
        RecordProperty(extent, std::to_string(worst));
    }
}

// The 64 leaves of the fixture's net, paged in through the loaders.
std::vector<osg::ref_ptr<osg::Node>> pagedLeaves()
{
    CXPipeLineCtrl::instance().linkKinds();
    osg::ref_ptr<osg::Node> graphNode = osgDB::readRefNodeFile("net.pipe_qmv", graphOptions().get());
    std::vector<osg::ref_ptr<osg::Node>> leaves;
    if (!graphNode.valid())
        return leaves;
    std::vector<std::string> pending = {dynamic_cast<osg::PagedLOD*>(graphNode->asGroup()->getChild(0))->getFileName(0)};
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        osg::ref_ptr<osg::Node> tile = osgDB::readRefNodeFile(name);
        EXPECT_TRUE(tile.valid()) << name;
        if (!tile.valid())
            continue;
        if (name.find(".3_") != std::string::npos) {
            leaves.push_back(tile);
            continue;
        }
        for (unsigned i = 0; i < tile->asGroup()->getNumChildren(); ++i)
            pending.push_back(dynamic_cast<osg::PagedLOD*>(tile->asGroup()->getChild(i))->getFileName(0));
    }
    return leaves;
}

// Every leaf paged in through the loaders: the segments carry the GIDs of
// the join, duplicates in, orphans and zero-length segments out.
TEST(PipeTiles, LeavesHoldTheJoinLessZeroLength)
{
    fixture();
    const std::vector<osg::ref_ptr<osg::Node>> leaves = pagedLeaves();
    ASSERT_EQ(leaves.size(), 64u);
    std::multiset<std::string> got, expected = joinGids("JS");
    for (const std::string& g : joinGids("WS"))
        expected.insert(g);
    expected.erase("ZERO");
    for (auto& leaf : leaves)
        for (const std::string& n : names(leaf->asGroup()->getChild(0))) // below the leaf's own transform
            got.insert(n);
    EXPECT_EQ(got, expected);
}

// A placed leaf's merged geometries keep their normals as normalized signed
// bytes, one per vertex, and each still points where the surface faces: a
// tube's away from its axis, a box's out of its face (within what a byte a
// component holds, 0.5 / 127 each). They are drawn from buffer objects, not
// compiled into display lists (another copy of every vertex).
TEST(PipeTiles, LeavesKeepTheirNormalsInSignedBytes)
{
    fixture();
    const std::vector<osg::ref_ptr<osg::Node>> leaves = pagedLeaves();
    ASSERT_EQ(leaves.size(), 64u);
    const double kPacked = std::sqrt(3.0) * 0.5 / 127.0 + 1e-4;
    int tubes = 0, boxes = 0, geometries = 0;
    double worst = 0;
    for (auto& leaf : leaves) {
        // below the leaf's own transform
        const std::vector<ductnet::MergedCell> cells = ductnet::mergedCells(leaf->asGroup()->getChild(0));
        for (const ductnet::MergedCell& cell : cells)
            for (const osg::Geometry* g : cell.geometries) {
                ++geometries;
                const auto* packed = dynamic_cast<const osg::Vec3bArray*>(g->getNormalArray());
                ASSERT_TRUE(packed) << g->getNormalArray()->className();
                EXPECT_TRUE(packed->getNormalize());
                EXPECT_EQ(packed->getBinding(), osg::Array::BIND_PER_VERTEX);
                EXPECT_EQ(packed->size(), g->getVertexArray()->getNumElements());
                EXPECT_FALSE(g->getUseDisplayList());
                EXPECT_TRUE(g->getUseVertexBufferObjects());
            }
        for (const Drawn& d : drawnSegments(leaf->asGroup()->getChild(0))) {
            const size_t n = d.vertices.size();
            if (n == 24) { // quads, counter-clockwise from outside
                for (size_t q = 0; q < n; q += 4) {
                    osg::Vec3d face = (d.vertices[q + 1] - d.vertices[q]) ^ (d.vertices[q + 3] - d.vertices[q]);
                    face.normalize();
                    for (size_t k = q; k < q + 4; ++k) {
                        worst = std::max(worst, (d.normals[k] - face).length());
                        EXPECT_LT((d.normals[k] - face).length(), kPacked) << d.name << " " << k;
                    }
                }
                ++boxes;
                continue;
            }
            ASSERT_EQ(n, 74u) << d.name;
            // the strip runs start, end, start, ... round the ring, the seam last
            osg::Vec3d start, end;
            for (size_t k = 0; k + 2 < n; k += 2) {
                start += d.vertices[k] / double((n - 2) / 2);
                end += d.vertices[k + 1] / double((n - 2) / 2);
            }
            osg::Vec3d axis = end - start;
            axis.normalize();
            for (size_t k = 0; k < n; ++k) {
                osg::Vec3d out = d.vertices[k] - start;
                out -= axis * (out * axis);
                out.normalize();
                worst = std::max(worst, (d.normals[k] - out).length());
                EXPECT_LT((d.normals[k] - out).length(), kPacked) << d.name << " " << k;
            }
            ++tubes;
        }
    }
    EXPECT_GT(geometries, 64);
    EXPECT_GT(tubes, 190);
    EXPECT_EQ(boxes, 63);
    RecordProperty("worst", std::to_string(worst));
}

// A tile's segments are filled, placed and packed on several threads, and a
// leaf builds them in place: the tile is the same, byte for byte, as one
// built on a single thread and then placed (a leaf of 6,000 segments: many
// runs of segments and of map conversions).
TEST(PipeTiles, ATileIsTheSameBuiltOnOneThreadOrOnFourOrInPlace)
{
    fixture();
    struct ManyLines : DBPipe
    {
        ManyLines() : DBPipe("ZZ", "测试管线", osg::Vec4ub(0, 128, 255, 255)) {}
        bool loadLines(std::list<CPPipeLine>& records) override
        {
            for (int k = 0; k < 6000; ++k) {
                CPPipeLine r;
                r.m_gid = "M" + std::to_string(k);
                r.m_startX = X0 + 100 + (k * 37 % 700);
                r.m_startY = Y0 + 100 + (k * 53 % 700);
                r.m_endX = r.m_startX + 20 + k % 40;
                r.m_endY = r.m_startY + 30 - k % 60;
                r.m_startDepth = 1.5;
                r.m_endDepth = 1.6 + (k % 5) * 0.1;
                r.m_sectionSize = k % 3 ? "300" : "400X200";
                records.push_back(r);
            }
            return true;
        }
    };
    osg::ref_ptr<ManyLines> pipe = new ManyLines;
    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    size_t placedMiddles = 0;
    const ductnet::SegmentPlacing placing = [&](const std::vector<osg::Vec3d>& middles) {
        placedMiddles += middles.size();
        return ductnet::mapToWorld(utm.get(), middles);
    };
    // Built, then placed by moveSegments; or built in place.
    auto built = [&](unsigned threads, bool inPlace) {
        ductnet::setWorkThreads(threads);
        osg::ref_ptr<osg::Node> tile = inPlace ? pipe->createNode(leafExtent(0, 7), placing)
                                               : pipe->createNode(leafExtent(0, 7)); // the south-west leaf
        const std::vector<ductnet::MergedCell> cells = ductnet::mergedCells(tile.get());
        std::vector<osg::Vec3d> middles;
        for (const ductnet::MergedCell& cell : cells)
            for (const osg::Geometry* g : cell.geometries)
                for (const osg::Vec3f& m : ductnet::PipeTileLines::of(g)->middles)
                    middles.emplace_back(m);
        ductnet::moveSegments(cells, ductnet::mapToWorld(utm.get(), middles));
        ductnet::setWorkThreads(0);
        // the cells' places and ranges, every merged array and the segments' names
        std::string bytes;
        auto add = [&](const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); };
        for (const ductnet::MergedCell& cell : cells) {
            const osg::Vec3d place = cell.place->getPosition();
            add(&place, sizeof place);
            const auto* lod = dynamic_cast<const osg::LOD*>(cell.place->getParent(0));
            const float range = lod ? lod->getMaxRange(0) : -1.0f;
            add(&range, sizeof range);
            for (const osg::Geometry* g : cell.geometries) {
                for (const osg::Array* a : {g->getVertexArray(), g->getNormalArray()})
                    add(a->getDataPointer(), a->getTotalDataSize());
                for (unsigned p = 0; p < g->getNumPrimitiveSets(); ++p)
                    if (auto* lengths = dynamic_cast<const osg::DrawArrayLengths*>(g->getPrimitiveSet(p)); lengths && !lengths->empty())
                        add(&lengths->front(), lengths->size() * sizeof(GLsizei));
                const ductnet::PipeTileLines* lines = ductnet::PipeTileLines::of(g);
                add(lines->first.data(), lines->first.size() * sizeof(unsigned));
                for (const std::string& gid : g->getUserDataContainer()->getDescriptions())
                    bytes += gid + ";";
            }
        }
        return std::make_pair(bytes, middles.size());
    };
    const auto one = built(1, false), four = built(4, false);
    EXPECT_EQ(one.second, 6000u);
    EXPECT_GT(one.first.size(), 6000u * 24 * 15);
    EXPECT_EQ(one.first.size(), four.first.size());
    EXPECT_TRUE(one.first == four.first);
    for (unsigned threads : {1u, 4u}) {
        placedMiddles = 0;
        const auto inPlace = built(threads, true);
        EXPECT_EQ(placedMiddles, 6000u);
        EXPECT_EQ(inPlace.second, 0u); // placed: no middles left to place
        EXPECT_EQ(inPlace.first.size(), one.first.size()) << threads;
        EXPECT_TRUE(inPlace.first == one.first) << threads;
    }
}
