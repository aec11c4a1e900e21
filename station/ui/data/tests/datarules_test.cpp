// The data browser's rules that are tables: formula check, statistics file
// choice, group gathering by date, record sheets and batch result names.
#include "datarules.h"
#include "indexadddialog.h"
#include "savefolder.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace dataui;

TEST(FormulaCheck, AcceptsAndRefusesAsTheWorkerDoes)
{
    // A valid formula needs a band and an operator: "b1" has no operator, "3" and "-3.5" have no
    // band, while "-b1" passes through its leading minus. Neighbours need an operator between
    // them, so "2b1" and "(b1)(b2)" fail. A decimal point needs digits on both sides. The check is
    // of form alone, which is why "b1/0" is accepted.
    const struct {
        const char* formula;
        bool valid;
    } cases[] = {
        {"(b3-b2)/(b2-b1)", true}, {"b1+2", true}, {"-b1", true}, {"b1×b2", true}, {"b1*b2", true},
        {"b1/0", true}, {"(b4-b2)/(b4+b2)", true}, {"b1+2.5*b3", true},
        {"b1", false}, {"2b1", false}, {"b1b2", false}, {"b1 + b2", false}, {"B1+b2", false},
        {"b7+b1", false}, {"3", false}, {"-3.5", false}, {"b1+.5", false}, {"b1+b2+", false},
        {"b1--b2", false}, {"(b1)(b2)", false}, {"2(b1+b2)", false}, {"(b1", false}, {"b1)", false},
        {"", false}, {"b1+x", false}, {"b1+叶", false}, {"b1+2.", false}, {"(*b1)", false},
    };
    // The table holds UTF-8 text such as the multiplication sign, so it is converted explicitly;
    // the formula is printed to tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(indexAddDialog::checkFormula(QString::fromUtf8(c.formula)), c.valid) << c.formula;
}

TEST(StatisticsKind, ChosenFromTheSelectedFile)
{
    using skyproc::StatisticsIndex;
    // Names are compared without regard to case, and the suffix comes back in lower case:
    // "SN_IMG_0001_NDVI.tif" gives "_ndvi". A band image counts just with "ref_" in front, so
    // "IMG_0001_555nm.tif" is refused.
    const struct {
        const char* file;
        bool ok, isRef;
        const char* suffix;
        StatisticsIndex type;
    } cases[] = {
        {"REF_IMG_0001_660nm.tif", true, true, "_660nm.tif", StatisticsIndex::Reflectance},
        {"ref_a_555nm.tif_840nm.tif", true, true, "_840nm.tif", StatisticsIndex::Reflectance}, // the later suffix wins
        {"SN_IMG_0001_NDVI.tif", true, false, "_ndvi", StatisticsIndex::Ndvi},
        {"SN_IMG_0001_NDRE.jpg", true, false, "_ndre", StatisticsIndex::Ndre},
        {"SN_IMG_0001_GNDVI.tif", true, false, "_gndvi", StatisticsIndex::Gndvi}, // holds "_ndvi" too: the later one wins
        {"ref_ndvi.tif", false, false, "", StatisticsIndex::Ndvi},              // "ref_" names are searched for bands only
        {"IMG_0001_555nm.tif", false, false, "", StatisticsIndex::Ndvi},
        {"", false, false, "", StatisticsIndex::Ndvi},
    };
    for (const auto& c : cases) {
        const StatisticsKind k = statisticsKind(QString::fromUtf8(c.file));
        EXPECT_EQ(k.ok, c.ok) << c.file;
        // The other fields are compared for accepted files alone; in the refused rows of the table
        // they are mere fillers.
        if (c.ok) {
            EXPECT_EQ(k.isRef, c.isRef) << c.file;
            EXPECT_EQ(k.suffix, QString::fromUtf8(c.suffix)) << c.file;
            EXPECT_EQ(k.indexType, c.type) << c.file;
        }
    }
    // The refusal depends on the name: a "ref_" file without a band suffix asks for a band file,
    // and other names ask for an index or reflectance file.
    EXPECT_EQ(statisticsKind("ref_x.tif").refusal, QStringLiteral("请选择波段文件！"));
    EXPECT_EQ(statisticsKind("x.jpg").refusal, QStringLiteral("请选择NDVI,GNDVI,NDRE或单通道反射率文件！"));
}

namespace {

// A camera folder with one NDVI product and its four bands in each group.
QString cameraWithGroups(const QStringList& groups, const QString& name = "camera")
{
    // The files are left empty, because gathering goes by names and folders. A test that needs two
    // cameras at once passes a second name, so that the first camera's folder is not touched.
    const QString camera = suitetest::freshDir(name);
    for (const QString& g : groups) {
        QDir().mkpath(camera + "/" + g);
        // Besides the product and its four bands there are decoys: a colour picture, a reflectance
        // file and a rendered picture that both end in a band suffix. A search by suffix alone
        // would pick up the last two.
        for (const char* f : {"SN_IMG_NDVI.tif", "IMG_555nm.tif", "IMG_660nm.tif", "IMG_720nm.tif", "IMG_840nm.tif",
                              "IMG_RGB.jpg", "ref_IMG_555nm.tif", "渲染图_555nm.tif"}) {
            QFile file(camera + "/" + g + "/" + QString::fromUtf8(f));
            file.open(QIODevice::WriteOnly);
        }
    }
    return camera;
}

// The part before the last slash is the group, so "/x/camera/2024-05-06-10-00-00/SN_IMG_NDVI.tif"
// gives "2024-05-06-10-00-00".
QStringList groupsOf(const QStringList& files)
{
    QStringList groups;
    for (const QString& f : files)
        groups << f.section('/', -2, -2);
    return groups;
}

} // namespace

TEST(StatisticsGroups, FromTheSelectedGroupOnePerDayOutsideTheInterval)
{
    // The first entry is the selected group, and gathering goes on from there. The 5 is the least
    // distance in minutes between groups, and it holds together with the rule of one group per
    // day.
    const QStringList groups{"2024-05-06-10-00-00", "2024-05-06-10-06-00", "2024-05-07-10-04-00",
                             "2024-05-07-10-30-00", "2024-05-08-09-00-00"};
    const QString camera = cameraWithGroups(groups);
    const StatisticsKind ndvi = statisticsKind("SN_IMG_NDVI.tif");
    const GatheredFiles g = gatherFromSelected(camera, groups, 5, ndvi);
    // Six minutes later on the same day: its day is taken; the next day is,
    // once, and the day after.
    EXPECT_EQ(groupsOf(g.groupFiles),
              (QStringList{"2024-05-06-10-00-00", "2024-05-07-10-04-00", "2024-05-08-09-00-00"}));
    // Index files come with the four band images beside them, never "ref_" or rendered ones.
    EXPECT_EQ(g.bandFiles.size(), 12);
    for (const QString& f : g.bandFiles)
        EXPECT_TRUE(!f.contains("ref_") && !f.contains(QStringLiteral("渲染图"))) << f.toStdString();

    // Four minutes after the selected one, on another day: too close.
    const QStringList close{"2024-05-06-23-58-00", "2024-05-07-00-02-00"};
    EXPECT_EQ(groupsOf(gatherFromSelected(cameraWithGroups(close, "close"), close, 5, ndvi).groupFiles),
              QStringList{"2024-05-06-23-58-00"});

    // mid(4) leaves the fifth group alone, which thereby becomes the selected one. A reflectance
    // file is already the band to be measured, so the band list equals the group list and no
    // neighbours are added.
    const GatheredFiles ref = gatherFromSelected(camera, groups.mid(4), 5, statisticsKind("ref_IMG_555nm.tif"));
    EXPECT_EQ(ref.groupFiles, QStringList{camera + "/2024-05-08-09-00-00/ref_IMG_555nm.tif"});
    EXPECT_EQ(ref.bandFiles, ref.groupFiles);
}

TEST(StatisticsGroups, DateRangeTakesOneGroupPerPeriodInclusive)
{
    // The first two groups lie 30 seconds apart, the third an hour later on the same day, and the
    // last on the first second of a new month, so the periods part them differently. "bad-name"
    // has no readable date and must drop out in each case.
    const QStringList groups{"2024-05-06-10-00-00", "2024-05-06-10-00-30", "2024-05-06-11-00-00",
                             "2024-05-20-08-00-00", "2024-06-01-00-00-00", "bad-name"};
    const QString camera = cameraWithGroups(groups);
    const StatisticsKind ndvi = statisticsKind("x_ndvi.tif");
    // Both limits fall exactly on the time of a group, so a comparison that left out either end
    // would lose a group.
    const QDateTime from = QDateTime::fromString("2024-05-06-10-00-00", "yyyy-MM-dd-hh-mm-ss");
    const QDateTime to = QDateTime::fromString("2024-06-01-00-00-00", "yyyy-MM-dd-hh-mm-ss");
    const struct {
        int period;
        QStringList taken;
    } cases[] = {
        {1, {"2024-05-06-10-00-00", "2024-06-01-00-00-00"}},
        {2, {"2024-05-06-10-00-00", "2024-05-20-08-00-00", "2024-06-01-00-00-00"}},
        {0, {"2024-05-06-10-00-00", "2024-05-20-08-00-00", "2024-06-01-00-00-00"}},
        {3, {"2024-05-06-10-00-00", "2024-05-06-11-00-00", "2024-05-20-08-00-00", "2024-06-01-00-00-00"}},
        {4, {"2024-05-06-10-00-00", "2024-05-06-11-00-00", "2024-05-20-08-00-00", "2024-06-01-00-00-00"}},
    };
    // The earliest group of a period stands for it. Period 1 takes one per month, so 2024-05-20 is
    // dropped after 2024-05-06; period 3 parts 10 o'clock from 11 o'clock. This data gives the
    // same groups for 0 and 2, and for 3 and 4.
    for (const auto& c : cases)
        EXPECT_EQ(groupsOf(gatherInRange(camera, groups, from, to, c.period, ndvi).groupFiles), c.taken)
            << "period " << c.period;
    // Both ends belong to the range; one second later the first group is out.
    EXPECT_EQ(groupsOf(gatherInRange(camera, groups, from.addSecs(1), to.addSecs(-1), 2, ndvi).groupFiles),
              (QStringList{"2024-05-06-10-00-30", "2024-05-20-08-00-00"}));
}

TEST(RecordSheet, LinesOfEachKind)
{
    const QDate day(2024, 5, 7);
    // The cases below copy this map and add their own keys, so a key such as "flag" in one case
    // can't steer another.
    const QVariantMap base{{"name", "north field"}, {"lgtlat", "116.3°E,39.9°N"}, {"photoDate", "2021-05-06-10-20-30"},
                           {"vcjpg", "/p/a.jpg"}, {"thematic", "/p/t.jpg"}};
    QVariantMap gndvi = base;
    // The index number picks both the title and the formula line. The lines end in "\r\n" except
    // the last, and "photoDate" changes its last two dashes to colons and its middle one to a
    // space.
    gndvi["AlgorithmIndex"] = 1;
    QVariantMap sheet = recordSheet(gndvi, {}, day);
    EXPECT_EQ(sheet.value("title").toString(), QStringLiteral("GNDVI指数图"));
    EXPECT_EQ(sheet.value("info").toStringList(),
              (QStringList{QStringLiteral("相机名称：north field\r\n"), QStringLiteral("坐标位置：116.3°E,39.9°N\r\n"),
                           QStringLiteral("指数公式：(b4 - b1)/(b1 + b4)\r\n"),
                           QStringLiteral("拍摄时间：2021-05-06 10:20:30")}));
    // The sheet's date is the day passed in, not the day of the photograph, which is why the two
    // differ here.
    EXPECT_EQ(sheet.value("date").toString(), "2024-05-07");
    EXPECT_EQ(sheet.value("thematic").toString(), "/p/t.jpg");

    QVariantMap coverage = base;
    // The presence of "flag" with the value 0 makes this a coverage sheet, and the ratio 0.4567 is
    // printed as a percentage with two decimals, 45.67%.
    coverage["flag"] = 0;
    coverage["ratio"] = 0.4567;
    sheet = recordSheet(coverage, {}, day);
    EXPECT_EQ(sheet.value("title").toString(), QStringLiteral("植被覆盖度图"));
    EXPECT_EQ(sheet.value("info").toStringList().last(), QStringLiteral("植被覆盖度：45.67%"));

    QVariantMap custom = base;
    custom["AlgorithmIndex"] = 3;
    custom["indexName"] = "X";
    // A custom index takes its formula and explanation from the second argument, which the other
    // kinds leave empty. That gives six lines instead of the four of the GNDVI sheet, with the
    // explanation last.
    sheet = recordSheet(custom, {{"formula", "b1+b2"}, {"mark", "sum"}}, day);
    EXPECT_EQ(sheet.value("title").toString(), QStringLiteral("自定义指数图"));
    EXPECT_EQ(sheet.value("info").toStringList().size(), 6);
    EXPECT_EQ(sheet.value("info").toStringList().last(), QStringLiteral("公式说明：sum"));

    // A stored result with "flag" but no image gives no sheet; a short date is kept.
    EXPECT_TRUE(recordSheet({{"flag", 0}}, {}, day).isEmpty());
    EXPECT_EQ(captureTimeText("2021-05"), "2021-05");
}

TEST(BatchResult, NamedAfterTheFirstBandImage)
{
    QString error;
    const QStringList made = savefolder::make(suitetest::freshDir("save"), {"--groups", "1", "--cameras", "c",
                                                                           "--width", "8", "--height", "6"}, &error);
    ASSERT_EQ(made.size(), 1) << error.toStdString();
    // The name is the serial number, then the band image's name with its band part replaced by the
    // index: "IMG_0001_555nm.tif" becomes "SN1_IMG_0001_NDVI.jpg". The folder needs band images
    // but not the product itself.
    EXPECT_EQ(batchResultPath(made.first(), "SN1", skyproc::RunIndex::Ndvi), made.first() + "/SN1_IMG_0001_NDVI.jpg");
    EXPECT_EQ(batchResultPath(made.first(), "SN1", skyproc::RunIndex::Gndvi), made.first() + "/SN1_IMG_0001_GNDVI.jpg");
    EXPECT_EQ(batchResultPath(made.first(), "SN1", skyproc::RunIndex::Ndre), made.first() + "/SN1_IMG_0001_NDRE.jpg");
    // A folder without a band image has nothing to take a name from, so the path is empty and
    // callers must be ready for that.
    EXPECT_TRUE(batchResultPath(suitetest::freshDir("empty"), "SN1", skyproc::RunIndex::Ndvi).isEmpty());
}
