// The marker pop-up's texts from work-mode and timed-task replies.
#include "cameramarkerinfowidget.h"

#include <gtest/gtest.h>

namespace {
// Expected opening of the pop-up's text once a camera's data is shown. A case whose tail is empty
// expects this name line alone.
const QString head = QString::fromUtf8("相机名称：Cam1\r\n");

// Builds a timed-task reply. Begin and end are decimal date-times (20230601100000 is 2023-6-1
// 10:00:00), and the interval is in seconds.
QVariantMap task(quint64 begin, quint64 end, float interval, int repeat, unsigned workmode = 1)
{
    return {{"CamName", "Cam1"}, {"data", 100}, {"open", 1}, {"workmode", workmode}, {"repeat", repeat},
            {"begintime", begin}, {"endtime", end}, {"paraone", interval}};
}
} // namespace

TEST(MarkerPopup, TriggerTexts)
{
    // The PWM text takes its milliseconds from paraTwo, fixed at 100 below. Trigger 0 gives "关闭"
    // whatever the para.
    const struct { int trigger, para; const char* tail; } cases[] = {
        {2, 0, "外部触发 上升沿"}, {2, 1, "外部触发 下降沿"}, {2, 2, "外部触发 PWM 100毫秒"},
        {2, 3, ""}, {1, 0, ""}, {0, 5, "关闭"}};
    // One pop-up serves all the cases, so each call has to replace the text of the one before.
    CameraMarkerInfoWidget popup;
    EXPECT_EQ(popup.text(), QString::fromUtf8("正在获取相机详情……"));
    for (const auto& c : cases) {
        popup.setTriggerInfo({{"cameraName", "Cam1"}, {"triggerType", c.trigger}, {"paraOne", c.para}, {"paraTwo", 100}});
        EXPECT_EQ(popup.text(), head + QString::fromUtf8(c.tail)) << c.trigger << "/" << c.para;
    }
}

TEST(MarkerPopup, TaskTexts)
{
    const QDateTime now(QDate(2023, 6, 1), QTime(11, 30, 0));
    const QString single = head + QString::fromUtf8("定时触发 单次任务 间隔：1小时0分\r\n起始时间：2023-6-1 10:0:0\n结束时间：2023-6-1 12:0:0");
    // At 11:30, 90 of 120 minutes have passed, yet 66% is expected and not 75%, so progress is not
    // the plain share of elapsed time. An end equal to now already counts as closed. A repeating
    // task shows times of day without its dates, and work mode 0 leaves the name line alone.
    const struct { QVariantMap map; QDateTime now; QString text; } cases[] = {
        {task(20230601100000, 20230601120000, 3600, 0), now, single + QString::fromUtf8("\r\n任务进度：66%")},
        {task(20230601100000, 20230601120000, 3600, 0), QDateTime(QDate(2023, 6, 1), QTime(10, 0)),
         single + QString::fromUtf8("\r\n任务进度：0%")},
        {task(20230601100000, 20230601120000, 3600, 0), QDateTime(QDate(2023, 6, 1), QTime(9, 0)),
         single + QString::fromUtf8("\r\n任务进度：未开始")},
        {task(20230601100000, 20230601113000, 3600, 0), now, head + QString::fromUtf8("任务状态：关闭")},
        // An interval of 0 gives no percentage, never a division by zero.
        {task(20230601100000, 20230601120000, 0, 0), now,
         head + QString::fromUtf8("定时触发 单次任务 间隔：0小时0分\r\n起始时间：2023-6-1 10:0:0\n结束时间：2023-6-1 12:0:0\r\n任务进度：--")},
        {task(19701010080000, 19701010170500, 5400, 1), now,
         head + QString::fromUtf8("定时触发 重复任务 间隔时间：1小时30分\r\n起始时间点：8:0:0\n结束时间点：17:5:0")},
        {task(20230601100000, 20230601120000, 59, 0, 0), now, head},
    };
    for (const auto& c : cases) {
        // A fresh pop-up for each case, so no text is left over from the previous one.
        CameraMarkerInfoWidget popup;
        popup.setMarkerInfo(c.map, c.now);
        EXPECT_EQ(popup.text(), c.text) << c.text.toStdString();
    }
    // With open at 0 the reply is ignored: the waiting text stays, though the same task was
    // displayed above.
    CameraMarkerInfoWidget popup;
    QVariantMap closed = task(20230601100000, 20230601120000, 3600, 0);
    closed["open"] = 0;
    popup.setMarkerInfo(closed, now);
    EXPECT_EQ(popup.text(), QString::fromUtf8("正在获取相机详情……"));
}
