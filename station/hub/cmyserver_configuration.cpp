// CMyServer: the camera configuration, the readiness check before a run and
// the advanced settings (daily schedule, save path, page state).
#include "skylookhub/cmyserver.h"

#include "catalogtext.h"
#include "skylooklink/cameraprotocol.h"
#include "skylookhub/cmyfilesave.h"

#include "skylookhub/sqldriver.h"
#include "skylookhub/stationdb.h"

#include <QDateTime>
#include <QDebug>

using namespace camproto;
using namespace catalogtext;

namespace {

// A function-local static is built on first use, so the hook can be set at any point of start-up.
// It is shared by all CMyServer objects and stays empty until setMessageBoxHook is called.
CMyServer::MessageBoxHook& messageBoxHook()
{
    static CMyServer::MessageBoxHook hook;
    return hook;
}

} // namespace

// ---------------------------------------------------------------- configuration

void CMyServer::setMessageBoxHook(MessageBoxHook hook) { messageBoxHook() = std::move(hook); }

// Passes the message to the installed hook, or writes it to the log when there is none, so code
// without a user interface can still run the checks.
void CMyServer::showInformation(const QString& title, const QString& text)
{
    if (messageBoxHook())
        messageBoxHook()(title, text);
    else
        qWarning() << "message box without a handler:" << title << text;
}

// Returns 1 when the camera may run and -1 after showing the message for the first failed step.
// Each camera needs exactly three registration rows and one grey board row. An empty sn checks
// every camera in CAMERA_INFO_T and stops at the first that fails.
int CMyServer::checkOneCameraInTableCalibrationAndPictureCorrect(QString sn)
{
    // A query that fails or gives no row passes its step.
    auto count = [this](const char* sql, const QString& s, int* n) {
        if (!m_pSqlDriver)
            return false;
        const SqlResultMap r = m_pSqlDriver->execSql(QString::fromLatin1(sql), {s});
        // The result is read under the column name "count(*)", so a statement given to this helper
        // must not rename that column: the missing key would read as 0 and fail the step.
        const QVariantList rows = r.value("data").toList();
        if (r.value("result").toString() != QLatin1String("success") || rows.isEmpty())
            return false;
        *n = rows.first().toMap().value("count(*)").toInt();
        return true;
    };
    const char* regSql = "select count(*) from CAMERA_IMAGEREGISTRATION_T where CamSN = ?;";
    const char* greySql = "select count(*) from CAMERA_CHANNEL_INFO_T where CamSN = ?;";
    int n = 0;
    if (!sn.isEmpty()) {
        qDebug() << "checkOneCameraInTableCalibrationAndPictureCorrect" << sn;
        // n is compared only after count() returned true, since a failed query leaves it at its
        // former value.
        if (count(regSql, sn, &n) && n != 3) {
            showInformation(QStringLiteral("提示"), QStringLiteral("当前终端设备未配准，请先进行配准操作！"));
            return -1;
        }
        if (count(greySql, sn, &n) && n != 1) {
            showInformation(QStringLiteral("提示"), QStringLiteral("当前终端灰板区域未选取！"));
            return -1;
        }
        return 1;
    }
    // Same outcome as a failed query in the helper: without a driver nothing can be checked and
    // the run is allowed.
    if (!m_pSqlDriver)
        return 1;
    const SqlResultMap all = m_pSqlDriver->execSql(QStringLiteral("select CamSN from CAMERA_INFO_T;"));
    for (const QVariant& row : all.value("data").toList()) {
        const QString s = row.toMap().value("CamSN").toString();
        if (count(regSql, s, &n) && n != 3) {
            showInformation(QStringLiteral("运算与渲染"),
                            QStringLiteral("当前终端设备中存在未配准的设备，请先对未配准的设备进行配准操作！"));
            return -1;
        }
        if (count(greySql, s, &n) && n != 1) {
            showInformation(QStringLiteral("运算与渲染"),
                            QStringLiteral("当前存在灰板区域未选取的终端，请先对未进行灰板区域选取的终端进行选取！"));
            return -1;
        }
    }
    return 1;
}

// Configures the current camera; the first argument is not used. Returns 1 when the command unit
// has no descriptor for it or the readiness check fails, otherwise 0. An output type other than 0
// requires the check, and a failure is also reported through sgConfigOutputTypeRet.
int CMyServer::configRemoteCamera(QString, QVariantMap config)
{
    // syncPageState takes m_lock itself, so it is called before any locker of this method's own.
    syncPageState();
    const int d = unitDescriptor(m_strCurrentSn);
    if (d == -1)
        return 1;
    if (config.value("retOutputType").toInt() != 0
        && checkOneCameraInTableCalibrationAndPictureCorrect(m_strCurrentSn) == -1) {
        emit sgConfigOutputTypeRet({{"outputRet", 0}});
        return 1;
    }
    config[key::descriptor] = d;
    switch (config.value(key::flag).toInt()) {
    case CAMERA_CONFIG_RUN_RENWU:
        // The work mode is set to 0, which is stored as "off", before the task configuration goes
        // out, so the two ways of capturing do not run side by side.
        emit signalMainSendTcpCmd({{key::flag, CONFIG_CAMERA_WORK_MODE}, {key::captureMode, 0}, {key::descriptor, d}});
        emit signalMainSendTcpCmd(config);
        qDebug() << "configCameraTimerRenwuMode,,,,,,,,,,";
        break;
    case CONFIG_CAMERA_WORK_MODE:
        // The reverse case: the timed task is switched off, with its trigger closed, before the
        // new work mode is sent.
        emit signalMainSendTcpCmd({{key::flag, CAMERA_CONFIG_RUN_RENWU}, {key::captureMode, 0}, {key::triggerOpen, 0},
                                   {key::descriptor, d}});
        emit signalMainSendTcpCmd(config);
        emit signalMainSendTcpCmd(config);
        qDebug() << "configCameraWorkMode,,,,,,,,,,CONFIG_CAMERA_WORK_MODE";
        break;
    case SET_POWER_MODE:
        emit signalMainSendTcpCmd(config);
        qDebug() << "configCameraWorkPowerMode,,,,,,,,,,";
        break;
    default:
        break;
    }
    qDebug() << "configCameraWorkMode,,,,,,,,,,";
    emit sgConfigOutputType(config.value("retOutputType").toInt());
    // m_bAllCameraCapture is set by configureAllCamera; giving a single camera its own capture
    // mode clears it, while switching one camera off leaves it alone.
    if (config.value(key::captureMode).toInt() != 0)
        m_bAllCameraCapture = 0;
    return 0;
}

// Sends the same configuration to each catalogue serial, reports progress after each one and
// stores the result for connected cameras. Returns -1 if the readiness check fails, before
// anything is sent, otherwise 0.
int CMyServer::configureAllCamera(QVariantMap config)
{
    if (config.value("retOutputType").toInt() != 0
        && checkOneCameraInTableCalibrationAndPictureCorrect(QString()) == -1) {
        emit sgConfigOutputTypeRet({{"outputRet", 0}});
        return -1;
    }
    const QStringList serials = cameraSerials();
    QVariantMap report{{"all", serials.size()}};
    int count = 0;
    for (const QString& sn : serials) {
        qDebug() << "configureAllCamera" << sn;
        const int d = unitDescriptor(sn);
        // One map is reused for all cameras, so the descriptor has to be overwritten on each turn
        // before the map is emitted.
        config[key::descriptor] = d;
        switch (config.value(key::flag).toInt()) {
        case CAMERA_CONFIG_RUN_RENWU:
            emit signalMainSendTcpCmd({{key::flag, CONFIG_CAMERA_WORK_MODE}, {key::captureMode, 0},
                                       {key::descriptor, d}});
            emit signalMainSendTcpCmd(config);
            qDebug() << "configCameraTimerRenwuMode,,,,,,,,,," << sn << d;
            break;
        case CONFIG_CAMERA_WORK_MODE:
            emit signalMainSendTcpCmd({{key::flag, CAMERA_CONFIG_RUN_RENWU}, {key::captureMode, 0},
                                       {key::triggerOpen, 0}, {key::descriptor, d}});
            emit signalMainSendTcpCmd(config);
            qDebug() << "configCameraWorkMode,,,,,,,,,," << sn;
            break;
        case SET_POWER_MODE:
            emit signalMainSendTcpCmd(config);
            qDebug() << "configCameraWorkPowerMode,,,,,,,,,," << sn;
            break;
        default:
            break;
        }
        // Cameras without a connection are counted too, so "now" reaches "all" at the end: with
        // three serials the widget gets 1, 2 and 3 of 3.
        report["now"] = ++count;
        report["tag"] = QStringLiteral("configure");
        emit sgReturnCameraConfigureAllDataToConfigWidget(report);
        // Stored only for a camera that was sent it: an offline camera's
        // row keeps the configuration the camera has.
        if (d != -1)
            update_camera_configure_info(config, sn);
    }
    // Follows the requested mode, not the number of cameras reached: any capture mode but 0 sets
    // it to 1.
    m_bAllCameraCapture = config.value(key::captureMode).toInt() != 0 ? 1 : 0;
    return 0;
}

int CMyServer::clearRemoteCameraCard(QString, QVariantMap map)
{
    // Descriptor and flag overwrite whatever the caller put under these keys; the other entries of
    // the map are passed on unchanged.
    map[key::descriptor] = unitDescriptor(m_strCurrentSn);
    map[key::flag] = DEV_STORAGE_CLEAR;
    emit signalMainSendTcpCmd(map);
    qDebug() << "clearRemoteCameraCard";
    return 1;
}

int CMyServer::clearAllRemoteCameraCard(QVariantMap map)
{
    const QStringList serials = cameraSerials();
    QVariantMap report{{"all", serials.size()}};
    int count = 0;
    for (const QString& sn : serials) {
        qDebug() << "clearAllRemoteCameraCard begin to,,,,,," << sn;
        map[key::descriptor] = unitDescriptor(sn);
        map[key::flag] = DEV_STORAGE_CLEAR;
        emit signalMainSendTcpCmd(map);
        // Progress goes out through the same signal as in configureAllCamera; the tag "clear" lets
        // the receiver tell the two apart.
        report["now"] = ++count;
        report["tag"] = QStringLiteral("clear");
        emit sgReturnCameraConfigureAllDataToConfigWidget(report);
    }
    return 0;
}

// Translates the numeric configuration into the texts of CAMERA_INFO_T and writes them to the
// table and then to the record. Returns 0 on success, -1 without a database and 1 when the update
// fails.
int CMyServer::update_camera_configure_info(QVariantMap config, QString sn)
{
    // A power mode command carries no capture settings; going on would overwrite the stored ones
    // with defaults.
    if (config.value(key::flag).toInt() == SET_POWER_MODE)
        return 0;
    if (!getLocalDb())
        return -1;
    const int mode = config.value(key::captureMode).toInt();
    const int repeat = config.value(key::repeat).toInt();
    const int trigger = config.value(key::trigerType).toInt();
    // Only a timed capture with a known repeat value has a schedule. In the other cases the times
    // stay empty and the intervals 0, so the update also wipes the schedule of an earlier
    // configuration.
    const bool task = mode == 1 && (repeat == 0 || repeat == 1);
    QString capture, timer, begin, end, external;
    double pwm = 0, hour = 0, min = 0;
    if (mode == 0)
        capture = QStringLiteral("关闭");
    else if (mode == 1)
        capture = QStringLiteral("定时触发");
    else if (mode == 2)
        capture = QStringLiteral("外部触发");
    if (task) {
        timer = repeat == 0 ? QStringLiteral("单次任务") : QStringLiteral("重复任务");
        // changeDateTimeToPlay appends to its argument, so begin and end must still be empty here.
        changeDateTimeToPlay(config.value(key::beginTime).toULongLong(), begin);
        changeDateTimeToPlay(config.value(key::endTime).toULongLong(), end);
        hour = config.value("hour").toDouble();
        min = config.value("min").toDouble();
    }
    // With mode 2 and trigger 2 the row gets "PWM" and the pwm time; the two edge triggers leave
    // the time at 0. An unknown trigger leaves the text empty.
    if (mode == 2) {
        if (trigger == 0)
            external = QStringLiteral("上升沿");
        else if (trigger == 1)
            external = QStringLiteral("下降沿");
        else if (trigger == 2) {
            external = QStringLiteral("PWM");
            pwm = config.value(key::pwmTime).toDouble();
        }
    }
    const int output = config.value("retOutputType").toInt();
    qDebug() << "update_camera_configure_info>>>" << sn;
    // The values are bound by position, so their order must match the question marks, with the
    // serial last for the WHERE clause.
    if (!rawExec(getLocalDb(),
                 "UPDATE CAMERA_INFO_T SET CaptureMode = ?, TimerTriggerMode = ?, BeginTime = ?, "
                 "EndTime = ?, ExternalTriggerMode = ?, PwmTime = ?, IntervalHour = ?, IntervalMin = ?, "
                 "OutputType = ? WHERE CamSN = ?;",
                 {capture, timer, begin, end, external, pwm, hour, min, output, sn})) {
        qDebug() << "update_camera_configure_info error!";
        return 1;
    }
    // The record changes only after the table did, so a failed update leaves both at the old
    // configuration. A serial without a record is simply skipped.
    QMutexLocker l(&m_lock);
    if (CameraCatalogRecord* r = findLocked(sn)) {
        setText(r->CaptureMode, capture);
        setText(r->TimerTriggerMode, timer);
        setText(r->BeginTime, begin);
        setText(r->EndTime, end);
        setText(r->ExternalTriggerMode, external);
        r->PwmTime = float(pwm);
        r->IntervalHour = float(hour);
        r->IntervalMin = float(min);
        r->OutputType = output;
    }
    return 0;
}

// Sends the current camera's stored configuration to the configuration page, read from the record
// and not from the database. If the camera has no record, the signal carries an empty map.
void CMyServer::getCameraConfiguration()
{
    syncPageState();
    QVariantMap map;
    {
        QMutexLocker l(&m_lock);
        if (const CameraCatalogRecord* r = findLocked(m_strCurrentSn)) {
            map = {{"cameraName", text(r->CamName)}, {"captureMode", text(r->CaptureMode)},
                   {"timerTriggerMode", text(r->TimerTriggerMode)}, {"beginTime", text(r->BeginTime)},
                   {"endTime", text(r->EndTime)}, {"externalTriggerMode", text(r->ExternalTriggerMode)},
                   {"pwmTime", r->PwmTime}, {"hour", r->IntervalHour}, {"min", r->IntervalMin},
                   {"outputType", r->OutputType}};
        }
    }
    emit sgReturnUpdateCameraConfigurationToConfigureWidget(map);
}

// Reads the stored end time as one decimal number, yyyyMMddhhmmss. endTime is written only for a
// complete, valid date, so the caller's starting value survives a missing driver, a failed query
// or an empty field. If several rows match, the last valid one counts.
void CMyServer::getEndTimeInDB(quint64& endTime, QString sn)
{
    if (sn.isEmpty() || !m_pSqlDriver)
        return;
    const SqlResultMap r = m_pSqlDriver->execSql(
        QStringLiteral("select EndTime from CAMERA_INFO_T where CamSN = ?;"), {sn});
    if (r.value("result").toString() != QLatin1String("success"))
        return;
    for (const QVariant& row : r.value("data").toList()) {
        const QString t = row.toMap().value("EndTime").toString();
        qDebug() << "getEndTimeInDB 1>>>" << endTime << t;
        // Only a complete "yyyy-MM-dd hh:mm:ss" text counts.
        const QDateTime dt = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (t.size() < 19 || !dt.isValid())
            continue;
        // The parts are cut by fixed position, which is sound only because the format was checked
        // just above. Anything after the 19th character is ignored.
        const quint64 parts[6] = {quint64(t.mid(0, 4).toInt()), quint64(t.mid(5, 2).toInt()),
                                  quint64(t.mid(8, 2).toInt()), quint64(t.mid(11, 2).toInt()),
                                  quint64(t.mid(14, 2).toInt()), quint64(t.mid(17, 2).toInt())};
        qDebug() << "getEndTimeInDB:" << parts[0] << parts[1] << parts[2] << parts[3] << parts[4] << parts[5];
        // Each part is moved to its own digits: "2024-05-06 07:08:09" becomes 20240506070809.
        // Numbers of this form sort in time order and can be compared directly.
        endTime = parts[0] * 10000000000ULL + parts[1] * 100000000ULL + parts[2] * 1000000ULL
                  + parts[3] * 10000ULL + parts[4] * 100ULL + parts[5];
        qDebug() << "getEndTimeInDB" << endTime;
    }
}

// Builds the same yyyyMMddhhmmss number as getEndTimeInDB, from a QDateTime. An invalid time gives
// an empty text, so all the parts and the number are 0.
void CMyServer::changeDateTimeToNumber(QDateTime time, quint64& number)
{
    const QString t = time.toString(QStringLiteral("yyyyMMddhhmmss"));
    const quint64 y = t.mid(0, 4).toULongLong(), mo = t.mid(4, 2).toULongLong(),
                  d = t.mid(6, 2).toULongLong(), h = t.mid(8, 2).toULongLong(),
                  mi = t.mid(10, 2).toULongLong(), s = t.mid(12, 2).toULongLong();
    qDebug() << "changeDateTimeToQu:" << y << mo << d << h << mi << s;
    number = y * 10000000000ULL + mo * 100000000ULL + d * 1000000ULL + h * 10000ULL + mi * 100ULL + s;
    qDebug() << "changeDateTimeToQu" << number;
}

// Reverse of changeDateTimeToNumber, but the result is appended to text, not assigned, so pass an
// empty string for a plain date.
void CMyServer::changeDateTimeToPlay(quint64 number, QString& text)
{
    const quint64 y = number / 10000000000ULL;
    // The remainder drops the digits to the left and the division those to the right: for
    // 20240506070809 the remainder is 506070809 and the month 5.
    const quint64 mo = (number % 10000000000ULL) / 100000000ULL;
    const quint64 d = (number % 100000000ULL) / 1000000ULL;
    const quint64 h = (number % 1000000ULL) / 10000ULL;
    const quint64 mi = (number % 10000ULL) / 100ULL;
    const quint64 s = number % 100ULL;
    // The padding keeps every date 19 characters long, the length getEndTimeInDB requires. The
    // number 0 gives "0000-00-00 00:00:00", which that method skips as invalid.
    text += QStringLiteral("%1-%2-%3 %4:%5:%6")
                .arg(y, 4, 10, QLatin1Char('0'))
                .arg(mo, 2, 10, QLatin1Char('0'))
                .arg(d, 2, 10, QLatin1Char('0'))
                .arg(h, 2, 10, QLatin1Char('0'))
                .arg(mi, 2, 10, QLatin1Char('0'))
                .arg(s, 2, 10, QLatin1Char('0'));
    qDebug() << "  changeDateTimeToPlay  " << text;
}

// ---------------------------------------------------------------- advanced settings

// One column of the single HIGHT_INFO_T row; an invalid value when there is
// no driver or no row.
QVariant CMyServer::hightInfoValue(const char* column)
{
    if (!m_pSqlDriver)
        return {};
    const QVariantList rows =
        m_pSqlDriver->execSql(QStringLiteral("select %1 from HIGHT_INFO_T;").arg(QLatin1String(column)))
            .value("data").toList();
    return rows.isEmpty() ? QVariant() : rows.first().toMap().value(QLatin1String(column));
}

// An invalid value turns into an empty string, so no row and an empty time look the same to the
// caller.
QString CMyServer::getClearTimeInDB() { return hightInfoValue("ClearTime").toString(); }
QString CMyServer::getRebootTimeInDB() { return hightInfoValue("RebootTime").toString(); }

int CMyServer::getIsClearInDB()
{
    const QVariant v = hightInfoValue("isClear");
    // -1 keeps "nothing stored" apart from a stored 0; getIsRebootInDB follows the same rule.
    return v.isValid() ? v.toInt() : -1;
}

int CMyServer::getIsRebootInDB()
{
    const QVariant v = hightInfoValue("isReboot");
    return v.isValid() ? v.toInt() : -1;
}

// Hands the daily schedule on as one signal. This method itself does not write the HIGHT_INFO_T
// row that the getters above read.
void CMyServer::setFormatRebootTime(QString clearTime, QString rebootTime, int isClear, int isReboot)
{
    emit signalSetCameraFormatRebootTime({{key::flag, QString(unit::SCHEDULE)}, {key::clearTime, clearTime},
                                          {key::rebootTime, rebootTime}, {key::isClear, isClear},
                                          {key::isReboot, isReboot}});
}

// Returns false and keeps the old path when the new one is too long. The limit counts UTF-8 bytes,
// not characters: a Chinese character usually takes three, so 20 of them need 60 bytes.
bool CMyServer::setSavePath(QString path)
{
    // Cut to the field, the path would name another folder: refuse it whole.
    if (path.toUtf8().size() > kMaxSavePathBytes) {
        qWarning() << "setSavePath: refused, longer than" << kMaxSavePathBytes << "bytes:" << path;
        return false;
    }
    // sizeof gives the size of the field only while m_SavePath is an array; as a pointer it would
    // give the pointer's size.
    copyText(m_SavePath, sizeof m_SavePath, path.toUtf8());
    // The file saver gets the text read back from the field, so both use the same path. Without a
    // saver the path is still kept here.
    if (m_pFileSave)
        m_pFileSave->setSavePath(text(m_SavePath));
    return true;
}

// The page is kept twice: m_nCameraPage is written without the lock, and m_pageState is the copy
// guarded by m_lock.
void CMyServer::setCameraPage(int page)
{
    m_nCameraPage = page;
    QMutexLocker l(&m_lock);
    m_pageState.page = page;
}

// Selects the camera that the methods without a usable serial argument act on, such as
// configRemoteCamera and upgradeCamera. Only the name goes into m_pageState; serial and place stay
// in the plain members.
void CMyServer::setCurrentCamera(const QString& sn, const QString& name, const QString& place)
{
    m_strCurrentSn = sn;
    m_strCurrentName = name;
    m_strCurrentPlace = place;
    QMutexLocker l(&m_lock);
    m_pageState.name = name;
}

// Copies page and name into the guarded state again, which also catches a change made to the plain
// members without the two setters. It takes m_lock, so its callers run it before locking
// themselves.
void CMyServer::syncPageState()
{
    QMutexLocker l(&m_lock);
    m_pageState.page = m_nCameraPage;
    m_pageState.name = m_strCurrentName;
}
