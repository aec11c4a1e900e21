// The report and the shapefiles of the inspection windows on a real MariaDB
// (each test its own database), read back by the field's own tools: Python's
// html.parser (GBK), LibreOffice, cs2cs and ogrinfo. The windows' boxes are
// shown on the screen and answered there by a click.
#include "patrolcore/FeatureQueries.h"
#include "patrolcore/KoItems.h"
#include "patrolcore/KoRecords.h"
#include "patrolcore/ParaSet.h"
#include "patrolcore/PipelineDataSet.h"
#include "patrolcore/ReportWriter.h"
#include "patrolcore/ShapefileWriter.h"
#include "patrolcore/ko_progressDlg.h"

#include "boxlook.h"
#include "localmariadb.h"
#include "screenboxes.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextCodec>

#include <unistd.h>

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Shared by the tests of this file: openProject() takes the port and the admin login from it, and
// drops a database left by an earlier run through it.
LocalMariaDb* const g_db = LocalMariaDb::environment();

// Serves both as the station's stored projection and as an argument to cs2cs, so the program's
// numbers and the expected ones rest on one definition. It goes into a shell command unquoted, as
// separate words.
const char* const kUtm50 = "+proj=utm +zone=50 +datum=WGS84 +units=m +no_defs";

struct Box
{
    // UTF-8, so that it compares directly with the literals of this source and prints readably
    // when a check fails.
    std::string text;
    QString look;  // its icon and buttons (inspectiontest::shownBoxLook)
};

// Clicks button `answer` (0 "确定", 1 "取消") of every box on the screen and
// keeps what they showed.
class Boxes
{
public:
    explicit Boxes(int answer)
    {
        // The callback holds `this`, so a Boxes object has to stay where it was built. `list` is
        // declared before m_clicker and therefore outlives it: the clicker is gone before the list
        // it fills.
        m_clicker.answerBy([this, answer](const QString&, const QString& text) {
            // The look is read here, before the answer is returned, because shownBoxLook() takes
            // no argument and needs the box still on the screen.
            list.push_back({text.toStdString(), inspectiontest::shownBoxLook()});
            return answer;
        });
    }
    std::vector<Box> list;

private:
    screenboxes::Clicker m_clicker;
};

// While it lives, this process may not write into `folder` (root gives up
// its rights for the time; anybody else takes the folder's write bit away).
class Unwritable
{
public:
    explicit Unwritable(const QString& folder) : m_folder(folder)
    {
        // Root is not held back by permission bits, so root changes its effective user instead.
        // The real user stays root, which is what lets the destructor switch back. The switch
        // holds for the whole process: whatever else runs in this scope loses the rights too, so
        // keep the scope short.
        if (geteuid() == 0)
            m_root = seteuid(65534) == 0;
        else
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~Unwritable()
    {
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and gtest
        // does not allow that in a destructor. If the rights did not come back, later tests would
        // fail to write their own folders.
        if (m_root)
            EXPECT_EQ(seteuid(0), 0);
        else
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    QString m_folder;
    // True once the switch of user has worked; it selects how the destructor undoes the lock.
    bool m_root = false;
};

// A fresh project: its database as the context's dataset 0 and its folder.
struct Project
{
    PipelineDataSet* db = nullptr;
    ParaSet* para = nullptr;
    QString dir;
};

// The order matters: the old database is dropped first, then the context and its datasets are set
// up, and dataset 0 connects to the server before it creates and opens the new database. The
// function returns a value, so its checks are EXPECT and a failed connection does not stop the
// test here.
Project openProject()
{
    Project p;
    const QString name = LocalMariaDb::databaseFor();
    g_db->query("drop database if exists `" + name + "`");
    IPTRLContext::InitPTRLContext();
    IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
    for (int t : {0, 1, 2})
        dm->CreateDataset(t);
    p.db = dynamic_cast<PipelineDataSet*>(dm->GetDataset(0));
    EXPECT_TRUE(p.db->conncetMySql("127.0.0.1", g_db->adminUser().toStdString(), g_db->adminPassword().toStdString(),
                                   g_db->port()));
    EXPECT_TRUE(p.db->createdb(name.toStdString()));
    EXPECT_TRUE(p.db->connectdb(name.toStdString()));
    p.para = ParaSet::Current();
    p.dir = suitetest::freshDir("project");
    p.para->projName = "proj";
    p.para->projDir = p.dir;
    // These two names carry markup characters on purpose: the report has to escape them, and the
    // HTML parser has to give them back unchanged.
    p.para->para.strfly = "飞行<队>";
    p.para->para.strreport = "报告&单位";
    KoObservationCache::Current()->clearAll();  // ids repeat between the tests' databases
    return p;
}

template <typename T>
T addNode(PipelineDataSet* db, T node, int code)
{
    // Inserts the node and reads it back, so the returned copy carries the id the database
    // assigned, which children need as their fid. The codes used here are 1 pipeline, 2 management
    // unit, 3 site, 4 high-consequence area, 5 station, 16 special point and 17 special area.
    EXPECT_TRUE(db->AddNode(node, code));
    T back;
    // The row is found by name and fid, so a test must not add two nodes of one code with the same
    // pair. The name is escaped because several tests put an apostrophe in it.
    EXPECT_TRUE(db->QueryNode("where name='" + db->mysql->escapeString(node.name) + "' and fid=" +
                                  IntToString(node.fid),
                              code, back));
    return back;
}

// A pipeline whose line is written to `dir`/Line.KML, and one station under
// it; *management is the management unit's id (high-consequence areas belong there).
Ko_Station pipelineAndStation(PipelineDataSet* db, const QString& dir, const QString& coordinates,
                              int* managementId = nullptr)
{
    QFile kml(dir + "/Line.KML");
    EXPECT_TRUE(kml.open(QIODevice::WriteOnly));
    kml.write("<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark>"
              "<LineString><coordinates>" + coordinates.toUtf8() +
              "</coordinates></LineString></Placemark></Document></kml>\n");
    // Closed before the path goes into the database, so that the whole text is on disk for whoever
    // reads the line next.
    kml.close();
    Ko_BasicNode pipeline("管线");
    pipeline.kmzstr = (dir + "/Line.KML").toStdString();
    pipeline = addNode(db, pipeline, 1);
    Ko_BasicNode management("管理处");
    // Each level is stored and read back before the next is built, because the child's fid is the
    // id its parent just received: pipeline, management unit, site, station.
    management.fid = pipeline.id;
    management = addNode(db, management, 2);
    if (managementId)
        *managementId = management.id;
    Ko_BasicNode site("站场");
    site.fid = management.id;
    site = addNode(db, site, 3);
    Ko_Station station("站'A");
    station.fid = site.id;
    // Patch centres are in metres of this projection; the report needs it to print them as
    // longitude and latitude.
    station.projection = kUtm50;
    return addNode(db, station, 5);
}

// `distance` lands in bufferdis, which the report prints in its 距离(m) column. A patch with `valid`
// false is left out of the table but still uses up its number.
SdiffData patch(double x, double y, float area, float distance, const std::string& attri, bool valid = true)
{
    SdiffData p;
    p.center[0] = x;
    p.center[1] = y;
    p.area = area;
    p.bufferdis = distance;
    p.attri = attri;
    p.valid = valid;
    return p;
}

// Runs cs2cs from/to UTM zone 50 on "x y" lines; the output numbers.
std::vector<double> cs2cs(const QString& args, const QString& input)
{
    // The input holds a backslash and an n between points, which the shell's printf turns into
    // line breaks. cs2cs answers with three numbers a point (x, y, z), so point i starts at index
    // 3 * i of the result. Twelve decimals keep the degrees finer than the tolerances used below.
    const QString out = suitetest::commandOutput(QString("printf '%1' | cs2cs -f %.12f %2").arg(input, args));
    std::vector<double> values;
    for (const QString& v : out.split(QRegExp("\\s+"), Qt::SkipEmptyParts))
        values.push_back(v.toDouble());
    return values;
}

QJsonObject readReport(const QString& file)
{
    QProcess py;
    py.start(suitetest::python(), {suitetest::sourceDir() + "/inspection/tests/report_tables.py", file});
    // Start, exit code and output are checked separately. If the output is not JSON, the result is
    // an empty object, and the callers notice it by the number of tables.
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    // A missing file and an empty one give the same result, so a test comparing contents before
    // and after must first make sure that the earlier content is not empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList row(const QJsonArray& table, int i)
{
    // Row 0 is the table's header. An index past the end gives an empty list, so check the table's
    // size before indexing into the cells.
    QStringList cells;
    for (const QJsonValue& v : table.at(i).toArray())
        cells << v.toString();
    return cells;
}

std::string boxTexts(const Boxes& boxes)
{
    std::string all;
    for (const Box& b : boxes.list)
        all += b.text + "|";
    return all;
}

} // namespace

// Two observations go into one report by different ways: A has its patches in the cache and its
// station in the database, B has only a file of patches. The document is then checked as raw
// bytes, through an HTML parser and through LibreOffice.
TEST(InspectionReport, PatchesAndSpecialObjectsReadBackInGbk)
{
    Project p = openProject();
    int management = -1;
    Ko_Station station = pipelineAndStation(p.db, p.dir, "116,40,0 117,40,0", &management);

    // Observation A: reported from the window's cache, its middle patch not valid.
    Ko_StationItem a;
    a.fid = station.id;
    a.obdata = {2020, 4, 1};
    a.comparedata = {2019, 5, 3};
    ASSERT_TRUE(p.db->AddItem(a, 7));
    Ko_StationItem b = a;
    b.obdata = {2020, 6, 1};
    b.comparedata = {};
    ASSERT_TRUE(p.db->AddItem(b, 7));
    Ko_StationItem reportedA, unreported;
    // Fills reportedA from the database, including the id under which the cache is filled below.
    ASSERT_TRUE(ReportWriter::Reportable(station, a.obdata, reportedA));
    EXPECT_FALSE(ReportWriter::Reportable(station, b.obdata, unreported));  // no anomaly result
    Ko_DiffData cached;
    // Centres are eastings and northings in metres. The first text holds the characters that HTML
    // treats specially, and the invalid patch sits in the middle so that a renumbering would show:
    // the rows must read 1 and 3, not 1 and 2.
    cached.diffdatas = {patch(500050, 4428000, 36, 12.5f, "a<&'b"), patch(1, 1, 9, 9, "x", false),
                        patch(500300.5, 4428500.25, 16, 300, "塌陷")};
    // Hands the patches to the cache under the observation's id. No patch file is written for A,
    // so the rows expected in its table can come only from here.
    KoObservationCache::Current()->GetCacheData(cached, reportedA.id);

    // Observation B: its station is gone; its patches come from its file.
    Ko_StationItem orphan;
    // No station is stored under this id, hence the empty station name in the heading "测站：-201769"
    // expected below. The digits are the date 2017, 6, 9 without padding zeros.
    orphan.id = 900001;
    orphan.fid = 900001;
    orphan.obdata = {2017, 6, 9};
    orphan.comparedata = {2016, 1, 1};
    orphan.diff.classdiffpath = (p.dir + "/orphan.classfi").toStdString();
    Ko_DiffData file;
    file.classdiffpath = orphan.diff.classdiffpath;
    file.diffdatas = {patch(500100, 4428100, 20, 5, "b"), patch(500200, 4428200, 20, 6, "c")};
    ASSERT_TRUE(file.Saveclassfi());

    Special_Point point("a<&'b", osg::Vec3d(116.5, 40, 0));
    point.attri = "桩<1>";
    addNode(p.db, point, 16);
    // A 100 x 200 m rectangle in UTM zone 50, stored as longitude and latitude.
    const std::vector<double> ll = cs2cs(QString("%1 +to +proj=longlat +datum=WGS84").arg(kUtm50),
                                         "500000 4400000\\n500100 4400000\\n500100 4400200\\n500000 4400200\\n");
    // Four corners with three numbers each; the loop below takes the first two of each and sets
    // the height to 0.
    ASSERT_EQ(ll.size(), 12u);
    Special_Area area("河道<1>", osg::Vec3d(ll[0], ll[1], 0));
    for (int i = 0; i < 4; ++i)
        area.polygon.emplace_back(ll[3 * i], ll[3 * i + 1], 0);
    area.attri = "河";
    addNode(p.db, area, 17);
    Special_Polygon hca("高后果区", osg::Vec3d(116.2, 40.1, 0));
    // The same outline as the special area, so both tables must show 100 x 200 = 20000 square
    // metres, although the corners are stored in degrees.
    hca.polygon = area.polygon;
    hca.m_level = 2;
    hca.fid = management;
    addNode(p.db, hca, 4);

    // The order here is the order of the anomaly tables: A is tables[0], B is tables[1].
    std::vector<Ko_StationItem> items = {reportedA, orphan};
    ReportWriter writer(ReportWriter::LongPipeline);
    ko_progressDlg progress;
    {
        // The scope ends the clicking as soon as the report is done. Answer 0 accepts the question
        // and also closes the closing message, so two boxes are expected.
        Boxes boxes(0);
        writer.OutPutReport(nullptr, &progress, [&] { return items; });
        ASSERT_EQ(boxes.list.size(), 2u) << boxTexts(boxes);
        EXPECT_EQ(boxes.list[0].text, "是否输出报告？");
        EXPECT_EQ(boxes.list[0].look, "question: 确定 取消");
        EXPECT_EQ(boxes.list[1].text, "输出报告完成");
        EXPECT_EQ(boxes.list[1].look, "warning: 确定");
    }
    const QString doc = p.para->GetReportDir() + "report.doc";
    const QByteArray raw = bytesOf(doc);
    EXPECT_TRUE(raw.contains(QTextCodec::codecForName("GBK")->fromUnicode("管道无人机巡检报告")));
    // The raw bytes must hold the escaped form. The parser used further down undoes the escaping,
    // so it alone could not tell whether it was written.
    EXPECT_TRUE(raw.contains("a&lt;&amp;'b"));
    EXPECT_FALSE(raw.contains("a<&'b"));
    EXPECT_FALSE(raw.contains("飞行<队>"));

    const QJsonObject report = readReport(doc);
    EXPECT_EQ(report["lines"].toInt(), 1);
    const QJsonArray tables = report["tables"].toArray();
    // Two anomaly tables, one for each observation, followed by the tables 3-2, 3-3 and 3-4.
    ASSERT_EQ(tables.size(), 5);
    const QStringList paragraphs = report["paragraphs"].toVariant().toStringList();
    EXPECT_TRUE(paragraphs.contains("飞行单位：飞行<队>"));
    EXPECT_TRUE(paragraphs.contains("报告编写单位：报告&单位"));
    EXPECT_TRUE(paragraphs.contains("测站：站'A-202041"));
    EXPECT_TRUE(paragraphs.contains("测站：-201769"));

    // Table 3-1 of A: patches 1 and 3 (2 is not valid), centres as cs2cs has them.
    const QJsonArray patchesA = tables[0].toArray();
    ASSERT_EQ(patchesA.size(), 3);
    EXPECT_EQ(row(patchesA, 0), QStringList({"序号", "坐标(L,B)", "面积(m2)", "距离(m)", "备注"}));
    const std::vector<double> geo =
        cs2cs(QString("%1 +to +proj=longlat +datum=WGS84").arg(kUtm50), "500050 4428000\\n500300.5 4428500.25\\n");
    ASSERT_EQ(geo.size(), 6u);
    const QStringList first = row(patchesA, 1), second = row(patchesA, 2);
    EXPECT_EQ(first[0], "1");
    EXPECT_EQ(second[0], "3");
    for (int i = 0; i < 2; ++i) {
        const QStringList lb = row(patchesA, 1 + i)[1].split(",");
        ASSERT_EQ(lb.size(), 2);
        // Row 1 + i belongs to the converted point at 3 * i. A tolerance of 1e-7 degrees is about
        // one centimetre on the ground.
        EXPECT_NEAR(lb[0].toDouble(), geo[3 * i], 1e-7);
        EXPECT_NEAR(lb[1].toDouble(), geo[3 * i + 1], 1e-7);
    }
    // The number and the coordinates were compared above; mid(2) leaves area, distance and remark.
    EXPECT_EQ(first.mid(2), QStringList({"36", "12.5", "a<&'b"}));
    EXPECT_EQ(second.mid(2), QStringList({"16", "300", "塌陷"}));

    // B starts without a projection: A's is not used for it.
    const QJsonArray patchesB = tables[1].toArray();
    ASSERT_EQ(patchesB.size(), 3);
    EXPECT_EQ(row(patchesB, 1)[1], "");
    EXPECT_EQ(row(patchesB, 2)[1], "");

    // 3-2 high-consequence areas, 3-3 points, 3-4 areas (A's projection for the areas).
    const QJsonArray hcas = tables[2].toArray(), points = tables[3].toArray(), areas = tables[4].toArray();
    ASSERT_EQ(hcas.size(), 2);
    EXPECT_EQ(row(hcas, 1)[0], "高后果区");
    EXPECT_EQ(row(hcas, 1)[2], "20000");
    EXPECT_EQ(row(hcas, 1)[4], "2");
    ASSERT_EQ(points.size(), 2);
    // The point has the latitude of both ends of the line, yet its distance is not 0: the shortest
    // path from (116, 40) to (117, 40) bows towards the pole, by about 120 m halfway.
    EXPECT_EQ(row(points, 1), QStringList({"a<&'b", "116.5,40", "119.6", "桩<1>"}));
    ASSERT_EQ(areas.size(), 2);
    EXPECT_EQ(row(areas, 0), QStringList({"名称", "坐标(L,B)", "面积(m2)", "距离(m)", "属性"}));
    EXPECT_EQ(row(areas, 1)[0], "河道<1>");
    EXPECT_EQ(row(areas, 1)[2], "20000");

    // LibreOffice opens it as a text document.
    const QString out = suitetest::freshDir("soffice");
    QProcess soffice;
    // A profile folder of its own keeps this run apart from a LibreOffice already open for the
    // same user, which could otherwise take over the request.
    soffice.start("soffice", {"-env:UserInstallation=file://" + out + "/profile", "--headless", "--convert-to",
                              "txt:Text", "--outdir", out, doc});
    ASSERT_TRUE(soffice.waitForFinished(180000));
    const QString text = QString::fromUtf8(bytesOf(out + "/report.txt"));
    EXPECT_TRUE(text.contains("管道无人机巡检报告")) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("a<&'b"));
}

TEST(InspectionReport, NoPipelineFailedWriteAndPdf)
{
    Project p = openProject();
    Special_Point point("点", osg::Vec3d(116.5, 40, 0));
    addNode(p.db, point, 16);
    ReportWriter writer(ReportWriter::LongPipeline);
    std::vector<Ko_StationItem> none;
    // Called directly, without the question box and without a progress dialog; an empty list of
    // observations still has to give a report.
    ASSERT_TRUE(writer.Fun_Report(p.para->GetReportDir().toStdString(), none, nullptr));
    const QString doc = p.para->GetReportDir() + "report.doc";
    const QJsonObject report = readReport(doc);
    const QJsonArray tables = report["tables"].toArray();
    ASSERT_EQ(tables.size(), 3);  // no anomaly table: 3-2, 3-3, 3-4
    // With no pipeline stored there is no line to measure to, and the distance column shows 1e+08.
    EXPECT_EQ(row(tables[1].toArray(), 1), QStringList({"点", "116.5,40", "1e+08", ""}));
    EXPECT_TRUE(report["paragraphs"].toVariant().toStringList().contains("表3-1"));

    // A report that cannot be written says so and keeps the earlier one.
    const QByteArray before = bytesOf(doc);
    ASSERT_FALSE(before.isEmpty());
    // Makes the next report differ from the one on disk; without it, an overwritten file could
    // have the same bytes and pass unnoticed.
    addNode(p.db, Special_Point("另一点", osg::Vec3d(116, 40, 0)), 16);
    {
        Boxes boxes(0);
        // Declared after `boxes`, so the rights come back before the clicker goes.
        Unwritable lock(p.para->GetReportDir());
        writer.OutPutReport(nullptr, nullptr, [] { return std::vector<Ko_StationItem>(); });
        ASSERT_EQ(boxes.list.size(), 2u) << boxTexts(boxes);
        EXPECT_EQ(boxes.list[1].look, "critical: 确定");
        // rfind with position 0 asks whether the text starts with this prefix; the reason after it
        // is left open.
        EXPECT_EQ(boxes.list[1].text.rfind("输出报告失败：", 0), 0u) << boxes.list[1].text;
    }
    EXPECT_EQ(bytesOf(doc), before);
    // Hidden files are listed as well, so a partly written temporary file left behind would fail
    // the check.
    EXPECT_EQ(QDir(p.para->GetReportDir()).entryList(QDir::Files | QDir::Hidden), QStringList({"report.doc"}));

    // Cancelling the question writes nothing.
    QFile::remove(doc);
    {
        Boxes boxes(1);
        writer.OutPutReport(nullptr, nullptr, [] { return std::vector<Ko_StationItem>(); });
        EXPECT_EQ(boxes.list.size(), 1u);
    }
    EXPECT_FALSE(QFile::exists(doc));

    // The PDF has a name of its own.
    int progress = 0;
    ASSERT_TRUE(writer.OutputReportPDF(p.para->GetReportDir().toStdString(), none, progress));
    EXPECT_TRUE(bytesOf(p.para->GetReportDir() + "report.pdf").startsWith("%PDF"));
    EXPECT_FALSE(QFile::exists(doc));

    // The oilfield report has no high-consequence areas and numbers both special sections 3.
    ReportWriter oil(ReportWriter::Oilfield);
    const QString html = oil.GenerateWord(none);
    EXPECT_FALSE(html.contains("高后果区"));
    EXPECT_TRUE(html.contains("、沿线站点（测站）"));
    EXPECT_EQ(html.count(QRegExp(">3</span><span[^>]*>、特殊[点面]")), 2);
}

TEST(InspectionShapefiles, LineAreasAndPointsReadBackByOgrinfo)
{
    Project p = openProject();
    int management = -1;
    pipelineAndStation(p.db, p.dir, "116,40,0 116.5,40.1,0 117,40,0", &management);
    Special_Area river("河道<1>");
    // Three corners and no closing one: the shapefile must repeat the first, giving the four
    // vertices expected below.
    river.polygon = {{116.1, 40, 0}, {116.2, 40, 0}, {116.2, 40.1, 0}};
    river.attri = "河";
    addNode(p.db, river, 17);
    // An area without an outline. It still takes a feature, number 2 in line.shp, with neither
    // geometry nor name.
    addNode(p.db, Special_Area("空"), 17);
    Special_Polygon hca("高后果区");
    hca.polygon = {{116.3, 40, 0}, {116.4, 40, 0}, {116.4, 40.1, 0}, {116.3, 40.1, 0}};
    hca.fid = management;
    addNode(p.db, hca, 4);
    Special_Point pile("桩'1", osg::Vec3d(116.25, 40.05, 3));
    pile.attri = "a<&'b";
    addNode(p.db, pile, 16);
    addNode(p.db, Special_Point("桩2", osg::Vec3d(116.75, 40.02, 0)), 16);

    const QString shap = p.para->GetShapDir();
    {
        Boxes cancel(1);  // cancelling writes nothing
        // The second argument is true for the window that also writes the pipeline's line and the
        // high-consequence areas, false for the oilfield window.
        ShapefileWriter::OutPutShap(nullptr, true);
    }
    EXPECT_TRUE(QDir(shap).entryList(QDir::Files).isEmpty());
    {
        Boxes boxes(0);
        ShapefileWriter::OutPutShap(nullptr, true);
        ASSERT_EQ(boxes.list.size(), 2u);
        EXPECT_EQ(boxes.list[0].text, "是否输出Shap文件？");
        EXPECT_EQ(boxes.list[1].text, "输出Shap完成");
    }
    const QString lines = suitetest::commandOutput("ogrinfo -ro -al " + shap + "line.shp");
    // The first layer ("special_areas") is line.shp itself, so readers name it "line".
    EXPECT_TRUE(lines.contains("Layer name: line\n")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("Geometry: Line String"));
    // One pipeline line, two special areas (one of them empty) and one high-consequence area.
    EXPECT_TRUE(lines.contains("Feature Count: 4"));
    EXPECT_TRUE(lines.contains("LINESTRING (116 40,116.5 40.1,117 40)"));
    EXPECT_TRUE(lines.contains("Name (String) = 河道<1>"));
    // Areas, then high-consequence areas, as closed outlines (ogrinfo pads to one decimal).
    EXPECT_TRUE(lines.contains("Name (String) = 河道<1>\n  Attri (String) = 河\n"
                               "  LINESTRING (116.1 40.0,116.2 40.0,116.2 40.1,116.1 40.0)"))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains("Name (String) = 高后果区\n  Attri (String) = (null)\n"
                               "  LINESTRING (116.3 40.0,116.4 40.0,116.4 40.1,116.3 40.1,116.3 40.0)"));
    EXPECT_TRUE(lines.contains("OGRFeature(line):2\n  Name (String) = (null)\n  Attri (String) = (null)\n\n"));
    // The .cpg file tells readers the encoding of the attribute table; the Chinese names above
    // depend on it.
    EXPECT_EQ(bytesOf(shap + "line.cpg").trimmed(), "UTF-8");
    const QString points = suitetest::commandOutput("ogrinfo -ro -al " + shap + "points.shp");
    EXPECT_TRUE(points.contains("Layer name: points")) << points.toStdString();
    EXPECT_TRUE(points.contains("Geometry: Point"));
    EXPECT_TRUE(points.contains("Feature Count: 2"));
    EXPECT_TRUE(points.contains("Name (String) = 桩'1"));
    EXPECT_TRUE(points.contains("Attri (String) = a<&'b"));
    // The point was stored with height 3; the layer holds plain two-dimensional points.
    EXPECT_TRUE(points.contains("POINT (116.25 40.05)"));

    // An unwritable folder: the box, and the earlier files as they were.
    addNode(p.db, Special_Point("桩3", osg::Vec3d(116.8, 40.02, 0)), 16);
    QMap<QString, QByteArray> before;
    // A snapshot of each file by name. The listing afterwards also takes in hidden files and
    // folders, so a leftover shows as an additional key even when its content is empty.
    for (const QString& f : QDir(shap).entryList(QDir::Files))
        before[f] = bytesOf(shap + f);
    {
        Boxes boxes(0);
        Unwritable lock(shap);
        // Run with false on purpose: had anything been written, line.shp would have lost the
        // pipeline and the high-consequence area.
        ShapefileWriter::OutPutShap(nullptr, false);
        ASSERT_EQ(boxes.list.size(), 2u);
        EXPECT_EQ(boxes.list[1].look, "critical: 确定");
        EXPECT_EQ(boxes.list[1].text.rfind("输出Shap失败：", 0), 0u) << boxes.list[1].text;
    }
    QMap<QString, QByteArray> after;
    for (const QString& f : QDir(shap).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot))
        after[f] = bytesOf(shap + f);
    EXPECT_EQ(after, before);

    // The oilfield window: no line, no high-consequence areas.
    {
        Boxes boxes(0);
        ShapefileWriter::OutPutShap(nullptr, false);
    }
    const QString oil = suitetest::commandOutput("ogrinfo -ro -al -so " + shap + "line.shp");
    // The two special areas remain. The points file now has three: the two from before and 桩3,
    // which the failed run could not write.
    EXPECT_TRUE(oil.contains("Feature Count: 2")) << oil.toStdString();
    EXPECT_TRUE(suitetest::commandOutput("ogrinfo -ro -al -so " + shap + "points.shp").contains("Feature Count: 3"));
}

TEST(InspectionFeatureQueries, ListsAndLine)
{
    Project p = openProject();
    EXPECT_TRUE(FeatureQueries::GetAllPoints().empty());
    // A missing pipeline gives an empty line rather than a failure, which the report relies on
    // when no pipeline is stored.
    EXPECT_TRUE(FeatureQueries::GetLine().empty());  // no pipeline row
    int management = -1;
    pipelineAndStation(p.db, p.dir, "116,40,0 116.5,40.1,0 117,40,0", &management);
    addNode(p.db, Special_Point("p1"), 16);
    addNode(p.db, Special_Point("p2"), 16);
    addNode(p.db, Special_Area("a1"), 17);
    Special_Polygon h1("h1");
    h1.fid = management;
    addNode(p.db, h1, 4);
    ASSERT_EQ(FeatureQueries::GetAllPoints().size(), 2u);
    // The points come back in the order in which they were added.
    EXPECT_EQ(FeatureQueries::GetAllPoints()[1].name, "p2");
    EXPECT_EQ(FeatureQueries::GetAllAreas().size(), 1u);
    ASSERT_EQ(FeatureQueries::GetAllPolygons().size(), 1u);
    EXPECT_EQ(FeatureQueries::GetAllPolygons()[0].type, 4);
    // Line.KML with an upper-case extension, every vertex kept.
    const std::vector<osg::Vec3d> line = FeatureQueries::GetLine();
    ASSERT_EQ(line.size(), 3u);
    // Compared exactly, without a tolerance: the coordinates must come through the KML text
    // unchanged.
    EXPECT_EQ(line[2], osg::Vec3d(117, 40, 0));
}

TEST(InspectionReport, PreparedLineGivesTheCoreDistances)
{
    // The lines cover no vertex, a single vertex, a plain segment, a repeated vertex (a segment of
    // no length) and vertices outside the valid latitudes or longitudes. The points include one on
    // a vertex and one with longitude 200.
    const std::vector<std::vector<osg::Vec3d>> lines = {
        {},
        {{116, 40, 0}},
        {{116, 40, 0}, {117, 40, 0}},
        {{116, 40, 0}, {116, 40, 0}, {116.3, 40.2, 0}, {116.3, 95, 0}, {116.6, 40.1, 0}, {117, 39.9, 0}},
        {{116, 88, 0}, {116, 90.5, 0}, {180.5, 89, 0}},  // no segment can be measured
    };
    const std::vector<osg::Vec3d> points = {{116.5, 40, 0},  {115, 39, 0},   {116, 40, 0},
                                            {116.3, 40.3, 0}, {200, 40, 0},   {116.45, 40.12, 0},
                                            {116, 89, 0}};
    for (const auto& line : lines) {
        const GeoPolyline prepared(line);
        for (const osg::Vec3d& p : points)
            EXPECT_EQ(prepared.DistanceTo(p.x(), p.y()), PointToPolylineDistance(line, p.x(), p.y(), 1))
                << line.size() << " vertices, point " << p.x() << " " << p.y();
    }
}

TEST(InspectionReport, NoProjectFolderGivesTheBox)
{
    Project p = openProject();
    p.para->projName = "../elsewhere";  // no folder of the project's: nothing is written anywhere
    ReportWriter writer(ReportWriter::LongPipeline);
    Boxes boxes(0);
    writer.OutPutReport(nullptr, nullptr, [] { return std::vector<Ko_StationItem>(); });
    ShapefileWriter::OutPutShap(nullptr, true);
    // Each writer first asks its question and then reports the failure: indices 0 and 2 are the
    // questions, 1 and 3 the failures.
    ASSERT_EQ(boxes.list.size(), 4u) << boxTexts(boxes);
    EXPECT_EQ(boxes.list[1].text, "输出报告失败：没有项目报告目录");
    EXPECT_EQ(boxes.list[3].text, "输出Shap失败：没有项目Shap目录");
    EXPECT_EQ(boxes.list[3].look, "critical: 确定");
    // The test stores no pipeline, so no Line.KML is in the folder and it has to be completely
    // empty.
    EXPECT_TRUE(QDir(p.dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}
