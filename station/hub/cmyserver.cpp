#include "cmyserver.h"

#include "cmyfilesave.h"

#include "ctcpserverunit.h"
#include "ctcpsocket.h"
#include "linklog.h"
#include "hubsettings.h"
#include "secretbox.h"
#include "sqldriver.h"
#include "stationdb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

CMyServer::MessageBoxHook& messageBoxHook()
{
    static CMyServer::MessageBoxHook hook;
    return hook;
}

QString text(const char* field) { return QString::fromUtf8(field); }

template <size_t N> void setText(char (&field)[N], const QString& value)
{
    copyText(field, int(N), value.toUtf8());
}

// Six decimals, fixed point, as the detail pages show coordinates.
QString fixed6(double v) { return QString::number(v, 'f', 6); }

} // namespace

CMyServer::CMyServer()
{
    // The creating thread may be short-lived: live where the timers and the
    // deferred deletion of distroy_all can run.
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

CMyServer::~CMyServer()
{
    if (!m_destroyed && (m_pTcpCmdThread || m_videoThread.joinable())) {
        m_bVideoServerRun = 0;
        if (m_videoThread.joinable())
            m_videoThread.join();
        for (QThread* t : {m_pTcpMediaThread, m_pTcpCmdThread}) {
            if (t) {
                t->quit();
                t->wait();
                delete t;
            }
        }
    }
    closeVideoSocket();
    delete m_pGreyStateTimer;
    delete m_pCheckReplyTimer;
    delete m_pUpdateTimer;
}

// ---------------------------------------------------------------- database

int CMyServer::openLocalDb(const QString& baseFolder)
{
    m_baseFolder = baseFolder.isEmpty() ? QCoreApplication::applicationDirPath() : baseFolder;
    const QString settingsFile = QDir(m_baseFolder).filePath(QStringLiteral("config.dll"));
    if (QFileInfo::exists(settingsFile)) {
        QSettings settings(settingsFile, QSettings::IniFormat);
        HubSettings::load(settings);
    }
    const QString file = QDir(m_baseFolder).filePath(QStringLiteral("VXQData.db"));
    m_pLocalDb = std::make_unique<LocalDbHolder>();
    if (openLocalDatabase(m_pLocalDb.get(), QFile::encodeName(file).constData()) != 1) {
        qDebug() << "open local db error!" << file;
        return 1;
    }
    qDebug() << "open local db success";
    // The driver is a child of the hub, which lives on the application's thread.
    m_pSqlDriver = new sqlDriver;
    if (m_pSqlDriver->thread() != thread())
        m_pSqlDriver->moveToThread(thread());
    m_pSqlDriver->setParent(this);
    m_pSqlDriver->setDatabaseFile(file);
    return m_pSqlDriver->connectDB(QVariantMap()) == 1 ? 0 : 1;
}

sqlite3* CMyServer::getLocalDb() const { return m_pLocalDb ? m_pLocalDb->db : nullptr; }

int CMyServer::countRows(const char* sql, const QVariantList& values, bool* ok)
{
    QList<QVariantList> rows;
    *ok = rawExec(getLocalDb(), sql, values, &rows) && !rows.isEmpty();
    return *ok ? rows.first().value(0).toInt() : -1;
}

int CMyServer::countCameraInDB(QString sn)
{
    bool ok = false;
    const int n = countRows("SELECT count(*) FROM CAMERA_INFO_T WHERE CamSN = ?;", {sn}, &ok);
    return ok ? n : -1;
}

// ---------------------------------------------------------------- catalogue

CameraCatalogRecord* CMyServer::findLocked(const QString& sn) const
{
    auto it = m_CatalogMap.find(sn.toUtf8());
    return it == m_CatalogMap.end() ? nullptr : it->second.get();
}

bool CMyServer::cameraRecord(const QString& sn, CameraCatalogRecord* out) const
{
    QMutexLocker l(&m_lock);
    const CameraCatalogRecord* r = findLocked(sn);
    if (r && out)
        *out = *r;
    return r != nullptr;
}

QStringList CMyServer::cameraSerials() const
{
    QMutexLocker l(&m_lock);
    QStringList out;
    for (const auto& e : m_CatalogMap)
        out << QString::fromUtf8(e.first);
    return out;
}

int CMyServer::load_camera_info()
{
    if (!getLocalDb())
        return -1;
    QList<QVariantList> rows;
    if (!rawExec(getLocalDb(), "SELECT * FROM CAMERA_INFO_T ;", {}, &rows)) {
        qDebug() << "load_camera_info error!";
        return 1;
    }
    for (const QVariantList& c : rows) {
        if (c.size() < 26)
            continue;
        auto r = std::make_unique<CameraCatalogRecord>();
        setText(r->CamName, c[2].toString());
        setText(r->Camtype, c[3].toString());
        setText(r->CamIP, c[4].toString());
        setText(r->CamUser, c[5].toString());
        setText(r->CamPw, SecretBox::unprotect(c[6].toString()));
        setText(r->CamPlace, c[7].toString());
        r->CamLon = c[8].toDouble();
        r->CamLat = c[9].toDouble();
        r->videoPort = c[11].toInt();
        setText(r->CaptureMode, c[12].toString());
        setText(r->TimerTriggerMode, c[13].toString());
        setText(r->BeginTime, c[14].toString());
        setText(r->EndTime, c[15].toString());
        setText(r->ExternalTriggerMode, c[16].toString());
        r->PwmTime = c[17].toFloat();
        r->IntervalHour = c[18].toFloat();
        r->IntervalMin = c[19].toFloat();
        setText(r->AppVer, c[20].toString());
        r->OutputType = c[25].toInt();
        const QString sn = c[0].toString();
        qDebug() << "m_CatalogMap>>>" << sn << text(r->CamName) << text(r->Camtype)
                 << text(r->CamIP) << text(r->CamUser) << text(r->CamPlace) << r->CamLon << r->CamLat;
        qDebug() << "m_CatalogMap>>>" << text(r->AppVer);
        qDebug() << "m_CatalogMap,,,,,," << r->OutputType;
        QMutexLocker l(&m_lock);
        m_CatalogMap[sn.toUtf8()] = std::move(r);
    }
    return 0;
}

void CMyServer::deleteCam(QString sn)
{
    qDebug() << "1----------deleteCam:" << sn;
    bool found = false;
    {
        QMutexLocker l(&m_lock);
        found = m_CatalogMap.erase(sn.toUtf8()) > 0;
    }
    if (found)
        qDebug() << "2----------deleteCam:" << sn;
    qDebug() << "3----------deleteCam:" << sn;
}

int CMyServer::doAddClient(QVariantMap map, int* result)
{
    qDebug() << "===update 0 cam===doAddClient" << map << (result ? *result : 0);
    int dummy = 0;
    if (!result)
        result = &dummy;
    *result = -1;

    const QString sn = map.value("sn").toString();
    CameraCommandMap c = map;
    int descriptor = map.value("descriptor").toInt();
    if (descriptor < 0) {
        QMutexLocker l(&m_lock);
        if (const CameraCatalogRecord* r = findLocked(sn))
            descriptor = r->CamDescriptor;
    }
    c["descriptor"] = descriptor;

    const QString ip = map.value("ip").toString();
    const QString name = map.value("name").toString();
    const QString position = map.value("position").toString();
    const QString localIp = map.value("localIp").toString();
    const int cmd = map.value("cmd").toInt();
    const int file = map.value("file").toInt();
    const int video = map.value("video").toInt();
    const QString lon = map.value("lon").toString();
    const QString lat = map.value("lat").toString();
    const int type = map.value("type").toInt();
    qDebug() << "===update 0 cam===" << map << lon << lat << localIp;

    bool ok = false;
    int n = countRows("SELECT count(*) FROM CAMERA_INFO_T WHERE CamIP = ? AND CamSN <> ?;", {ip, sn}, &ok);
    if (!ok)
        return -1;
    if (n > 0)
        return -2;
    const int nameCount = countRows("SELECT count(*) FROM CAMERA_INFO_T WHERE CamName = ? AND CamSN <> ?;",
                                    {name, sn}, &ok);
    if (!ok)
        return -3;
    if (nameCount > 0)
        return -4;

    QList<QVariantList> ipRows;
    if (!rawExec(getLocalDb(), "SELECT CamIP FROM CAMERA_INFO_T WHERE CamSN = ?;", {sn}, &ipRows))
        return -5;
    for (const QVariantList& row : ipRows) {
        qDebug() << row.value(0).toString() << ip << "doAddClient";
        if (row.value(0).toString() != ip) {
            c["flag"] = 240;
            emit signalMainSendTcpCmd(c);
        }
    }
    QList<QVariantList> localRows;
    if (!rawExec(getLocalDb(), "SELECT * FROM  CAMERA_LOCAL_INFO_T ;", {}, &localRows))
        return -5;
    for (const QVariantList& row : localRows) {
        qDebug() << row.value(3).toInt() << row.value(4).toInt() << row.value(5).toInt()
                 << "doAddClient,,,,,," << cmd << file << video;
        if (row.value(1).toString() != localIp || row.value(3).toInt() != cmd
            || row.value(4).toInt() != file || row.value(5).toInt() != video) {
            c["flag"] = 240;
            emit signalMainSendTcpCmd(c);
        }
    }
    qDebug() << "doAddClient00" << nameCount << ipRows.size() << localRows.size();
    if (ipRows.isEmpty() && localRows.isEmpty()) {
        c["flag"] = 240;
        emit signalMainSendTcpCmd(c);
    }

    const HubSettings& settings = HubSettings::current();
    const bool edit = m_isEdit == 1;
    bool ok1 = false, ok2 = false;
    if (edit) {
        *result = 1;
        qDebug() << "===update 1 cam===" << "update CAMERA_INFO_T, CAMERA_LOCAL_INFO_T" << sn;
        ok1 = rawExec(getLocalDb(), "UPDATE CAMERA_INFO_T SET CamName = ?, CamIP = ?, CamPlace = ?, "
                                    "CamLon = ?, CamLat = ? WHERE CamSN = ?;",
                      {name, ip, position, lon.toDouble(), lat.toDouble(), sn});
        if (ok1)
            ok2 = rawExec(getLocalDb(), "UPDATE CAMERA_LOCAL_INFO_T SET LocalIP = ?, Port = ?, "
                                        "FilePort = ?, MediaPort = ? WHERE CamSN = ?;",
                          {localIp, cmd, file, video, sn});
    } else {
        *result = 0;
        const QString protectedPw = SecretBox::protect(settings.cameraPassword);
        if (protectedPw.isEmpty() && !settings.cameraPassword.isEmpty()) {
            qDebug() << "===update 1 cam err=== the camera password cannot be protected";
            return -5;
        }
        qDebug() << "===update 1 cam===" << "insert CAMERA_INFO_T, CAMERA_LOCAL_INFO_T" << sn;
        ok1 = rawExec(getLocalDb(),
                      "INSERT INTO CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamUser, CamPw, "
                      "CamPlace, CamLon, CamLat, CamDescriptor, videoPort, CaptureMode, TimerTriggerMode, "
                      "BeginTime, EndTime, ExternalTriggerMode, PwmTime, IntervalHour, IntervalMin, "
                      "AppVer, OutputType) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                      "?, ?, ?, ?);",
                      {sn, QString::number(descriptor), name, QString::number(type), ip,
                       settings.cameraUser, protectedPw, position, lon.toDouble(), lat.toDouble(),
                       descriptor, video, QStringLiteral("关闭"), "0", "0", "0", "0", 1.5, 5, 0,
                       "V1.0.0", 0});
        if (ok1)
            ok2 = rawExec(getLocalDb(), "INSERT INTO CAMERA_LOCAL_INFO_T (CamSN, LocalIP, NetIP, Port, "
                                        "FilePort, MediaPort) VALUES (?, ?, ?, ?, ?, ?);",
                          {sn, localIp, " ", cmd, file, video});
    }
    if (!ok1)
        return -5;
    if (!ok2) {
        qDebug() << "===update 1 cam err===" << lastDbError(getLocalDb());
        return -5;
    }

    QMutexLocker l(&m_lock);
    CameraCatalogRecord* r = findLocked(sn);
    const bool fresh = r == nullptr;
    if (fresh) {
        auto rec = std::make_unique<CameraCatalogRecord>();
        r = rec.get();
        m_CatalogMap[sn.toUtf8()] = std::move(rec);
        setText(r->CaptureMode, QStringLiteral("关闭"));
        setText(r->TimerTriggerMode, "0");
        setText(r->BeginTime, "0");
        setText(r->EndTime, "0");
        setText(r->ExternalTriggerMode, "0");
        r->PwmTime = 1.5f;
        r->IntervalHour = 5;
        r->IntervalMin = 0;
        setText(r->AppVer, "V1.0.0");
        r->OutputType = 0;
    }
    setText(r->CamName, name);
    setText(r->CamIP, ip);
    setText(r->Camtype, QString::number(type));
    // An edit keeps the camera's stored account; only a new row gets the default one.
    if (!edit) {
        setText(r->CamUser, settings.cameraUser);
        setText(r->CamPw, settings.cameraPassword);
    }
    setText(r->CamPlace, position);
    r->CamLon = lon.toDouble();
    r->CamLat = lat.toDouble();
    r->videoPort = video;
    if (fresh)
        qDebug() << "===update 2 cam== insert=" << sn;
    else
        qDebug() << "===update 2 cam===" << video << sn << ip << lon << lat;
    return 0;
}

// ---------------------------------------------------------------- start-up

int CMyServer::initServer()
{
    load_camera_info();
    const int localOk = load_local_info(getLocalDb(), m_LocalIP, m_NetIP, &m_Port, &m_FilePort,
                                        &m_MediaPort);
    qDebug() << "load_local_info :" << localOk << m_LocalIP << m_NetIP << m_Port << m_FilePort;
    const int saveOk = getSaveInfo(getLocalDb(), m_SavePath, &m_SaveRule, &m_NameRule, m_MyName,
                                   &m_RealAnalysis, &m_AutoUp);
    qDebug() << "getSaveInfo :" << saveOk << m_SavePath << m_SaveRule << m_NameRule << m_MyName
             << m_RealAnalysis << m_AutoUp;
    // A stored path longer than the field would be cut to another folder:
    // no pictures are saved until a usable path is set.
    const QByteArray storedPath = hightInfoValue("SavePath").toString().toUtf8();
    if (storedPath.size() > kMaxSavePathBytes) {
        qWarning() << "getSaveInfo: the save path is longer than" << kMaxSavePathBytes
                   << "bytes; no pictures are saved until a shorter one is set";
        m_SavePath[0] = '\0';
    }

    m_pGreyStateTimer = new QTimer;
    connect(m_pGreyStateTimer, &QTimer::timeout, this, &CMyServer::slot_greyState, Qt::DirectConnection);

    if (!m_pFileSave) {
        m_pFileSave = new CMyFileSave(this);
        m_pFileSave->setSavePath(text(m_SavePath));
    }
    startUnits();

    m_pUpdateTimer = new QTimer;
    connect(m_pUpdateTimer, &QTimer::timeout, this, &CMyServer::slot_update, Qt::DirectConnection);
    m_pUpdateTimer->start(6000);

    m_pCheckReplyTimer = new QTimer;
    m_pCheckReplyTimer->setSingleShot(true);
    connect(m_pCheckReplyTimer, &QTimer::timeout, this, &CMyServer::onCheckReplyTimeout,
            Qt::DirectConnection);

    connect(this, &CMyServer::sgUpdateCameraAppVer, this, &CMyServer::slotUpdateCameraAppVer);
    return 0;
}

void CMyServer::startUnits()
{
    m_pTcpCmdUnit = new cTcpServerUnit(nullptr, 10000);
    m_pTcpCmdUnit->setObjectName(QStringLiteral("TcpCmdUnit"));
    m_pTcpCmdThread = new QThread;
    // Commands are always queued into the unit's thread, also when a handler
    // running on that thread sends them: the unit enters a new socket into
    // its table only after it has announced the connection.
    connect(this, &CMyServer::signalMainSendTcpCmd, m_pTcpCmdUnit, &cTcpServerUnit::slotOnSendTcpCmd,
            Qt::QueuedConnection);
    connect(this, &CMyServer::signalSetCameraFormatRebootTime, m_pTcpCmdUnit,
            &cTcpServerUnit::slotOnSetCameraFormatRebootTime);
    connect(this, &CMyServer::signalTcpServerConnect, m_pTcpCmdUnit, &cTcpServerUnit::slotOnTcpServerConnect);
    connect(m_pTcpCmdUnit, &cTcpServerUnit::signalRecvData, m_pTcpCmdUnit,
            [this](QVariantMap m) { slotRecvData(m); }, Qt::DirectConnection);
    connect(m_pTcpCmdUnit, &cTcpServerUnit::signalConnectClient, m_pTcpCmdUnit,
            [this](int d, QString a, ushort k, QString sn) { slotConnectClient(d, a, k, sn); },
            Qt::DirectConnection);
    connect(m_pTcpCmdUnit, &cTcpServerUnit::signalSockDisConnect, m_pTcpCmdUnit,
            [this](int d, QString a, ushort p) { onClientDisConnect(d, a, p); }, Qt::DirectConnection);
    connect(m_pTcpCmdUnit, &cTcpServerUnit::sgReturnHandledValue, m_pTcpCmdUnit,
            [this](QVariantMap m) { slotReturnValueToWidget(m); }, Qt::DirectConnection);
    // The unit's thread ends before its unit: delete the unit as the thread finishes.
    connect(m_pTcpCmdThread, &QThread::finished, m_pTcpCmdUnit, &QObject::deleteLater);

    const QVariantMap cmdParams{{"ipAddr", text(m_LocalIP)}, {"port", m_Port}, {"type", 0},
                                {"maxConnections", 1024}, {"formatTime", getClearTimeInDB()},
                                {"rebootTime", getRebootTimeInDB()}, {"isClear", getIsClearInDB()},
                                {"isReboot", getIsRebootInDB()}};
    m_pTcpCmdUnit->moveToThread(m_pTcpCmdThread);
    m_pTcpCmdThread->start(QThread::InheritPriority);
    emit signalTcpServerConnect(cmdParams);

    m_pTcpMediaUnit = new cTcpServerUnit(nullptr, 10000);
    m_pTcpMediaUnit->setObjectName(QStringLiteral("TcpMediaUnit"));
    m_pTcpMediaThread = new QThread;
    connect(this, &CMyServer::signalMainSendTcpMedia, m_pTcpMediaUnit, &cTcpServerUnit::slotOnSendTcpCmd,
            Qt::QueuedConnection);
    connect(m_pTcpMediaUnit, &cTcpServerUnit::signalForwardCameraFormat, this,
            &CMyServer::slotOnForwardCameraFormat);
    connect(m_pTcpMediaUnit, &cTcpServerUnit::signalForwardCameraReboot, this,
            &CMyServer::slotOnForwardCameraReboot);
    connect(m_pTcpMediaUnit, &cTcpServerUnit::signalConnectClient, m_pTcpMediaUnit,
            [this](int d, QString a, ushort k, QString sn) { slotConnectClient(d, a, k, sn); },
            Qt::DirectConnection);
    connect(m_pTcpMediaUnit, &cTcpServerUnit::signalSendImageData, m_pTcpMediaUnit,
            [this](int d, QString sn, QString name, QByteArray b) { slotSavePic(d, sn, name, b); },
            Qt::DirectConnection);
    connect(m_pTcpMediaUnit, &cTcpServerUnit::signalCameraUnitFrameStatus, m_pTcpCmdUnit,
            &cTcpServerUnit::slotOnCameraFrameStatus);
    connect(m_pTcpMediaThread, &QThread::finished, m_pTcpMediaUnit, &QObject::deleteLater);
    m_pTcpMediaUnit->slotOnTcpServerConnect({{"ipAddr", text(m_LocalIP)}, {"port", m_FilePort},
                                             {"type", 1}, {"maxConnections", 1024}});
    m_pTcpMediaUnit->moveToThread(m_pTcpMediaThread);
    m_pTcpMediaThread->start(QThread::InheritPriority);

    if (m_NetIP[0] != '\0') {
        m_bVideoServerRun = 1;
        createVideoServer();
        m_videoThread = std::thread([this] { videoAcceptLoop(); });
    }
}

// ---------------------------------------------------------------- live video

int CMyServer::createVideoServer()
{
    qDebug() << "--createVideoServer--------";
    if (m_LocalIP[0] == '\0' || m_MediaPort <= 0)
        return 1;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        qDebug() << "--createVideoServer--socket err--";
        return 1;
    }
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(m_MediaPort));
    if (::inet_pton(AF_INET, m_LocalIP, &addr.sin_addr) != 1
        || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        qDebug() << "--createVideoServer--socket  bind err--" << m_LocalIP << m_MediaPort;
        ::close(s);
        return 1;
    }
    if (::listen(s, SOMAXCONN) != 0) {
        qDebug() << "--createVideoServer--socket  listen err--";
        ::close(s);
        return 1;
    }
    m_VideoListenSocket = s;
    qDebug() << QStringLiteral("--createVideoServer--------%1:%2").arg(text(m_LocalIP)).arg(m_MediaPort);
    return 0;
}

void CMyServer::closeVideoSocket()
{
    pVideoSocket = nullptr;
    const int old = __atomic_exchange_n(&m_VideoSocket, -1, __ATOMIC_SEQ_CST);
    if (old >= 0) {
        ::shutdown(old, SHUT_RDWR);
        ::close(old);
    }
}

void CMyServer::videoAcceptLoop()
{
    while (m_bVideoServerRun == 1) {
        const int ls = m_VideoListenSocket;
        if (ls < 0) {
            qDebug() << "select error:" << "no listening socket";
            break;
        }
        pollfd pfd{ls, POLLIN, 0};
        const int n = ::poll(&pfd, 1, 100);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            qDebug() << "select error:" << strerror(errno);
            break;
        }
        if (n == 0)
            continue;
        qDebug() << "accpet clint proc is called.";
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int s = ::accept4(ls, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (s < 0) {
            fprintf(stderr, "accept fail,error:%s\n", strerror(errno));
            continue;
        }
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        // Only the camera being played may hand in its stream.
        bool wanted = false;
        {
            QMutexLocker l(&m_lock);
            if (const CameraCatalogRecord* r = m_videoSn.isEmpty() ? nullptr : findLocked(m_videoSn))
                wanted = qstrcmp(r->CamIP, address) == 0;
        }
        if (!wanted) {
            qDebug() << "video tcp connection refused, not the camera being played:" << address;
            ::close(s);
            continue;
        }
        qDebug() << "video tcp accept a new client: " << address << ntohs(peer.sin_port) << s;
        const int old = __atomic_exchange_n(&m_VideoSocket, s, __ATOMIC_SEQ_CST);
        if (old >= 0) {
            ::shutdown(old, SHUT_RDWR);
            ::close(old);
        }
        pVideoSocket = &m_VideoSocket;
    }
    if (m_VideoListenSocket >= 0) {
        ::close(m_VideoListenSocket);
        m_VideoListenSocket = -1;
    }
    qDebug() << "videoServer_thread end";
}

int* CMyServer::getVideoSocket(QString)
{
    if (m_NetIP[0] == '\0')
        return nullptr;
    for (int i = 0; i < 601; ++i) {
        if (int* p = pVideoSocket.load()) {
            qDebug() << "pVideoSocket ----";
            return p;
        }
        qDebug() << "pVideoSocket nullptr";
        QThread::msleep(10);
    }
    return nullptr;
}

// ---------------------------------------------------------------- shutdown

void CMyServer::deliverNow(cTcpServerUnit* unit, const QVariantMap& map)
{
    if (!unit)
        return;
    if (unit->thread() == QThread::currentThread() || !unit->thread()->isRunning())
        unit->slotOnSendTcpCmd(map);
    else
        QMetaObject::invokeMethod(unit, "slotOnSendTcpCmd", Qt::BlockingQueuedConnection,
                                  Q_ARG(QVariantMap, map));
}

void CMyServer::distroy_all()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    qDebug() << "-------distroy_all -------";
    m_bVideoServerRun = 0;
    // Nothing may switch a camera back on while the switch-off waits with
    // events processed: the periodic timers stop first (their slots also
    // check m_destroyed, for a timeout already queued).
    for (QTimer* t : {m_pUpdateTimer, m_pGreyStateTimer, m_pCheckReplyTimer})
        if (t)
            t->stop();

    struct Target { QString sn; int descriptor; int passReplies; int wasOn; };
    QList<Target> targets;
    {
        QMutexLocker l(&m_lock);
        for (const auto& e : m_CatalogMap)
            if (e.second->CamDescriptor != -1)
                targets << Target{QString::fromUtf8(e.first), e.second->CamDescriptor,
                                  e.second->picPassReplies, e.second->picPassSwitch};
    }
    // Every connected camera is switched off, and the maps are handed to the
    // command unit while its thread still runs.
    auto waitReplies = [&](const std::function<bool(const CameraCatalogRecord&, const Target&)>& done) {
        for (int round = 0; round < 21; ++round) {
            bool all = true;
            {
                QMutexLocker l(&m_lock);
                for (const Target& t : targets) {
                    const CameraCatalogRecord* r = findLocked(t.sn);
                    if (r && r->CamDescriptor == t.descriptor && !done(*r, t))
                        all = false;
                }
            }
            if (all)
                return;
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 100) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(2);
            }
        }
    };
    for (const Target& t : targets) {
        deliverNow(m_pTcpCmdUnit, {{"descriptor", t.descriptor}, {"flag", 0x50}, {"cmd", 0}, {"data", 0}});
        qDebug() << "-------distroy_all send CAMERA_PIC_PASS_TO_LINK_SWITCH 0-------" << t.sn;
    }
    waitReplies([](const CameraCatalogRecord& r, const Target& t) {
        return r.picPassReplies != t.passReplies;
    });
    for (const Target& t : targets) {
        {
            QMutexLocker l(&m_lock);
            if (CameraCatalogRecord* r = findLocked(t.sn)) {
                r->netPortSwitch = 0;
                r->netPortReplied = 0;
            }
        }
        deliverNow(m_pTcpCmdUnit, {{"descriptor", t.descriptor}, {"flag", 0x51}, {"cmd", 0}});
    }
    waitReplies([](const CameraCatalogRecord& r, const Target&) { return r.netPortReplied != 0; });

    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_VideoListenSocket >= 0) {
        ::close(m_VideoListenSocket);
        m_VideoListenSocket = -1;
    }
    closeVideoSocket();

    // Close the connections while the units' threads run, then stop media, then command.
    qDebug() << "distroy_all_m_pTcpMediaUnit";
    deliverNow(m_pTcpMediaUnit, {{"flag", 1}});
    qDebug() << "distroy_all_m_pTcpCmdUnit";
    deliverNow(m_pTcpCmdUnit, {{"flag", 1}});
    if (m_pTcpMediaThread) {
        m_pTcpMediaThread->quit();
        m_pTcpMediaThread->wait();
        delete m_pTcpMediaThread;
        qDebug() << "distroy_all_m_pTcpMediaUnit_deleteLater" << m_strCurrentSn;
    }
    m_pTcpMediaThread = nullptr;
    m_pTcpMediaUnit = nullptr;
    if (m_pTcpCmdThread) {
        m_pTcpCmdThread->quit();
        m_pTcpCmdThread->wait();
        delete m_pTcpCmdThread;
        qDebug() << "distroy_all_m_pTcpCmdUnit_deleteLater";
    }
    m_pTcpCmdThread = nullptr;
    m_pTcpCmdUnit = nullptr;

    for (QTimer** t : {&m_pUpdateTimer, &m_pGreyStateTimer, &m_pCheckReplyTimer}) {
        if (*t) {
            (*t)->stop();
            (*t)->deleteLater();
            *t = nullptr;
        }
    }
    deleteLater();
    qDebug() << "-------distroy_all end!!!-------";
}

// ---------------------------------------------------------------- inbound events

void CMyServer::slotConnectClient(int isocket, QString strIP, ushort iport, QString sn)
{
    qDebug() << "slotConnectClient:" << isocket << strIP << iport << sn;
    if (sn.isEmpty()) {
        int old = -1;
        bool found = false;
        {
            QMutexLocker l(&m_lock);
            if (iport == 1) {
                for (auto& e : m_CatalogMap) {
                    if (qstrcmp(e.second->CamIP, strIP.toUtf8().constData()) == 0) {
                        old = e.second->mediaSocket;
                        e.second->mediaSocket = isocket;
                        found = true;
                        break;
                    }
                }
            }
        }
        if (found) {
            if (old > 0 && old != isocket)
                emit signalMainSendTcpMedia({{"flag", 3}, {"isocket", old}});
            return;
        }
        qDebug() << "slotConnectClient find err!!!";
        // The stray connection belongs to the media unit; only it can drop it.
        emit signalMainSendTcpMedia({{"flag", 3}, {"isocket", isocket}});
        return;
    }

    int old = -1;
    bool known = false;
    {
        QMutexLocker l(&m_lock);
        CameraCatalogRecord* r = findLocked(sn);
        if (r && iport == 0) {
            known = true;
            old = r->CamDescriptor;
            r->CamDescriptor = isocket;
            r->onLine = 1;
        } else if (!r) {
            qDebug() << "slotConnectClient nullptr>>>";
            auto rec = std::make_unique<CameraCatalogRecord>();
            setText(rec->CamIP, strIP);
            rec->CamDescriptor = isocket;
            rec->unlisted = true;
            m_CatalogMap[sn.toUtf8()] = std::move(rec);
        }
    }
    if (!known)
        return;
    if (old >= 1 && old != isocket)
        emit signalMainSendTcpCmd({{"flag", 3}, {"isocket", old}});
    emit signalEventMessages({{"EventType", 1001}, {"socket", isocket}, {"ip", strIP}, {"port", 0}});
    emit signalMainSendTcpCmd({{"descriptor", isocket}, {"flag", 0x43}});
    // A camera that registers while the station shuts down is not switched on.
    if (!m_destroyed)
        emit signalMainSendTcpCmd({{"descriptor", isocket}, {"flag", 0x50}, {"data", 1}});
}

void CMyServer::onClientDisConnect(int descriptor, QString address, ushort)
{
    qDebug() << "CMyServer DisConnect:" << descriptor << address;
    QStringList gone, dropped;
    {
        QMutexLocker l(&m_lock);
        for (auto it = m_CatalogMap.begin(); it != m_CatalogMap.end();) {
            CameraCatalogRecord* r = it->second.get();
            if (qstrcmp(r->CamIP, address.toUtf8().constData()) != 0 || r->CamDescriptor != descriptor) {
                ++it;
                continue;
            }
            const QString sn = QString::fromUtf8(it->first);
            if (r->unlisted) {
                // Made only because a peer sent this serial: it goes with its
                // connection, or the catalogue grows with every serial sent.
                dropped << sn;
                it = m_CatalogMap.erase(it);
                continue;
            }
            r->onLine = -1;
            r->CamDescriptor = -1;
            r->channelCount = -1;
            gone << sn;
            ++it;
        }
    }
    for (const QString& sn : gone) {
        emit signalEventMessages({{"sn", sn}, {"EventType", 1009}});
        emit signalMainSendTcpCmd({{"flag", 2}, {"key", sn}});
    }
    for (const QString& sn : dropped)
        emit signalMainSendTcpCmd({{"flag", 2}, {"key", sn}});
}

void CMyServer::slotRecvData(QVariantMap map)
{
    const int flag = map.value("flag").toInt();
    const int descriptor = map.value("descriptor").toInt();
    if (flag == -1) {
        emit signalEventMessages({{"EventType", 1019}});
        return;
    }
    ServerEventMap event = map;
    event["EventType"] = 1002;
    emit signalEventMessages(event);

    const int data = map.value("data").toInt();
    QString sn;
    QString camName;
    int emitType = 0; // follow-up event, 0 for none
    bool greyDone = false;
    {
        QMutexLocker l(&m_lock);
        CameraCatalogRecord* r = nullptr;
        for (auto& e : m_CatalogMap) {
            if (e.second->CamDescriptor == descriptor) {
                r = e.second.get();
                sn = QString::fromUtf8(e.first);
                break;
            }
        }
        if (!r)
            return;
        camName = text(r->CamName);
        switch (flag) {
        case 0:
            emitType = 1002;
            break;
        case 4:
            qCDebug(lcLinkFrames) << "GET_CAMERA_CHANNEL_INFO:" << map.value("count") << map.value("channel1");
            r->channelCount = map.value("count").toInt();
            r->channel1 = map.value("channel1").toInt();
            r->channel2 = map.value("channel2").toInt();
            r->channel3 = map.value("channel3").toInt();
            r->channel4 = map.value("channel4").toInt();
            r->channel5 = map.value("channel5").toInt();
            r->channel6 = map.value("channel6").toInt();
            break;
        case 0x20:
            qCDebug(lcLinkFrames) << "TRIGGER_CAMERA_SHOT:" << data;
            emitType = 1020;
            break;
        case 0x23:
            qCDebug(lcLinkFrames) << "CAMERA_EXPOSURE_CONFIG:" << data;
            if (data != r->exposureConfig) {
                r->exposureConfig = data;
                emitType = 1023;
            }
            break;
        case 0x24:
            qCDebug(lcLinkFrames) << "ADJUST_CAMERA_EXPOSURE:" << data;
            if (data != 1)
                emitType = 1024;
            break;
        case 0x50:
            r->picPassSwitch = data;
            ++r->picPassReplies;
            if (data != 1) {
                qCDebug(lcLinkFrames) << "Recv CAMERA_PIC_PASS_TO_LINK_SWITCH>>>" << data;
                emitType = 1050;
            }
            break;
        case 0x51:
            qCDebug(lcLinkFrames) << "CAMERA_NETWORK_PORT_ENABLE_SWITCH:" << data;
            r->netPortReplied = 1;
            if (data == r->netPortSwitch) {
                emitType = 2053;
            } else {
                r->netPortSwitch = data;
                qCDebug(lcLinkFrames) << " emit CAMERA_NETWORK_PORT_ENABLE_SWITCH_ERR!";
                emitType = 1053;
            }
            break;
        case 0x53:
            qCDebug(lcLinkFrames) << "SET_FTP_FILE_NO:" << data;
            break;
        case 0x54:
            qCDebug(lcLinkFrames) << "slotRecvData,GET_FTP_FILE_NO:" << map.value("data1") << map.value("data2")
                     << map.value("data3") << map.value("data4");
            break;
        case 0x95:
            qCDebug(lcLinkFrames) << "slotRecvData,0x95:" << map;
            emitType = 149;
            if (data == 6 || data == 0) {
                m_GreyStateMap.erase(sn);
                greyDone = true;
            }
            break;
        default:
            break;
        }
    }
    if (greyDone) {
        QMutexLocker l(&m_lock);
        qCDebug(lcLinkFrames) << "slotRecvData,0x95 6 or 0:" << m_GreyStateMap.size();
    }
    if (emitType == 0)
        return;
    event = map;
    event["EventType"] = emitType;
    if (emitType == 149)
        event["camera"] = QStringLiteral("%1(%2)").arg(sn, camName);
    emit signalEventMessages(event);
}

void CMyServer::slotReturnValueToWidget(QVariantMap map)
{
    const int descriptor = map.value("descriptor").toInt();
    const int flag = map.value("flag").toInt();
    struct Match { QString sn; QString name; };
    QList<Match> matches;
    int page = 0;
    QString currentName;
    {
        QMutexLocker l(&m_lock);
        page = m_pageState.page;
        currentName = m_pageState.name;
        for (auto& e : m_CatalogMap) {
            if (e.second->CamDescriptor != descriptor)
                continue;
            matches << Match{QString::fromUtf8(e.first), text(e.second->CamName)};
            if (flag == 0x92)
                e.second->powerMode = map.value("powerMode").toInt();
        }
        if (flag == 8 && !matches.isEmpty()) {
            m_dLastLon = map.value("lon").toDouble();
            m_dLastLat = map.value("lat").toDouble();
        }
    }
    for (const Match& m : matches) {
        switch (flag) {
        case 0:
            emit sgReturnCameraTemperatureDataToWidget(map);
            break;
        case 2: {
            ServerEventMap e = map;
            e["EventType"] = 1008;
            emit signalEventMessages(e);
            slotUpdateCameraAppVer(e);
            qCDebug(lcLinkFrames) << "slotUpdateCameraAppVer";
            break;
        }
        case 3: {
            ServerEventMap e = map;
            e["EventType"] = 1004;
            emit signalEventMessages(e);
            emit sgReturnCardLeftDataToWidget(map);
            break;
        }
        case 8: {
            qCDebug(lcLinkFrames) << "GET_CAMERA_LONLAT" << map.value("lon") << map.value("lat");
            ServerEventMap e = map;
            e["EventType"] = 1005;
            emit signalEventMessages(e);
            break;
        }
        case 0x11:
            emit sgReturnCameraClearDataToConfigWidget(map);
            break;
        case 0x21:
            if (page == 0) {
                qCDebug(lcLinkFrames) << "camera time trigger,,,,,,";
                map["cameraName"] = currentName;
                emit sgReturnCameraConfigurationDataToConfigWidget(map);
            } else if (page == 1) {
                emit sgReturnCameraConfigurationDataToWidget(map);
            }
            map["EventType"] = 33;
            map["cameraName"] = m.name;
            emit signalEventMessages(map);
            break;
        case 0x92:
            emit sgReturnCameraPowerToWidget(map);
            if (page == 0) {
                qCDebug(lcLinkFrames) << "camera power trigger,,,,,,";
                emit sgReturnCameraPowerDataToConfigWidget(map);
            }
            break;
        case 0x93:
            emit sgReturnCameraRenwuToWidget(map);
            if (page == 0)
                emit sgReturnCameraRenwuToConfigWidget(map);
            map["EventType"] = 147;
            map["CamName"] = m.name;
            emit signalEventMessages(map);
            break;
        case 1009:
            emit signalEventMessages({{"sn", m.sn}, {"EventType", 1009}});
            break;
        default:
            break;
        }
    }
}

void CMyServer::slot_update()
{
    if (m_destroyed)
        return;
    QList<QPair<int, bool>> work; // descriptor, picture pass wanted
    QList<int> channelQueries;
    {
        QMutexLocker l(&m_lock);
        for (auto& e : m_CatalogMap) {
            const CameraCatalogRecord* r = e.second.get();
            if (r->onLine != 1)
                continue;
            if (r->CamDescriptor >= 0 && r->picPassSwitch == 0) {
                qCDebug(lcLinkFrames) << "-------------------------checkAndOpenPicPass1" << r->CamIP;
                work << qMakePair(r->CamDescriptor, true);
            }
            if (r->channelCount < 0)
                channelQueries << r->CamDescriptor;
        }
    }
    CameraCommandMap c{{"flag", 0x50}};
    for (const auto& w : work) {
        c["descriptor"] = w.first;
        c["data"] = 1;
        emit signalMainSendTcpCmd(c);
    }
    for (int d : channelQueries)
        queryCameraChannelInfo(d);
}

void CMyServer::slot_greyState()
{
    if (m_destroyed)
        return;
    QList<QPair<QString, int>> repeat;
    QList<QVariantMap> timedOut;
    {
        QMutexLocker l(&m_lock);
        qCDebug(lcLinkFrames) << "slot_greyState_0x95>>>" << m_GreyStateMap.size();
        const QTime now = QTime::currentTime();
        for (auto it = m_GreyStateMap.begin(); it != m_GreyStateMap.end();) {
            const CameraCatalogRecord* r = findLocked(it->first);
            if (!r || r->greyTime.secsTo(now) < 121) {
                repeat << qMakePair(it->first, it->second);
                ++it;
            } else {
                timedOut << QVariantMap{{"EventType", 149}, {"data", 10},
                                        {"camera", QStringLiteral("%1(%2)").arg(it->first, text(r->CamName))}};
                it = m_GreyStateMap.erase(it);
            }
        }
    }
    for (const auto& p : repeat) {
        const CameraCommandMap c{{"descriptor", p.second}, {"flag", 0x95}, {"data", 255}};
        emit signalMainSendTcpCmd(c);
        qCDebug(lcLinkFrames) << "--slot_greyState slotOnSendTcpCmd 0x95" << c;
    }
    for (const QVariantMap& e : timedOut) {
        emit signalEventMessages(e);
        qDebug() << "--slot_greyState slotOnSendTcpCmd out time 0x95" << e;
    }
}

void CMyServer::onCheckReplyTimeout()
{
    if (m_destroyed)
        return;
    qDebug() << "-------m_pCheckReplyTimer------" << m_strCheckReplySn;
    bool failed = false;
    {
        QMutexLocker l(&m_lock);
        CameraCatalogRecord* r = findLocked(m_strCheckReplySn);
        if (!r)
            return;
        qDebug() << "-------m_pCheckReplyTimer------" << r->netPortReplied;
        failed = r->netPortReplied == 0;
        r->netPortReplied = -1;
    }
    m_strCheckReplySn.clear();
    if (failed)
        emit signalEventMessages({{"EventType", 1053}, {"data", -1}});
}

void CMyServer::slotOnForwardCameraFormat(QString sn)
{
    emit signalMainSendTcpCmd({{"clearCardTag", true}, {"descriptor", unitDescriptor(sn)}, {"flag", 0x11}});
}

void CMyServer::slotOnForwardCameraReboot(QString sn)
{
    emit signalMainSendTcpCmd({{"rebootTag", true}, {"descriptor", unitDescriptor(sn)}, {"flag", 0x90}});
}

void CMyServer::setPictureSaver(PictureSaver saver)
{
    QMutexLocker l(&m_lock);
    m_pictureSaver = std::move(saver);
}

void CMyServer::slotSavePic(int iSocket, QString strSN, QString strName, QByteArray picByte)
{
    qDebug() << "slotSavePic>>>" << iSocket << strName << ",sn:" << strSN;
    QString camName;
    bool found = false;
    PictureSaver saver;
    {
        QMutexLocker l(&m_lock);
        saver = m_pictureSaver;
        if (!strSN.isEmpty()) {
            if (CameraCatalogRecord* r = findLocked(strSN)) {
                r->mediaSocket = iSocket;
                camName = text(r->CamName);
                found = true;
            }
        } else {
            for (auto& e : m_CatalogMap) {
                if (e.second->mediaSocket == iSocket) {
                    camName = text(e.second->CamName);
                    found = true;
                    break;
                }
            }
        }
    }
    if (!found)
        return;
    bool stored = true;
    if (saver)
        saver(camName, strSN, strName, picByte);
    else
        stored = savePicture(camName, strSN, strName, picByte);
    // Only a stored picture is confirmed to the camera; one that was not
    // stays unconfirmed, so the camera keeps it.
    if (stored)
        emit signalMainSendTcpMedia({{"descriptor", iSocket}, {"flag", CTcpSocket::kPictureStoredFlag}, {"sn", strSN}});
}

bool CMyServer::savePicture(const QString& camName, const QString& sn, const QString& name,
                            const QByteArray& bytes)
{
    if (!m_pFileSave) {
        qDebug() << "slotSavePic>>> no picture store yet, dropped" << name;
        return false;
    }
    // Announced only once the picture is whole on disk.
    QString url;
    if (!m_pFileSave->savePicture(camName, name, bytes, &url))
        return false;
    emit signalEventMessages({{"EventType", 1006}, {"url", url}, {"cameraNO", sn}});
    return true;
}

void CMyServer::slotUpdateCameraAppVer(QVariantMap dataMap)
{
    const QString sn = dataMap.value("sn").toString();
    const QString version = dataMap.value("version").toString();
    if (sn.isEmpty() || version.isEmpty() || !getLocalDb())
        return;
    if (!rawExec(getLocalDb(), "UPDATE CAMERA_INFO_T SET AppVer = ? WHERE CamSN = ?;", {version, sn})) {
        // The catalogue keeps the version the database has.
        qWarning() << "load_camera_info error! the version" << version << "of" << sn
                   << "was not stored:" << lastDbError(getLocalDb());
        return;
    }
    QMutexLocker l(&m_lock);
    if (CameraCatalogRecord* r = findLocked(sn))
        setText(r->AppVer, version);
}

void CMyServer::slotFtpUPdateNo(QString strIP, int iRetPathStart, int iSetPathStart, int iRetFileStart,
                                int iSetFileStart)
{
    qDebug() << "FtpUPdateNo>>" << strIP << "Ref:" << iRetPathStart << iRetFileStart << "Set:"
             << iSetPathStart << iSetFileStart;
    QList<int> descriptors;
    {
        QMutexLocker l(&m_lock);
        for (auto& e : m_CatalogMap) {
            CameraCatalogRecord* r = e.second.get();
            if (text(r->CamIP) != strIP || r->CamDescriptor == -1)
                continue;
            descriptors << r->CamDescriptor;
            r->ftpFileNo1 = iSetPathStart;
            r->ftpFileNo2 = iSetFileStart;
            r->ftpFileNo3 = iRetPathStart;
            r->ftpFileNo4 = iRetFileStart;
        }
    }
    for (int d : descriptors)
        emit signalMainSendTcpCmd({{"descriptor", d}, {"flag", 0x53}, {"data1", iSetPathStart},
                                   {"data2", iSetFileStart}, {"data3", iRetPathStart}, {"data4", iRetFileStart}});
}

namespace {

// "app_1.0.3.bin" -> "1.0.3": between the first "_" and the last ".".
QString packageVersion(const QString& fileName)
{
    const int u = fileName.indexOf(QLatin1Char('_'));
    const int d = fileName.lastIndexOf(QLatin1Char('.'));
    const int len = d - u - 1;
    return len < 0 ? fileName.mid(u + 1) : fileName.mid(u + 1, len);
}

} // namespace

void CMyServer::sendUpgrade(const QList<CameraCatalogRecord>& cameras, const QString& file)
{
    // The wait below processes events, and the uploads run from the signal:
    // a second upgrade meanwhile would announce and reboot the cameras twice.
    if (m_upgradeRunning) {
        qWarning() << "sendUpgrade: an upgrade is running, refused:" << file;
        showInformation(QStringLiteral("提示"), QStringLiteral("固件升级正在进行中，请等待当前升级完成后再试！"));
        return;
    }
    m_upgradeRunning = true;
    struct Done { bool& flag; ~Done() { flag = false; } } done{m_upgradeRunning};
    for (const CameraCatalogRecord& r : cameras)
        emit signalMainSendTcpCmd({{"descriptor", r.CamDescriptor}, {"flag", 148}});
    QEventLoop wait;
    QTimer::singleShot(2000, &wait, &QEventLoop::quit);
    wait.exec();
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
    }
}

void CMyServer::upgradeCamera(QVariantMap info)
{
    CameraCatalogRecord camera;
    {
        QMutexLocker l(&m_lock);
        if (CameraCatalogRecord* r = findLocked(m_strCurrentSn))
            camera = *r;
    }
    sendUpgrade({camera}, info.value("file").toString());
}

void CMyServer::upgradeAllCameras(QString, QString file)
{
    qDebug() << "UpgradeAll:" << file;
    QList<CameraCatalogRecord> cameras;
    {
        QMutexLocker l(&m_lock);
        for (auto& e : m_CatalogMap)
            cameras << *e.second;
    }
    sendUpgrade(cameras, file);
}

// ---------------------------------------------------------------- commands

int CMyServer::catalogDescriptor(const QString& sn)
{
    QMutexLocker l(&m_lock);
    const CameraCatalogRecord* r = findLocked(sn);
    return r ? r->CamDescriptor : -1;
}

int CMyServer::unitDescriptor(const QString& sn) const
{
    if (!m_pTcpCmdUnit)
        return -1;
    int d = -1;
    QMetaObject::invokeMethod(m_pTcpCmdUnit, "getDescription", Qt::DirectConnection,
                              Q_RETURN_ARG(int, d), Q_ARG(QString, sn));
    return d;
}

void CMyServer::fillExposureChannel(CameraCommandMap& map, const CameraCatalogRecord& r, int channel)
{
    if (channel < 0) {
        map["data1"] = 0;
        return;
    }
    const int codes[6] = {r.channel1, r.channel2, r.channel3, r.channel4, r.channel5, r.channel6};
    for (int i = 0; i < qMin(r.channelCount, 6); ++i) {
        if (codes[i] == channel) {
            map["data1"] = i + 1;
            return;
        }
    }
}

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
        if (cmd != 0 && r->powerMode == 1)
            return 2;
        r->netPortReplied = 0;
        r->netPortSwitch = cmd;
        m_videoSn = cmd != 0 ? sn : QString();
    }
    m_strCheckReplySn = sn;
    emit signalMainSendTcpCmd({{"descriptor", descriptor}, {"flag", 0x51}, {"cmd", cmd}});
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

int CMyServer::setEV(QString sn, int ev, int channel)
{
    qDebug() << "setEV:" << sn << ev << channel;
    CameraCommandMap map{{"flag", 0x24}};
    {
        QMutexLocker l(&m_lock);
        const CameraCatalogRecord* r = findLocked(sn);
        if (!r || r->CamDescriptor == -1)
            return 1;
        map["descriptor"] = r->CamDescriptor;
        fillExposureChannel(map, *r, channel);
    }
    double t = ev, g = 1.0;
    if (ev >= 12.5) {
        const double k = ev < 25 ? 0.2 : ev < 50 ? 0.35 : 0.65;
        t = std::sqrt(ev / k);
        g = t * k;
    }
    map["data2"] = float(t);
    map["data3"] = float(g);
    qDebug() << "setEV:" << map;
    emit signalMainSendTcpCmd(map);
    return 0;
}

int CMyServer::setEV(QString sn, float gain, float integrationTime, int channel)
{
    qDebug() << "setEV:" << sn << gain << integrationTime << channel;
    CameraCommandMap map{{"flag", 0x24}};
    {
        QMutexLocker l(&m_lock);
        const CameraCatalogRecord* r = findLocked(sn);
        if (!r || r->CamDescriptor == -1)
            return 1;
        map["descriptor"] = r->CamDescriptor;
        fillExposureChannel(map, *r, channel);
    }
    map["data2"] = double(integrationTime) / 10.0;
    map["data3"] = double(gain) / 10.0;
    qDebug() << "---setEV:" << map;
    emit signalMainSendTcpCmd(map);
    return 0;
}

int CMyServer::setCameraExposureConfig(QString sn, int mode)
{
    const int d = catalogDescriptor(sn);
    if (d == -1)
        return 1;
    emit signalMainSendTcpCmd({{"descriptor", d}, {"flag", 0x23}, {"data", mode}});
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
    emit signalMainSendTcpCmd({{"descriptor", d}, {"flag", 0x20}});
    return 0;
}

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
            if (m_GreyStateMap.count(sn))
                return 0;
            m_GreyStateMap[sn] = d;
        }
        r->greyTime = QTime::currentTime();
    }
    if (data == 1 && m_pGreyStateTimer && !m_pGreyStateTimer->isActive())
        m_pGreyStateTimer->start(10000);
    const CameraCommandMap map{{"descriptor", d}, {"flag", 0x95}, {"data", data}};
    emit signalMainSendTcpCmd(map);
    qDebug() << "getGreyPicture,0x95:" << map << (m_pGreyStateTimer && m_pGreyStateTimer->isActive());
    return 0;
}

int CMyServer::queryCameraDetailInfo(QString sn)
{
    syncPageState();
    const int d = unitDescriptor(sn);
    if (d == -1)
        return 1;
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
    emit signalMainSendTcpCmd({{"descriptor", d}, {"data", 255}, {"flag", 0xA0}, {"captureModeQuery", 255},
                               {"powerModeQuery", 255}, {"captureRenwuModeQuery", 255}});
    emit signalMainSendTcpCmd({{"descriptor", d}, {"data", 255}, {"flag", 0x03}});
    return 0;
}

bool CMyServer::queryCameraLonLat(QString sn)
{
    emit signalMainSendTcpCmd({{"descriptor", unitDescriptor(sn)}, {"cameraLonLat", 255}, {"flag", 0x08}});
    return true;
}

void CMyServer::querySoftwareVersion(int descriptor)
{
    emit signalMainSendTcpCmd({{"descriptor", descriptor}, {"flag", 0x02}});
}

int CMyServer::queryCameraChannelInfo(int descriptor)
{
    if (descriptor == -1)
        return 1;
    emit signalMainSendTcpCmd({{"descriptor", descriptor}, {"flag", 0x04}});
    return 0;
}

int CMyServer::getFtpFileNo(int descriptor)
{
    if (descriptor == -1)
        return 1;
    emit signalMainSendTcpCmd({{"descriptor", descriptor}, {"flag", 0x54}});
    return 0;
}

void CMyServer::rebootCamera(int descriptor)
{
    emit signalMainSendTcpCmd({{"descriptor", descriptor}, {"flag", 0x90}});
}

void CMyServer::removeDeviceHash(QString sn, int vorn)
{
    emit signalMainSendTcpCmd({{"sn", sn}, {"vorn", vorn}, {"flag", 0xF1}});
    deleteCam(sn);
}

QString CMyServer::getSnByDescriptor(int descriptor)
{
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

// ---------------------------------------------------------------- configuration

void CMyServer::setMessageBoxHook(MessageBoxHook hook) { messageBoxHook() = std::move(hook); }

void CMyServer::showInformation(const QString& title, const QString& text)
{
    if (messageBoxHook())
        messageBoxHook()(title, text);
    else
        qWarning() << "message box without a handler:" << title << text;
}

int CMyServer::checkOneCameraInTableCalibrationAndPictureCorrect(QString sn)
{
    // A query that fails or gives no row passes its step.
    auto count = [this](const char* sql, const QString& s, int* n) {
        if (!m_pSqlDriver)
            return false;
        const SqlResultMap r = m_pSqlDriver->execSql(QString::fromLatin1(sql), {s});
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

int CMyServer::configRemoteCamera(QString, QVariantMap config)
{
    syncPageState();
    const int d = unitDescriptor(m_strCurrentSn);
    if (d == -1)
        return 1;
    if (config.value("retOutputType").toInt() != 0
        && checkOneCameraInTableCalibrationAndPictureCorrect(m_strCurrentSn) == -1) {
        emit sgConfigOutputTypeRet({{"outputRet", 0}});
        return 1;
    }
    config["descriptor"] = d;
    switch (config.value("flag").toInt()) {
    case 0x93:
        emit signalMainSendTcpCmd({{"flag", 0x21}, {"captureMode", 0}, {"descriptor", d}});
        emit signalMainSendTcpCmd(config);
        qDebug() << "configCameraTimerRenwuMode,,,,,,,,,,";
        break;
    case 0x21:
        emit signalMainSendTcpCmd({{"flag", 0x93}, {"captureMode", 0}, {"triggerOpen", 0}, {"descriptor", d}});
        emit signalMainSendTcpCmd(config);
        emit signalMainSendTcpCmd(config);
        qDebug() << "configCameraWorkMode,,,,,,,,,,CONFIG_CAMERA_WORK_MODE";
        break;
    case 0x92:
        emit signalMainSendTcpCmd(config);
        qDebug() << "configCameraWorkPowerMode,,,,,,,,,,";
        break;
    default:
        break;
    }
    qDebug() << "configCameraWorkMode,,,,,,,,,,";
    emit sgConfigOutputType(config.value("retOutputType").toInt());
    if (config.value("captureMode").toInt() != 0)
        m_bAllCameraCapture = 0;
    return 0;
}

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
        config["descriptor"] = d;
        switch (config.value("flag").toInt()) {
        case 0x93:
            emit signalMainSendTcpCmd({{"flag", 0x21}, {"captureMode", 0}, {"descriptor", d}});
            emit signalMainSendTcpCmd(config);
            qDebug() << "configCameraTimerRenwuMode,,,,,,,,,," << sn << d;
            break;
        case 0x21:
            emit signalMainSendTcpCmd({{"flag", 0x93}, {"captureMode", 0}, {"triggerOpen", 0}, {"descriptor", d}});
            emit signalMainSendTcpCmd(config);
            qDebug() << "configCameraWorkMode,,,,,,,,,," << sn;
            break;
        case 0x92:
            emit signalMainSendTcpCmd(config);
            qDebug() << "configCameraWorkPowerMode,,,,,,,,,," << sn;
            break;
        default:
            break;
        }
        report["now"] = ++count;
        report["tag"] = QStringLiteral("configure");
        emit sgReturnCameraConfigureAllDataToConfigWidget(report);
        update_camera_configure_info(config, sn);
    }
    m_bAllCameraCapture = config.value("captureMode").toInt() != 0 ? 1 : 0;
    return 0;
}

int CMyServer::clearRemoteCameraCard(QString, QVariantMap map)
{
    map["descriptor"] = unitDescriptor(m_strCurrentSn);
    map["flag"] = 0x11;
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
        map["descriptor"] = unitDescriptor(sn);
        map["flag"] = 0x11;
        emit signalMainSendTcpCmd(map);
        report["now"] = ++count;
        report["tag"] = QStringLiteral("clear");
        emit sgReturnCameraConfigureAllDataToConfigWidget(report);
    }
    return 0;
}

int CMyServer::update_camera_configure_info(QVariantMap config, QString sn)
{
    if (config.value("flag").toInt() == 0x92)
        return 0;
    if (!getLocalDb())
        return -1;
    const int mode = config.value("captureMode").toInt();
    const int repeat = config.value("repeat").toInt();
    const int trigger = config.value("trigerType").toInt();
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
        changeDateTimeToPlay(config.value("beginTime").toULongLong(), begin);
        changeDateTimeToPlay(config.value("endTime").toULongLong(), end);
        hour = config.value("hour").toDouble();
        min = config.value("min").toDouble();
    }
    if (mode == 2) {
        if (trigger == 0)
            external = QStringLiteral("上升沿");
        else if (trigger == 1)
            external = QStringLiteral("下降沿");
        else if (trigger == 2) {
            external = QStringLiteral("PWM");
            pwm = config.value("pwmTime").toDouble();
        }
    }
    const int output = config.value("retOutputType").toInt();
    qDebug() << "update_camera_configure_info>>>" << sn;
    if (!rawExec(getLocalDb(),
                 "UPDATE CAMERA_INFO_T SET CaptureMode = ?, TimerTriggerMode = ?, BeginTime = ?, "
                 "EndTime = ?, ExternalTriggerMode = ?, PwmTime = ?, IntervalHour = ?, IntervalMin = ?, "
                 "OutputType = ? WHERE CamSN = ?;",
                 {capture, timer, begin, end, external, pwm, hour, min, output, sn})) {
        qDebug() << "update_camera_configure_info error!";
        return 1;
    }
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
        const quint64 parts[6] = {quint64(t.mid(0, 4).toInt()), quint64(t.mid(5, 2).toInt()),
                                  quint64(t.mid(8, 2).toInt()), quint64(t.mid(11, 2).toInt()),
                                  quint64(t.mid(14, 2).toInt()), quint64(t.mid(17, 2).toInt())};
        qDebug() << "getEndTimeInDB:" << parts[0] << parts[1] << parts[2] << parts[3] << parts[4] << parts[5];
        endTime = parts[0] * 10000000000ULL + parts[1] * 100000000ULL + parts[2] * 1000000ULL
                  + parts[3] * 10000ULL + parts[4] * 100ULL + parts[5];
        qDebug() << "getEndTimeInDB" << endTime;
    }
}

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

void CMyServer::changeDateTimeToPlay(quint64 number, QString& text)
{
    const quint64 y = number / 10000000000ULL;
    const quint64 mo = (number % 10000000000ULL) / 100000000ULL;
    const quint64 d = (number % 100000000ULL) / 1000000ULL;
    const quint64 h = (number % 1000000ULL) / 10000ULL;
    const quint64 mi = (number % 10000ULL) / 100ULL;
    const quint64 s = number % 100ULL;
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

QString CMyServer::getClearTimeInDB() { return hightInfoValue("ClearTime").toString(); }
QString CMyServer::getRebootTimeInDB() { return hightInfoValue("RebootTime").toString(); }

int CMyServer::getIsClearInDB()
{
    const QVariant v = hightInfoValue("isClear");
    return v.isValid() ? v.toInt() : -1;
}

int CMyServer::getIsRebootInDB()
{
    const QVariant v = hightInfoValue("isReboot");
    return v.isValid() ? v.toInt() : -1;
}

void CMyServer::setFormatRebootTime(QString clearTime, QString rebootTime, int isClear, int isReboot)
{
    emit signalSetCameraFormatRebootTime({{"flag", QStringLiteral("FromatReboot")}, {"clearTime", clearTime},
                                          {"rebootTime", rebootTime}, {"isClear", isClear},
                                          {"isReboot", isReboot}});
}

bool CMyServer::setSavePath(QString path)
{
    // Cut to the field, the path would name another folder: refuse it whole.
    if (path.toUtf8().size() > kMaxSavePathBytes) {
        qWarning() << "setSavePath: refused, longer than" << kMaxSavePathBytes << "bytes:" << path;
        return false;
    }
    copyText(m_SavePath, sizeof m_SavePath, path.toUtf8());
    if (m_pFileSave)
        m_pFileSave->setSavePath(text(m_SavePath));
    return true;
}

void CMyServer::setCameraPage(int page)
{
    m_nCameraPage = page;
    QMutexLocker l(&m_lock);
    m_pageState.page = page;
}

void CMyServer::setCurrentCamera(const QString& sn, const QString& name, const QString& place)
{
    m_strCurrentSn = sn;
    m_strCurrentName = name;
    m_strCurrentPlace = place;
    QMutexLocker l(&m_lock);
    m_pageState.name = name;
}

void CMyServer::syncPageState()
{
    QMutexLocker l(&m_lock);
    m_pageState.page = m_nCameraPage;
    m_pageState.name = m_strCurrentName;
}
