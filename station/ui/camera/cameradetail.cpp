/*
 * Lays out a fixed sheet of caption and value labels and rewrites single labels as the hub's
 * signals arrive. The constructor gives each value label an object name, and the slots find it
 * again by that name through label(). Texts come partly from the signal's map and partly from the
 * hub's fields for the current camera. The two capture labels are shared: one slot writes the
 * trigger type, another the timed task's interval and times, so whichever signal comes later
 * decides what is shown.
 */
#include "cameradetail.h"

#include "skylookhub/cmyserver.h"
#include "public.h"

#include <QDateTime>
#include <QDebug>
#include <QLabel>

namespace {
const char* kCaptionStyle = "font-family:'微软雅黑';font-size:16px;color:#000000;";
const char* kValueStyle = "font-family:'微软雅黑';font-size:16px;color:rgb(40,125,35);";
// Placeholder that a reset writes before the known values are filled in; coordinates have their
// own row of dashes in coordinatesText().
const QString kUnknown = QStringLiteral("------");

// Fetches the pointer anew at each call instead of caching it. It can be null, so callers test it
// before use.
CMyServer* hub()
{
    return Public::shared()->m_pServer;
}
} // namespace

cameraDetail::cameraDetail(QWidget* parent) : QWidget(parent)
{
    resize(552, 341);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* info = new QWidget(this);
    info->setObjectName("widget_info");
    info->setGeometry(0, 0, 541, 321);
    // x is a column index, 0 or 1, not a pixel position, while y and width are pixels. The value
    // string is the object name the slots look up, so renaming one here means renaming it in every
    // label() call too.
    struct Row { const char* caption; const char* value; int x; int y; int width; };
    const Row rows[] = {
        {"相机名称：", "label_camera_name", 0, 10, 160},      {"SN：", "label_camera_no", 1, 10, 200},
        {"地点：", "label_camera_didian", 0, 50, 160},        {"经纬度：", "label_camera_jingweidu", 1, 50, 200},
        {"相机温度：", "label_camera_wendu", 0, 90, 160},     {"存储容量：", "label_camera_rongliang", 1, 90, 200},
        {"在线状态：", "label_camera_online", 0, 130, 160},   {"功率模式：", "label_camera_powermode", 1, 130, 200},
        {"固件版本：", "label_camera_appver", 0, 170, 160},   {"拍照模式：", "label_camera_capture", 0, 210, 391},
    };
    // Column 0 puts the caption at 10 and the value at 90, column 1 at 260 and 340. The widths fit
    // this grid: 90 + 160 = 250 ends before the second caption, and 340 + 200 = 540 stays inside
    // the 541 wide sheet.
    for (const Row& r : rows) {
        auto* c = new QLabel(QString::fromUtf8(r.caption), info);
        // The caption's name is the value's name plus a suffix, which lets the constructor hide a
        // whole row further down.
        c->setObjectName(QString::fromLatin1(r.value) + "_caption");
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c->setStyleSheet(kCaptionStyle);
        c->setGeometry(r.x ? 260 : 10, r.y, 80, 21);
        auto* v = new QLabel(info);
        v->setObjectName(r.value);
        v->setStyleSheet(kValueStyle);
        v->setGeometry(r.x ? 340 : 90, r.y, r.width, 21);
    }
    // Continues the capture row, which starts at y 210: the second label holds the start and end
    // lines of a timed task, so it is taller and wraps.
    auto* more = new QLabel(info);
    more->setObjectName("label_camera_capture_buchong");
    more->setStyleSheet(kValueStyle);
    more->setGeometry(90, 230, 411, 61);
    more->setWordWrap(true);
    more->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The power row is hidden, not left out. Its label must exist because the slots write to it
    // without a null test, and value() can still read it.
    info->findChild<QLabel*>("label_camera_powermode_caption")->hide();
    label("label_camera_powermode")->hide();

    // Connections are made once, here; with no hub at construction the page stays unconnected. The
    // slots are plain member functions, which works because these are pointer-to-member connects.
    // Having this as receiver ends them when the page is destroyed.
    if (CMyServer* s = hub()) {
        connect(s, &CMyServer::sgReturnClearCameraPlayOnDialogToWidget, this,
                &cameraDetail::slotOnClearCameraPlayOnWidget);
        connect(s, &CMyServer::sgReturnCurrentCameraLocationNameDataToWidget, this,
                &cameraDetail::slotOnLocationNameValueOnWidget);
        connect(s, &CMyServer::sgReturnCameraTemperatureDataToWidget, this,
                &cameraDetail::slotOnPlayTemperatureValueOnWidget);
        connect(s, &CMyServer::sgReturnCardLeftDataToWidget, this, &cameraDetail::slotOnPlayCardLeftValueOnWidget);
        connect(s, &CMyServer::sgReturnCameraPowerToWidget, this, &cameraDetail::slotOnPlayPowerValueOnWidget);
        connect(s, &CMyServer::sgReturnCameraConfigurationDataToWidget, this, &cameraDetail::slotOnPlayValueOnWidget);
        connect(s, &CMyServer::sgReturnCameraRenwuToWidget, this, &cameraDetail::slotOnPlayCameraRenwuValueOnWidget);
    }
}

cameraDetail::~cameraDetail() = default;

// The labels are grandchildren, below widget_info, and findChild searches recursively by default.
// An unknown name gives null, which the slots do not test, so they must pass names from the
// constructor's table.
QLabel* cameraDetail::label(const char* name) const
{
    return findChild<QLabel*>(name);
}

QString cameraDetail::value(const char* labelName) const
{
    QLabel* l = label(labelName);
    return l ? l->text() : QString();
}

// Compares the report's serial number with the hub's current one at the moment the report arrives,
// so a late report from the previously selected camera is dropped. Without a hub nothing counts as
// selected. A null logLine makes the rejection silent.
bool cameraDetail::isSelected(const QVariantMap& map, const char* logLine) const
{
    CMyServer* s = hub();
    if (s && map.value("sn").toString() == s->m_strCurrentSn)
        return true;
    if (logLine)
        qDebug() << logLine;
    return false;
}

// The numbers only decide whether a part is shown and which letter it gets; the digits come from
// the texts as passed. "39.9" and "116.4" give "39.9° N,116.4° E"; with a longitude of 0 the
// result stops at "39.9° N,".
QString cameraDetail::coordinatesText(const QString& latText, double lat, const QString& lonText, double lon)
{
    QString text = QStringLiteral("----------");
    if (lat != 0)
        text = QStringLiteral("%1°").arg(latText) + (lat > 0 ? " N," : " S,");
    if (lon != 0)
        text += QStringLiteral("%1°").arg(lonText) + (lon > 0 ? " E" : " W");
    return text;
}

void cameraDetail::slotOnClearCameraPlayOnWidget(QVariantMap map)
{
    // Offline is the state after a reset; slotOnLocationNameValueOnWidget sets the real one when
    // the query is answered.
    label("label_camera_online")->setText(QStringLiteral("离线"));
    // Placeholders go in first and the known values overwrite them below. Temperature, storage and
    // power mode keep the dashes until a report arrives, so no reading of the previous camera
    // stays on screen.
    for (const char* name : {"label_camera_name", "label_camera_jingweidu", "label_camera_didian",
                             "label_camera_powermode", "label_camera_wendu", "label_camera_rongliang",
                             "label_camera_no", "label_camera_appver"})
        label(name)->setText(kUnknown);
    label("label_camera_capture")->setText(QStringLiteral("关闭"));
    label("label_camera_capture_buchong")->clear();

    // These three are already known from the selection and need no answer from the camera. Without
    // a hub they keep the placeholder.
    if (CMyServer* s = hub()) {
        label("label_camera_name")->setText(s->m_strCurrentName);
        label("label_camera_didian")->setText(s->m_strCurrentPlace);
        label("label_camera_no")->setText(s->m_strCurrentSn);
    }
    label("label_camera_appver")->setText(map.value("cameraAppVer").toString());
    const double lat = map.value("cameraLat").toDouble(), lon = map.value("cameraLon").toDouble();
    // QString::number keeps six significant digits, so 116.397428 is shown here as 116.397,
    // whereas the query's answer is shown with the digits it was sent with.
    label("label_camera_jingweidu")->setText(coordinatesText(QString::number(lat), lat, QString::number(lon), lon));
}

void cameraDetail::slotOnLocationNameValueOnWidget(QVariantMap map)
{
    // Latitude and longitude are kept as received for display and converted only for the zero and
    // sign tests.
    const QString latText = map.value("OnLat").toString(), lonText = map.value("OnLon").toString();
    const QString coordinates = coordinatesText(latText, latText.toDouble(), lonText, lonText.toDouble());
    label("label_camera_jingweidu")->setText(coordinates);
    label("label_camera_appver")->setText(map.value("appVer").toString());
    // Name and place are taken from the hub's current values; the ones in the map go only to the
    // log line.
    if (CMyServer* s = hub()) {
        label("label_camera_name")->setText(s->m_strCurrentName);
        label("label_camera_didian")->setText(s->m_strCurrentPlace);
    }
    // Only 1 means online. A missing or non-numeric value converts to 0 and shows as offline.
    label("label_camera_online")->setText(map.value("OnLine").toInt() == 1 ? QStringLiteral("在线")
                                                                           : QStringLiteral("离线"));
    qDebug() << "slotOnLocationNameValueOnWidget" << map.value("cameraName").toString()
             << map.value("camerPlace").toString() << map.value("OnLine").toInt() << lonText << latText << coordinates;
}

void cameraDetail::slotOnPlayTemperatureValueOnWidget(QVariantMap map)
{
    if (!isSelected(map, nullptr))
        return;
    // The report counts in hundredths of a degree: 2550 becomes 25.5 and is shown as "25.5℃".
    const float celsius = map.value("temperature").toUInt() / 100.0f;
    label("label_camera_wendu")->setText(QStringLiteral("%1℃").arg(double(celsius)));
}

void cameraDetail::slotOnPlayCardLeftValueOnWidget(QVariantMap map)
{
    if (!isSelected(map, nullptr))
        return;
    // Both figures are divided by 1024 to give GB, as doubles so that fractions survive: 1536 of
    // 30720 is shown as "1.50GB/30.00GB".
    const double left = map.value("leftCapicity").toUInt() / 1024.0, total = map.value("totalCapicity").toUInt() / 1024.0;
    label("label_camera_rongliang")
        ->setText(QString::number(left, 'f', 2) + "GB/" + QString::number(total, 'f', 2) + "GB");
}

void cameraDetail::slotOnPlayPowerValueOnWidget(QVariantMap map)
{
    const int mode = map.value("powerMode").toInt();
    // Values other than 0 and 1 leave the label as it was. toInt() gives 0 for a missing key,
    // which then reads as full power.
    if (mode != 0 && mode != 1)
        return;
    const QString text = mode == 0 ? QStringLiteral("全功率") : QStringLiteral("低功率");
    label("label_camera_powermode")->setText(text);
    qDebug() << "powerMode" << text;
}

void cameraDetail::slotOnPlayValueOnWidget(QVariantMap map)
{
    if (!isSelected(map, "slotOnPlayCameraRenwuValueOnWidget,,,,,,not device no"))
        return;
    QLabel* capture = label("label_camera_capture");
    QLabel* more = label("label_camera_capture_buchong");
    // Type 1 sets only the heading here; the interval and times of the timed task come with
    // slotOnPlayCameraRenwuValueOnWidget. Values other than 1 and 2 show the trigger as off.
    const int trigger = map.value("triggerType").toInt();
    if (trigger == 1) {
        capture->setText(QStringLiteral("定时触发"));
    } else if (trigger == 2) {
        // For an external trigger paraOne picks the edge or PWM, and paraTwo is read only for PWM,
        // in milliseconds: 12.5 ends the text with "PWM 12.5毫秒". Another paraOne leaves the
        // heading unchanged.
        switch (map.value("paraOne").toInt()) {
        case 0: capture->setText(QStringLiteral("外部触发 上升沿")); break;
        case 1: capture->setText(QStringLiteral("外部触发 下降沿")); break;
        case 2: {
            qDebug() << "slotOnPlayValueOnWidget:" << map.value("paraTwo").toFloat();
            const QString text = QStringLiteral("外部触发 PWM ") + QString::number(map.value("paraTwo").toFloat())
                               + QStringLiteral("毫秒");
            capture->setText(text);
            qDebug() << "slotOnPlayValueOnWidget:" << text;
            break;
        }
        default: break;
        }
        // An external trigger has no start and end, so lines left by an earlier timed task are
        // removed.
        more->clear();
    } else {
        capture->setText(QStringLiteral("关闭"));
    }
    label("label_camera_no")->setText(map.value("sn").toString());
}

void cameraDetail::slotOnPlayCameraRenwuValueOnWidget(QVariantMap map)
{
    if (!isSelected(map, "slotOnPlayCameraRenwuValueOnWidget,,,,,,not device no"))
        return;
    // Only an open task with workmode 1 and a data code of 100 is shown. Anything else returns
    // before the labels are touched, so the text already there stays.
    if (map.value("data").toInt() != 100 || map.value("open").toUInt() != 1 || map.value("workmode").toUInt() != 1)
        return;
    const float interval = map.value("paraone").toFloat();
    // The interval is in seconds: 5400 gives 1 hour and (5400 % 3600) / 60 = 30 minutes. Leftover
    // seconds are dropped, so 5430 reads the same.
    const int hours = int(interval / 3600);
    const int minutes = (int(interval) % 3600) / 60;
    const QString every = QStringLiteral("%1小时").arg(hours) + QStringLiteral("%1分").arg(minutes);
    const quint64 begin = map.value("begintime").toULongLong(), end = map.value("endtime").toULongLong();
    QLabel* capture = label("label_camera_capture");
    QLabel* more = label("label_camera_capture_buchong");
    // A repeating task is described by its times of day alone. It is not compared with the current
    // time, because its end does not finish it.
    if (map.value("repeat").toUInt() != 0) {
        QString from, to;
        changeNumberToDateTime(begin, from, false);
        changeNumberToDateTime(end, to, false);
        capture->setText(QStringLiteral("定时触发 重复任务 间隔时间：") + every);
        more->setText(QStringLiteral("起始时间点：") + from + "\n" + QStringLiteral("结束时间点：") + to);
        return;
    }
    // Both strings must start empty, since the conversion with a date appends to its argument.
    QString from, to;
    changeNumberToDateTime(begin, from, true);
    changeNumberToDateTime(end, to, true);
    quint64 now = 0;
    CMyServer::changeDateTimeToNumber(QDateTime::currentDateTime(), now);
    // The year is in the highest digits, so comparing the numbers compares the moments. With an
    // end of 20230601090000 the task still shows at 08:59:59 and counts as off from 09:00:00 on.
    if (now < end) {
        capture->setText(QStringLiteral("定时触发 单次任务 间隔：") + every);
        more->setText(QStringLiteral("起始时间：") + from + "\n" + QStringLiteral("结束时间：") + to);
    } else {
        capture->setText(QStringLiteral("关闭"));
        more->clear();
    }
}

// Cuts two decimal digits per field with remainder and division, the year being what is left on
// top. 20231205143007 gives 2023, 12, 5, 14, 30 and 7, thus "2023-12-5 14:30:7". Fields are not
// range-checked.
void cameraDetail::changeNumberToDateTime(quint64 number, QString& text, bool withDate)
{
    const quint64 year = number / 10000000000ULL;
    const quint64 month = number % 10000000000ULL / 100000000ULL;
    const quint64 day = number % 100000000ULL / 1000000ULL;
    const quint64 hour = number % 1000000ULL / 10000ULL;
    const quint64 minute = number % 10000ULL / 100ULL;
    const quint64 second = number % 100ULL;
    const QString time = QStringLiteral("%1:%2:%3").arg(hour).arg(minute).arg(second);
    if (withDate)
        text += QStringLiteral("%1-%2-%3 ").arg(year).arg(month).arg(day) + time;
    else
        text = time;
}
