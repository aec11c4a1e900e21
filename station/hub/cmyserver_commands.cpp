// CMyServer: the commands to the cameras and the firmware upgrade.
#include "skylookhub/cmyserver.h"

#include "catalogtext.h"
#include "skylooklink/cameraprotocol.h"

#include "skylooklink/ctcpserverunit.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>
#include <cmath>

using namespace camproto;
using namespace catalogtext;

// ---------------------------------------------------------------- commands

int CMyServer::catalogDescriptor(const QString& sn)
{
    // The lock covers the lookup and the copy of the number, so callers never keep a pointer into
    // the catalogue. An unknown serial gives -1, the value a record without a connection also
    // holds, so one test against -1 covers both cases.
    QMutexLocker l(&m_lock);
    const CameraCatalogRecord* r = findLocked(sn);
    return r ? r->CamDescriptor : -1;
}

// Asks the command unit for the descriptor instead of reading CamDescriptor from the catalogue, so
// m_lock is not needed here. Without a unit the answer is -1.
int CMyServer::unitDescriptor(const QString& sn) const
{
    if (!m_pTcpCmdUnit)
        return -1;
    int d = -1;
    // A direct connection runs the method in the calling thread before invokeMethod returns, which
    // the return argument needs; a queued call could not fill d. If the call cannot be made, d
    // keeps its -1.
    QMetaObject::invokeMethod(m_pTcpCmdUnit, "getDescription", Qt::DirectConnection,
                              Q_RETURN_ARG(int, d), Q_ARG(QString, sn));
    return d;
}

// Translates a channel code into its 1-based position among the camera's channels. With codes 5,
// 7, 9 and channel 7 the loop stops at i = 1 and writes 2. A negative channel writes 0, and a code
// the camera does not list leaves data1 out of the map. Both callers hold m_lock, because r refers
// to a catalogue record.
void CMyServer::fillExposureChannel(CameraCommandMap& map, const CameraCatalogRecord& r, int channel)
{
    if (channel < 0) {
        map[key::data1] = 0;
        return;
    }
    const int codes[6] = {r.channel1, r.channel2, r.channel3, r.channel4, r.channel5, r.channel6};
    // channelCount comes from the record, so it is capped at the six entries of codes to keep the
    // index inside the array.
    for (int i = 0; i < qMin(r.channelCount, 6); ++i) {
        if (codes[i] == channel) {
            map[key::data1] = i + 1;
            return;
        }
    }
}

// Switches the camera's network port on (cmd not 0) or off (cmd 0). Returns 0 once the command is
// sent, 1 for an unknown or unconnected camera, and 2 when switching on is refused by the power
// mode. url is written only when switching on.
int CMyServer::play_video(QString sn, int cmd, QString& url, int noReplyCheck)
{
    qDebug() << "play_video:" << sn << cmd;
    int descriptor = -1;
    int videoPort = 0;
    {
        QMutexLocker l(&m_lock);
        CameraCatalogRecord* r = findLocked(sn);
        if (!r || r->CamDescriptor == -1)
            return 1;
        descriptor = r->CamDescriptor;
        videoPort = r->videoPort;
        qDebug() << "play_video find :" << sn << descriptor << videoPort;
        // Only switching on is refused in this power mode; a command to switch off still goes
        // through, so a running stream can be ended.
        if (cmd != 0 && r->powerMode == 1)
            return 2;
        // Reset before the command goes out, so that a reply left from an earlier switch cannot be
        // taken for the answer to this one.
        r->netPortReplied = 0;
        r->netPortSwitch = cmd;
        m_videoSn = cmd != 0 ? sn : QString();
    }
    m_strCheckReplySn = sn;
    // Sent after the locker's block has ended, from the copied descriptor, so a directly connected
    // slot does not run while this method holds m_lock.
    emit signalMainSendTcpCmd({{key::descriptor, descriptor}, {key::flag, CAMERA_NETWORK_PORT_ENABLE_SWITCH},
                               {key::cmd, cmd}});
    // A non-zero noReplyCheck skips the check. Otherwise start() also restarts a timer that is
    // already running, so the three seconds count from the latest command.
    if (m_pCheckReplyTimer && noReplyCheck == 0)
        m_pCheckReplyTimer->start(3000);
    if (cmd != 0) {
        url = QStringLiteral("rtp://%1:%2").arg(text(m_LocalIP)).arg(videoPort);
        qDebug() << "--------------:" << url;
    } else {
        // The stream ends: forget and close its connection.
        closeVideoSocket();
    }
    return 0;
}

// Splits one exposure value into a time (data2) and a gain (data3) whose product stays equal to
// ev. Returns 1 without sending when the camera is unknown or not connected.
int CMyServer::setEV(QString sn, int ev, int channel)
{
    qDebug() << "setEV:" << sn << ev << channel;
    CameraCommandMap map{{key::flag, ADJUST_CAMERA_EXPOSURE}};
    {
        QMutexLocker l(&m_lock);
        const CameraCatalogRecord* r = findLocked(sn);
        if (!r || r->CamDescriptor == -1)
            return 1;
        map[key::descriptor] = r->CamDescriptor;
        fillExposureChannel(map, *r, channel);
    }
    double t = ev, g = 1.0;
    // Below the limit the gain stays 1 and the time takes the whole value. Above it, t = sqrt(ev /
    // k) and g = t * k, so t * g = ev again: ev = 20 uses k = 0.2 and gives t = 10, g = 2, while
    // ev = 35 uses k = 0.35 and gives t = 10, g = 3.5.
    if (ev >= 12.5) {
        const double k = ev < 25 ? 0.2 : ev < 50 ? 0.35 : 0.65;
        t = std::sqrt(ev / k);
        g = t * k;
    }
    map[key::data2] = float(t);
    map[key::data3] = float(g);
    qDebug() << "setEV:" << map;
    emit signalMainSendTcpCmd(map);
    return 0;
}

// Takes gain and time directly instead of deriving them from one value. Both arrive in tenths: an
// integrationTime of 50 is sent as 5.0 and a gain of 15 as 1.5. Note the argument order, gain
// first, while the command carries the time in data2 and the gain in data3.
int CMyServer::setEV(QString sn, float gain, float integrationTime, int channel)
{
    qDebug() << "setEV:" << sn << gain << integrationTime << channel;
    CameraCommandMap map{{key::flag, ADJUST_CAMERA_EXPOSURE}};
    {
        QMutexLocker l(&m_lock);
        const CameraCatalogRecord* r = findLocked(sn);
        if (!r || r->CamDescriptor == -1)
            return 1;
        map[key::descriptor] = r->CamDescriptor;
        fillExposureChannel(map, *r, channel);
    }
    map[key::data2] = double(integrationTime) / 10.0;
    map[key::data3] = double(gain) / 10.0;
    qDebug() << "---setEV:" << map;
    emit signalMainSendTcpCmd(map);
    return 0;
}

int CMyServer::setCameraExposureConfig(QString sn, int mode)
{
    const int d = catalogDescriptor(sn);
    if (d == -1)
        return 1;
    emit signalMainSendTcpCmd({{key::descriptor, d}, {key::flag, CAMERA_EXPOSURE_CONFIG}, {key::data, mode}});
    // The record is looked up again because m_lock was free while the command was sent, and the
    // camera may have left the catalogue since. The mode is noted on sending, without waiting for
    // a reply.
    QMutexLocker l(&m_lock);
    if (CameraCatalogRecord* r = findLocked(sn))
        r->exposureConfig = mode;
    return 0;
}

int CMyServer::triggerCameraShot(QString sn)
{
    const int d = catalogDescriptor(sn);
    if (d == -1)
        return 1;
    emit signalMainSendTcpCmd({{key::descriptor, d}, {key::flag, TRIGGER_CAMERA_SHOT}});
    return 0;
}

// Sends a grey board command; data 1 also enters the camera in m_GreyStateMap and starts the
// shared timer. Returns 1 for an unknown or unconnected camera, otherwise 0.
int CMyServer::getGreyPicture(QString sn, int data)
{
    const bool running = m_pGreyStateTimer && m_pGreyStateTimer->isActive();
    qDebug() << "getGreyPicture,0x95:" << data << running << sn;
    int d = -1;
    {
        QMutexLocker l(&m_lock);
        CameraCatalogRecord* r = findLocked(sn);
        if (!r || r->CamDescriptor == -1)
            return 1;
        d = r->CamDescriptor;
        if (data == 1) {
            // While the camera still has an entry, a repeated start reports success without
            // sending a second command or renewing greyTime.
            if (m_GreyStateMap.count(sn))
                return 0;
            m_GreyStateMap[sn] = d;
        }
        r->greyTime = QTime::currentTime();
    }
    // One timer serves all cameras in the map. It is started only when idle, so a second camera
    // joining does not push back the next tick for the first.
    if (data == 1 && m_pGreyStateTimer && !m_pGreyStateTimer->isActive())
        m_pGreyStateTimer->start(10000);
    const CameraCommandMap map{{key::descriptor, d}, {key::flag, GREY_BOARD_SHOT}, {key::data, data}};
    emit signalMainSendTcpCmd(map);
    qDebug() << "getGreyPicture,0x95:" << map << (m_pGreyStateTimer && m_pGreyStateTimer->isActive());
    return 0;
}

// Shows what the catalogue already knows first, then asks the camera for its details and its
// storage capacity. A connected camera without a record still gets both queries, but no page is
// sent to the widget.
int CMyServer::queryCameraDetailInfo(QString sn)
{
    syncPageState();
    const int d = unitDescriptor(sn);
    if (d == -1)
        return 1;
    // Filled under the lock and emitted after it, so the widget's slots work on a copy and not on
    // the record.
    QVariantMap page;
    {
        QMutexLocker l(&m_lock);
        if (const CameraCatalogRecord* r = findLocked(sn)) {
            page = {{"cameraName", text(r->CamName)}, {"camerPlace", text(r->CamPlace)},
                    {"OnLine", r->onLine}, {"OnLon", fixed6(r->CamLon)}, {"OnLat", fixed6(r->CamLat)},
                    {"appVer", text(r->AppVer)}};
        }
    }
    if (!page.isEmpty()) {
        emit sgReturnCurrentCameraLocationNameDataToWidget(page);
        qDebug() << page.value("OnLon") << page.value("OnLat") << "queryCameraDetailInfo";
    }
    emit signalMainSendTcpCmd({{key::descriptor, d}, {key::data, 255}, {key::flag, QUERY_CAMERA_DETAILS},
                               {key::captureModeQuery, 255}, {key::powerModeQuery, 255},
                               {key::captureRenwuModeQuery, 255}});
    emit signalMainSendTcpCmd({{key::descriptor, d}, {key::data, 255}, {key::flag, GET_STORAGE_CAPACITY}});
    return 0;
}

bool CMyServer::queryCameraLonLat(QString sn)
{
    emit signalMainSendTcpCmd({{key::descriptor, unitDescriptor(sn)}, {key::cameraLonLat, 255},
                               {key::flag, GET_CAMERA_LONLAT}});
    return true;
}

void CMyServer::querySoftwareVersion(int descriptor)
{
    emit signalMainSendTcpCmd({{key::descriptor, descriptor}, {key::flag, GET_CAMERA_SOFTWARE_VER}});
}

int CMyServer::queryCameraChannelInfo(int descriptor)
{
    if (descriptor == -1)
        return 1;
    emit signalMainSendTcpCmd({{key::descriptor, descriptor}, {key::flag, GET_CAMERA_CHANNEL_INFO}});
    return 0;
}

int CMyServer::getFtpFileNo(int descriptor)
{
    if (descriptor == -1)
        return 1;
    emit signalMainSendTcpCmd({{key::descriptor, descriptor}, {key::flag, GET_FTP_FILE_NO}});
    return 0;
}

void CMyServer::rebootCamera(int descriptor)
{
    emit signalMainSendTcpCmd({{key::descriptor, descriptor}, {key::flag, REBOOT_CAMERA}});
}

void CMyServer::removeDeviceHash(QString sn, int vorn)
{
    // The command names the camera by serial, not by descriptor, and goes out before deleteCam is
    // called for the same serial.
    emit signalMainSendTcpCmd({{key::sn, sn}, {key::vorn, vorn}, {key::flag, unit::REMOVE_CAMERA}});
    deleteCam(sn);
}

QString CMyServer::getSnByDescriptor(int descriptor)
{
    // Unconnected records hold -1, so a search for it would return the serial of some camera that
    // merely happens to be offline.
    if (descriptor == -1)
        return {};
    QMutexLocker l(&m_lock);
    for (const auto& e : m_CatalogMap)
        if (e.second->CamDescriptor == descriptor)
            return QString::fromUtf8(e.first);
    return {};
}

int CMyServer::getCameraLineState(QString sn)
{
    qDebug() << "getCameraLineState :" << sn;
    QMutexLocker l(&m_lock);
    const CameraCatalogRecord* r = findLocked(sn);
    return r ? r->onLine : 0;
}

// Returns the record's onLine value. An empty or unknown serial gives 0, so callers cannot tell it
// from a listed camera whose value is 0.
int CMyServer::getCameraOnlineState(QString sn)
{
    if (sn.isEmpty())
        return 0;
    QMutexLocker l(&m_lock);
    const CameraCatalogRecord* r = findLocked(sn);
    if (!r)
        return 0;
    qDebug() << r->CamLon << r->CamLat << "queryCameraDetailInfo";
    return r->onLine;
}

// Answers for the current camera from netPortSwitch, the last value play_video requested, not from
// a reply. A camera the command unit has no descriptor for counts as on.
bool CMyServer::isCameraNetworkPortOn()
{
    if (unitDescriptor(m_strCurrentSn) == -1)
        return true;
    QMutexLocker l(&m_lock);
    const CameraCatalogRecord* r = findLocked(m_strCurrentSn);
    return r && r->netPortSwitch != 0;
}

int CMyServer::clearCameraCommunication(QString sn)
{
    qDebug() << "delete device terminal clearCameraCommunication0";
    if (unitDescriptor(sn) == -1)
        return 1;
    qDebug() << "delete device terminal clearCameraCommunication";
    return 0;
}

// Name, place and serial come from the current selection, the coordinates and version from the
// record. When the current serial has no record the signal is still emitted, with an empty map.
void CMyServer::clearCameraDetailPlay()
{
    syncPageState();
    QVariantMap map;
    {
        QMutexLocker l(&m_lock);
        if (const CameraCatalogRecord* r = findLocked(m_strCurrentSn)) {
            map = {{"cameraName", m_strCurrentName}, {"cameraPlace", m_strCurrentPlace},
                   {"cameraLat", fixed6(r->CamLat)}, {"cameraLon", fixed6(r->CamLon)},
                   {"cameraAppVer", text(r->AppVer)}, {"cameraDeviceNo", m_strCurrentSn}};
            qDebug() << "clearCameraDetailPlay" << m_strCurrentName << text(r->CamPlace) << m_strCurrentPlace;
        }
    }
    emit sgReturnClearCameraPlayOnDialogToWidget(map);
}

// Finds the first catalogue camera, in map order, whose serial is not in listed, and hands back
// its serial and address. When every camera is listed it returns false and leaves sn and ip as
// they were.
bool CMyServer::returnAndCorrectCameraIpAndDeviceNo(QString& sn, QString& ip, QStringList listed)
{
    QMutexLocker l(&m_lock);
    for (const auto& e : m_CatalogMap) {
        const QString s = QString::fromUtf8(e.first);
        qDebug() << "returnAndCorrectCameraIpAndDeviceNo0" << s << text(e.second->CamIP);
        if (!listed.contains(s)) {
            sn = s;
            ip = text(e.second->CamIP);
            qDebug() << "returnAndCorrectCameraIpAndDeviceNo" << sn << ip;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- firmware upgrade

namespace {

// "app_1.0.3.bin" -> "1.0.3": between the first "_" and the last ".".
QString packageVersion(const QString& fileName)
{
    const int u = fileName.indexOf(QLatin1Char('_'));
    const int d = fileName.lastIndexOf(QLatin1Char('.'));
    // For "app_1.0.3.bin" u is 3 and d is 9, so len is 5. Without "_" u is -1 and the text starts
    // at the first character; without "." len is negative and everything after "_" is taken.
    const int len = d - u - 1;
    return len < 0 ? fileName.mid(u + 1) : fileName.mid(u + 1, len);
}

} // namespace

// Announces the upgrade to all the cameras, waits two seconds while events go on being processed,
// then requests one upload per camera. It works on the callers' copies of the records, so m_lock
// is not held during the wait.
void CMyServer::sendUpgrade(const QList<CameraCatalogRecord>& cameras, const QString& file, bool countUploads)
{
    // The wait below processes events, and the uploads run from the signal:
    // a second upgrade meanwhile would announce and reboot the cameras twice.
    if (m_upgradeRunning) {
        qWarning() << "sendUpgrade: an upgrade is running, refused:" << file;
        showInformation(QStringLiteral("提示"), QStringLiteral("固件升级正在进行中，请等待当前升级完成后再试！"));
        return;
    }
    m_upgradeRunning = true;
    // The destructor clears the flag however the function is left; a flag left set would refuse
    // every later upgrade.
    struct Done { bool& flag; ~Done() { flag = false; } } done{m_upgradeRunning};
    for (const CameraCatalogRecord& r : cameras)
        emit signalMainSendTcpCmd({{key::descriptor, r.CamDescriptor}, {key::flag, ANNOUNCE_FIRMWARE_UPGRADE}});
    QEventLoop wait;
    QTimer::singleShot(2000, &wait, &QEventLoop::quit);
    wait.exec();
    // With no "/" in the path lastIndexOf gives -1, so the cut starts at 0 and the whole text is
    // the name.
    const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    const QString version = packageVersion(name);
    for (const CameraCatalogRecord& r : cameras) {
        emit signalClientUpload({{"toDir", file},
                                 {"dev", QStringLiteral("ftp://%1%2%3").arg(text(r.CamIP), "/mnt/mmcblk0p1/", name)},
                                 {"ip", text(r.CamIP)},
                                 {"user", text(r.CamUser)},
                                 {"pwd", text(r.CamPw)},
                                 {"version", version},
                                 {"descriptor", r.CamDescriptor},
                                 {"port", 21}});
        // Sent once per camera with the same total, so a receiver can count the messages against
        // "all".
        if (countUploads)
            emit signalEventMessages({{key::eventType, event::UPLOAD_FINISHED_COUNT}, {"all", cameras.size()}});
    }
}

void CMyServer::upgradeCamera(QVariantMap info)
{
    CameraCatalogRecord camera;
    {
        // The record is copied under the lock because sendUpgrade runs an event loop, during which
        // the catalogue may change.
        QMutexLocker l(&m_lock);
        if (CameraCatalogRecord* r = findLocked(m_strCurrentSn))
            camera = *r;
    }
    sendUpgrade({camera}, info.value("file").toString(), false);
}

void CMyServer::upgradeAllCameras(QString, QString file)
{
    qDebug() << "UpgradeAll:" << file;
    // Only connected catalogue cameras can take a package: an offline one
    // would be sent to an address nobody answers at.
    QList<CameraCatalogRecord> cameras;
    {
        // Copies are collected first and the lock is released before sendUpgrade, which waits for
        // two seconds.
        QMutexLocker l(&m_lock);
        for (auto& e : m_CatalogMap)
            if (!e.second->unlisted && e.second->onLine == 1 && e.second->CamDescriptor > 0)
                cameras << *e.second;
    }
    sendUpgrade(cameras, file, true);
}
