/*
 * Composes one multi-line text from an event map and puts it into a single label. setTriggerInfo()
 * describes a trigger setting and setMarkerInfo() a timed task; each replaces the whole text, so
 * the last call wins. For a single task the current time decides between closed, not started and a
 * percentage. The percentage needs real durations, so the packed date numbers go through
 * numberToText() and changeDateTimeToSeconds() first.
 */
#include "cameramarkerinfowidget.h"

#include "skylookhub/cmyserver.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <cmath>
#include <cstdio>
#include <ctime>

CameraMarkerInfoWidget::CameraMarkerInfoWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName("CameraMarkerInfoWidget");
    resize(270, 200);
    setWindowTitle("Form");
    setStyleSheet("#CameraMarkerInfoWidget{border:2px solid #399D2B;border-radius:4px;background:#FFFFFF;color:#000000;}");
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName("horizontalLayout");
    label = new QLabel(this);
    label->setObjectName("label");
    label->setStyleSheet("font-size:16px;font:12pt '微软雅黑';color:#000000;");
    horizontalLayout->addWidget(label);
    // Qt::Window makes this a top-level window even when it has a parent, which still owns it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    // Without this an open marker window would count as a remaining window and keep the
    // application from quitting when the last main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    label->setText(QStringLiteral("正在获取相机详情……"));
}

QString CameraMarkerInfoWidget::text() const { return label->text(); }

void CameraMarkerInfoWidget::setTitle(const QString& text) { label->setText(text); }

// Combinations not listed, such as trigger type 1, leave just the name line. A missing triggerType
// converts to 0 and reads as off.
void CameraMarkerInfoWidget::setTriggerInfo(const QVariantMap& e)
{
    QString t = QStringLiteral("相机名称：") + e.value("cameraName").toString() + "\r\n";
    const int trigger = e.value("triggerType").toInt();
    const int para = e.value("paraOne").toInt();
    if (trigger == 2 && para == 0)
        t += QStringLiteral("外部触发 上升沿");
    else if (trigger == 2 && para == 1)
        t += QStringLiteral("外部触发 下降沿");
    else if (trigger == 2 && para == 2)
        t += QStringLiteral("外部触发 PWM ") + e.value("paraTwo").toString() + QStringLiteral("毫秒");
    else if (trigger == 0)
        t += QStringLiteral("关闭");
    label->setText(t);
}

// The remainder drops the higher fields and the division the lower ones: for 20231205143007, n %
// 1000000 is 143007, and divided by 10000 that gives hour 14.
QString CameraMarkerInfoWidget::numberToText(quint64 n, bool withDate)
{
    const QString time = QStringLiteral("%1:%2:%3").arg(n % 1000000 / 10000).arg(n % 10000 / 100).arg(n % 100);
    if (!withDate)
        return time;
    return QStringLiteral("%1-%2-%3 ").arg(n / 10000000000ULL).arg(n % 10000000000ULL / 100000000ULL)
               .arg(n % 100000000ULL / 1000000ULL)
        + time;
}

// %d reads fields with or without a leading zero, so both numberToText() output and Qt's padded
// format parse. struct tm counts years from 1900 and months from 0, hence the corrections.
// Daylight saving is fixed to off for every call, so it cannot shift the difference between two
// results.
qint64 CameraMarkerInfoWidget::changeDateTimeToSeconds(const QString& text)
{
    struct tm t = {};
    std::sscanf(text.toLatin1().constData(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                &t.tm_min, &t.tm_sec);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = 0;
    return qint64(mktime(&t));
}

void CameraMarkerInfoWidget::setMarkerInfo(const QVariantMap& e)
{
    setMarkerInfo(e, QDateTime::currentDateTime());
}

void CameraMarkerInfoWidget::setMarkerInfo(const QVariantMap& e, const QDateTime& nowTime)
{
    qDebug() << "--12222----setMarkerInfo:" << e;
    const QString head = QStringLiteral("相机名称：") + e.value("CamName").toString() + "\r\n";
    // Such an event leaves the label as it is, whatever it shows at that moment.
    if (e.value("data").toUInt() != 100 || e.value("open").toUInt() != 1)
        return;
    // Other work modes have no timed task to describe, so the name alone is shown.
    if (e.value("workmode").toUInt() != 1) {
        label->setText(head);
        return;
    }
    const float interval = e.value("paraone").toFloat();
    const QString hours = QStringLiteral("%1小时").arg(int(interval / 3600.0f));
    const QString minutes = QStringLiteral("%1分").arg(int(interval) % 3600 / 60);
    const quint64 begin = e.value("begintime").toULongLong(), end = e.value("endtime").toULongLong();
    // A repeating task gets times of day and no progress, as it has no final end to measure
    // against.
    if (e.value("repeat").toInt() != 0) {
        const QString mode = QStringLiteral("定时触发") + QStringLiteral(" 重复任务") + QStringLiteral(" 间隔时间：")
            + hours + minutes;
        const QString times = QStringLiteral("起始时间点：") + numberToText(begin, false) + "\n"
            + QStringLiteral("结束时间点：") + numberToText(end, false);
        label->setText(head + mode + "\r\n" + times);
        return;
    }
    const QString mode = QStringLiteral("定时触发") + QStringLiteral(" 单次任务") + QStringLiteral(" 间隔：") + hours + minutes;
    const QString times = QStringLiteral("起始时间：") + numberToText(begin, true) + "\n" + QStringLiteral("结束时间：")
        + numberToText(end, true);
    quint64 now = 0;
    CMyServer::changeDateTimeToNumber(nowTime, now);
    // The end is tested first and belongs to the closed state, so below this point the current
    // time lies before the end.
    if (now >= end) {
        label->setText(head + QStringLiteral("任务状态：关闭"));
        return;
    }
    if (now < begin) {
        label->setText(head + mode + "\r\n" + times + QStringLiteral("\r\n任务进度：未开始"));
        return;
    }
    // An interval of 0 or less gives no meaningful total: show no percentage.
    QString progress = QStringLiteral("--");
    if (interval > 0) {
        // Packed numbers compare correctly but cannot be subtracted: 090000 - 085900 is 4100,
        // although only 60 seconds lie between. Hence the conversion to seconds.
        const qint64 b = changeDateTimeToSeconds(numberToText(begin, true));
        const qint64 en = changeDateTimeToSeconds(numberToText(end, true));
        const qint64 cur = changeDateTimeToSeconds(nowTime.toString("yyyy-MM-dd hh:mm:ss"));
        // The extra 1 counts the shot at the start itself. From 8:00 to 9:00 every 600 s the total
        // is 6 + 1 = 7; at 8:25, 1500 / 600 = 2.5 rounds up to 3, giving 300 / 7 = 42%. Before the
        // end, done is at most total - 1, so 100% is not reached.
        const qint64 total = qint64(std::ceil(float(en - b) / interval) + 1);
        const qint64 done = qint64(std::ceil(float(cur - b) / interval));
        const qint64 percent = total > 0 ? done * 100 / total : 0;
        qDebug() << "--12222----setMarkerInfo:" << total << done << percent;
        progress = QStringLiteral("%1%").arg(percent);
    }
    label->setText(head + mode + "\r\n" + times + QStringLiteral("\r\n任务进度：") + progress);
}

// A QWidget subclass does not draw its style sheet's border and background by itself; this hands
// the drawing to the style.
void CameraMarkerInfoWidget::paintEvent(QPaintEvent*)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}
