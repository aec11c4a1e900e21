// The region statistics form and its chart: the y scale and the x labels as
// tables, the date range, the run states, means paired with their folders by
// path, and the export.
#include "boardfixture.h"
#include "datastatisticsform.h"
#include "reflectivitywidget.h"

#include <QDateTimeEdit>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include <qcustomplot.h>

namespace {

// Checks the region statistics form and its chart by playing both ends of a run. Tests hand in
// result maps as the worker would, click the form's buttons, then read back axis labels, graph
// points, signals, message boxes and the exported text. The key "flag" in a result map steers the
// form: 0 reports progress, while 1, 2 and -1 each leave it ready for the next run. Mean values
// carry no folder themselves, so they are paired through "meanFiles" when it is present and by
// order otherwise.
QStringList labels(QCPAxis* axis)
{
    auto ticker = axis->ticker().dynamicCast<QCPAxisTickerText>();
    return ticker ? QStringList(ticker->ticks().values()) : QStringList();
}

// Builds the map of a finished run. "meanFiles" is left out altogether when no files are given, so
// the receiver takes its pairing by order.
QVariantMap finished(const QStringList& thumbnails, const QList<float>& means, const QStringList& files = {})
{
    QVariantMap m{{"flag", 1}, {"thumbnails", thumbnails}, {"meanValues", QVariant::fromValue(means)}};
    if (!files.isEmpty())
        m["meanFiles"] = files;
    return m;
}

} // namespace

TEST(ReflectanceChart, YScaleTable)
{
    struct Case {
        QList<float> values;
        QString first, second, last;
        double lower, upper;
    } cases[] = {
        {{2.0f, 5.0f}, "0.000", "0.550", "5.500", -0.55, 5.5},
        {{0.2f, 0.5f}, "0.00", "0.06", "0.55", -0.055, 0.55},
        {{-1.0f, 2.0f}, "-1.100", "-0.770", "2.200", -1.43, 2.2},
        {{0.004f}, "0.0000", "0.0004", "0.0044", -0.00044, 0.0044},
    };
    for (const Case& c : cases) {
        const reflectivityWidget::YScale s = reflectivityWidget::fitYScale(c.values);
        ASSERT_EQ(s.labels.size(), 11);
        EXPECT_EQ(s.labels.first(), c.first);
        EXPECT_EQ(s.labels[1], c.second);
        EXPECT_EQ(s.labels.last(), c.last);
        EXPECT_NEAR(s.lower, c.lower, 1e-6);
        EXPECT_NEAR(s.upper, c.upper, 1e-6);
    }
}

TEST(ReflectanceChart, OneLabelPerGroupAndValuesByPath)
{
    reflectivityWidget chart(nullptr, 1);
    chart.initXName({"a", "b", "c"});
    // Three names end the axis at 4, one place beyond the last name.
    EXPECT_DOUBLE_EQ(chart.plot()->xAxis->range().upper, 4);
    // A label that is not among the names must not create a graph.
    chart.addData("1", "not-a-label", 3.0);
    EXPECT_EQ(chart.plot()->graphCount(), 0);

    // A ".jpg" and a ".tif" per group: one label per group, from the folder.
    const QStringList thumbs{"cam\\2021-04-30-08-30-00\\x.jpg", "cam\\2021-04-30-08-30-00\\x_NDVI.tif",
                             "cam\\2021-05-01-10-00-00\\y.jpg", "cam\\2021-05-01-10-00-00\\y_NDVI.tif",
                             "cam\\2021-05-02-10-00-00\\z.jpg", "cam\\2021-05-02-10-00-00\\z_NDVI.tif"};
    // Six paths but three values: without "meanFiles" each value goes to one folder, not to one
    // path.
    chart.setMeanValueSeries(finished(thumbs, {0.3f, 0.4f, 0.5f}));
    EXPECT_EQ(chart.xNames(), QStringList({"2021-04-30-08-30-00", "2021-05-01-10-00-00", "2021-05-02-10-00-00"}));
    ASSERT_GE(chart.plot()->graphCount(), 1);
    EXPECT_EQ(chart.plot()->graph(0)->data()->size(), 3);
    EXPECT_EQ(labels(chart.plot()->yAxis).size(), 11);

    // The worker skipped the middle group: its two values belong to the
    // first and last folders, not to the first two.
    chart.clearChart();
    EXPECT_EQ(chart.plot()->graphCount(), 0);
    // thumbs[1] lies in the first folder and thumbs[5] in the third, so the middle folder must
    // lose its label as well as its point.
    chart.setMeanValueSeries(finished(thumbs, {0.3f, 0.5f}, {thumbs[1], thumbs[5]}));
    EXPECT_EQ(chart.xNames(), QStringList({"2021-04-30-08-30-00", "2021-05-02-10-00-00"}));
    auto data = chart.plot()->graph(0)->data();
    ASSERT_EQ(data->size(), 2);
    EXPECT_FLOAT_EQ(float(data->at(1)->value), 0.5f);

    // An empty run changes nothing and does not fail.
    chart.clearChart();
    chart.setMeanValueSeries(finished({}, {}));
    EXPECT_EQ(labels(chart.plot()->yAxis).size(), 11);
}

// The files list the later folder first, so a range taken from the first and last entries would
// come out reversed. boxes is declared before form and therefore outlives it.
class StatisticsForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.setIndexInfo(0, "_ndvi", "cam");
        form.setGroupFiles(false, files, {}, 0);
    }
    void drawRegion() { form.slotonPolygon(0, {"1,1", "9,1", "9,9", "1,9"}); }
    boardfixture::Boxes boxes;
    dataStatisticsForm form;
    QStringList files{"cam\\2021-05-01-10-00-00\\y.jpg", "cam\\2021-05-01-10-00-00\\y_NDVI.tif",
                      "cam\\2021-04-30-08-30-00\\x.jpg", "cam\\2021-04-30-08-30-00\\x_NDVI.tif"};
};

TEST_F(StatisticsForm, DateRangeFromTheFoldersAndItsChanges)
{
    EXPECT_EQ(form.startEdit()->dateTime(), QDateTime(QDate(2021, 4, 30), QTime(8, 30)));
    EXPECT_EQ(form.endEdit()->dateTime(), QDateTime(QDate(2021, 5, 1), QTime(10, 0)));
    EXPECT_EQ(form.thumbnails()->count(), 2);
    EXPECT_EQ(form.thumbnails()->iconSize(), QSize(100, 100));

    // The spy is attached after SetUp(), so signals from the initial range are not counted.
    QSignalSpy spy(&form, &dataStatisticsForm::signalDateTimeChanged);
    form.findChild<QRadioButton*>("radioButton_H")->setChecked(true);
    // One change of the radio button emits twice, and both maps must carry the new type.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toMap()["type"].toInt(), 3);
    EXPECT_EQ(spy[1][0].toMap()["type"].toInt(), 3);

    // An end equal to the start is refused too: the box appears and the signal count stays at 2.
    form.endEdit()->setDateTime(form.startEdit()->dateTime());
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(boxes.seen.value(0), QStringLiteral("历史数据统计|终止时间应大于开始时间！"));
}

TEST_F(StatisticsForm, RunStatesAndExport)
{
    QSignalSpy spy(&form, &dataStatisticsForm::signalROIMeanValue);
    auto* run = form.findChild<QToolButton*>("toolButton_30");
    run->click();
    EXPECT_EQ(boxes.seen.value(0), QStringLiteral("历史数据统计|请框选ROI区域！"));
    drawRegion();
    // The first click starts the run, and the second meets a form that is still busy, so it gives
    // a box and no second request.
    run->click();
    run->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(boxes.seen.value(1), QStringLiteral("系统提示|指数均值计算正在进行中，请稍后再试！"));
    const QVariantMap request = spy[0][0].toMap();
    EXPECT_EQ(request["thumbnails"].toStringList(), files);
    EXPECT_EQ(request["indexType"].toInt(), 0);

    form.slotOnMeanValueListFromThread({{"flag", 0}, {"percentage", 99.6f}});
    // The percentage is cut, not rounded: 99.6 shows as 99, so the bar does not look full while
    // the run goes on.
    EXPECT_EQ(form.progressBar()->value(), 99);
    EXPECT_FALSE(form.isReady());
    form.slotOnMeanValueListFromThread({{"flag", 2}, {"roiTif", "/x.tif"}});
    EXPECT_EQ(form.progressBar()->value(), 0);
    EXPECT_TRUE(form.isReady());
    // A new run is started first, since the form is already ready here and isReady() would
    // otherwise prove nothing about the error path.
    run->click();
    form.slotOnMeanValueListFromThread({{"flag", -1}, {"error", "cannot read /x.tif"}});
    EXPECT_TRUE(form.isReady());
    EXPECT_EQ(boxes.seen.last(), QStringLiteral("历史数据统计|cannot read /x.tif"));

    // Export after a finished run: one line per value, with its own folder.
    run->click();
    // files[3] is the second ".tif" in the list. Pairing by order would print y_NDVI.tif, so the
    // expected x_NDVI.tif shows that the path decides.
    form.slotOnMeanValueListFromThread(finished(files, {0.25f}, {files[3]}));
    const QString out = suitetest::freshDir("export") + "/means.txt";
    form.setExportFileForTest(out);
    form.findChild<QToolButton*>("toolButton_31")->click();
    EXPECT_EQ(boxes.seen.last(), QStringLiteral("系统提示|结果导出成功"));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "1,1;9,1;9,9;1,9\nx_NDVI.tif   2021-04-30-08-30-00   0.25\n");

    // The parent folder of this path does not exist, so the file cannot be opened and the export
    // must report failure.
    form.setExportFileForTest(out + ".missing/dir/x.txt");
    form.findChild<QToolButton*>("toolButton_31")->click();
    EXPECT_EQ(boxes.seen.last(), QStringLiteral("系统提示|结果导出失败！"));
}

// With an empty name list the k-th value belongs to the k-th ".tif" entry and ".jpg" entries are
// skipped: 0.5 goes to a.tif in d1 and 0.125 to b.tif in d2.
TEST(StatisticsExport, WithoutNamesValuesFollowTheTifEntriesInOrder)
{
    const QStringList files{"c\\d1\\a.jpg", "c\\d1\\a.tif", "c\\d2\\b.jpg", "c\\d2\\b.tif"};
    EXPECT_EQ(dataStatisticsForm::exportText({"1,2", "3,4", "5,6"}, files, {0.5f, 0.125f}, {}),
              "1,2;3,4;5,6\na.tif   d1   0.5\nb.tif   d2   0.125\n");
}
