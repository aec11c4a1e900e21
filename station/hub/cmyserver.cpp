/*
 * Runs a camera hub: it keeps the camera catalogue in an SQLite file and in a map in memory, and
 * serves the cameras through a command unit and a media unit, each on its own thread, plus an
 * optional video thread. openLocalDb comes first, then initServer, which loads the stored state
 * and starts the units, and distroy_all ends it. Unit signals call many of the hub's handlers
 * straight on the unit's thread, so the map is shared between threads and guarded by m_lock.
 * doAddClient writes the database first and changes the map after that.
 */
#include "skylookhub/cmyserver.h"

#include "catalogtext.h"
#include "skylooklink/cameraprotocol.h"
#include "skylookhub/cmyfilesave.h"

#include "skylooklink/ctcpserverunit.h"
#include "hubsettings.h"
#include "skylookhub/secretbox.h"
#include "skylookhub/sqldriver.h"
#include "skylookhub/stationdb.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <unistd.h>

using namespace camproto;
using namespace catalogtext;

CMyServer::CMyServer()
{
    // The creating thread may be short-lived: live where the timers and the
    // deferred deletion of distroy_all can run.
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

CMyServer::~CMyServer()
{
    // Needed when the threads were started but distroy_all was not called. Destroying a
    // std::thread that is still joinable, or a QThread that still runs, would end the process,
    // hence the join and the order quit, wait, delete.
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
    // The timers have no parent, so they are deleted here; after distroy_all the pointers are null
    // and this does nothing.
    delete m_pGreyStateTimer;
    delete m_pCheckReplyTimer;
    delete m_pUpdateTimer;
}

// ---------------------------------------------------------------- database

int CMyServer::openLocalDb(const QString& baseFolder)
{
    // Returns 0 on success and 1 on failure, the other way round from openLocalDatabase and
    // connectDB, which report success as 1.
    m_baseFolder = baseFolder.isEmpty() ? QCoreApplication::applicationDirPath() : baseFolder;
    // Read as an INI text file despite its ending; when it is absent the settings keep the values
    // they have.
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
    // moveToThread refuses an object that has a parent, and setParent needs parent and child on
    // one thread, so the driver is moved first and adopted after.
    if (m_pSqlDriver->thread() != thread())
        m_pSqlDriver->moveToThread(thread());
    m_pSqlDriver->setParent(this);
    m_pSqlDriver->setDatabaseFile(file);
    return m_pSqlDriver->connectDB(QVariantMap()) == 1 ? 0 : 1;
}

sqlite3* CMyServer::getLocalDb() const { return m_pLocalDb ? m_pLocalDb->db : nullptr; }

// ok tells a failed query from a count of 0: an error or an empty result gives false and -1.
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
    // The caller must hold m_lock for as long as it uses the pointer, since deleteCam or a reload
    // may free the record.
    auto it = m_CatalogMap.find(sn.toUtf8());
    return it == m_CatalogMap.end() ? nullptr : it->second.get();
}

// Copies the record under the lock, so the caller needs no lock to read it. out may be null to ask
// only whether the serial is known.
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

// Returns -1 without a database, 1 when the query fails and 0 otherwise, also for an empty table.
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
        // Columns are read by position up to index 25, so a shorter row is passed over. The
        // indices must follow any change in the table's column order.
        if (c.size() < 26)
            continue;
        auto r = std::make_unique<CameraCatalogRecord>();
        setText(r->CamName, c[2].toString());
        setText(r->Camtype, c[3].toString());
        setText(r->CamIP, c[4].toString());
        setText(r->CamUser, c[5].toString());
        // The password is stored in protected form and held readable in memory; the log lines
        // below leave it out.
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
        // The record is filled before the lock is taken, so other threads wait only for the map
        // change. A record already there for this serial is replaced and freed.
        QMutexLocker l(&m_lock);
        m_CatalogMap[sn.toUtf8()] = std::move(r);
    }
    return 0;
}

// Takes the camera out of the map only; the database rows are not touched here.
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

// Adds a camera or, with m_isEdit at 1, changes it. Returns 0 on success, -1 or -3 when the
// address or name check cannot run, -2 or -4 when the address or name belongs to another camera,
// and -5 for later database or password failures. result becomes 1 for an edit and 0 for an insert
// before the rows are written, so the return value alone tells success.
int CMyServer::doAddClient(QVariantMap map, int* result)
{
    qDebug() << "===update 0 cam===doAddClient" << map << (result ? *result : 0);
    int dummy = 0;
    if (!result)
        result = &dummy;
    *result = -1;

    const QString sn = map.value(key::sn).toString();
    CameraCommandMap c = map;
    int descriptor = map.value(key::descriptor).toInt();
    // A negative descriptor is replaced by the live record's, so that the commands below go to the
    // connection the camera has now.
    if (descriptor < 0) {
        QMutexLocker l(&m_lock);
        if (const CameraCatalogRecord* r = findLocked(sn))
            descriptor = r->CamDescriptor;
    }
    c[key::descriptor] = descriptor;

    const QString ip = map.value(key::ip).toString();
    const QString name = map.value("name").toString();
    const QString position = map.value("position").toString();
    const QString localIp = map.value(key::localIp).toString();
    const int cmd = map.value(key::cmd).toInt();
    const int file = map.value(key::file).toInt();
    const int video = map.value(key::video).toInt();
    const QString lon = map.value("lon").toString();
    const QString lat = map.value("lat").toString();
    const int type = map.value("type").toInt();
    qDebug() << "===update 0 cam===" << map << lon << lat << localIp;

    bool ok = false;
    // The camera's own row is left out of the count: saving camera A with its address unchanged
    // counts 0 and goes on, while giving A the address of camera B counts 1 and returns -2.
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
    // The stored address has to be read before the UPDATE below overwrites it, or a changed
    // address could not be noticed.
    if (!rawExec(getLocalDb(), "SELECT CamIP FROM CAMERA_INFO_T WHERE CamSN = ?;", {sn}, &ipRows))
        return -5;
    for (const QVariantList& row : ipRows) {
        qDebug() << row.value(0).toString() << ip << "doAddClient";
        if (row.value(0).toString() != ip) {
            c[key::flag] = SETUP_CAMERA_NETWORK;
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
            c[key::flag] = SETUP_CAMERA_NETWORK;
            emit signalMainSendTcpCmd(c);
        }
    }
    qDebug() << "doAddClient00" << nameCount << ipRows.size() << localRows.size();
    // With no row for this serial and no local row at all, the two loops above had nothing to
    // compare, so the setup command is sent here.
    if (ipRows.isEmpty() && localRows.isEmpty()) {
        c[key::flag] = SETUP_CAMERA_NETWORK;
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
        // An empty result for a password that is not empty means protection failed; the insert is
        // given up rather than storing an empty password.
        if (protectedPw.isEmpty() && !settings.cameraPassword.isEmpty()) {
            qDebug() << "===update 1 cam err=== the camera password cannot be protected";
            return -5;
        }
        qDebug() << "===update 1 cam===" << "insert CAMERA_INFO_T, CAMERA_LOCAL_INFO_T" << sn;
        // The 22 values must stay in the order of the 22 columns. The capture, timer and version
        // defaults are repeated for a fresh record further down, so change both together.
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

    // The map changes only after both statements succeeded, so a database failure leaves the
    // catalogue in memory as it was.
    QMutexLocker l(&m_lock);
    CameraCatalogRecord* r = findLocked(sn);
    const bool fresh = r == nullptr;
    if (fresh) {
        // r is taken before the unique_ptr moves into the map; the record itself keeps its
        // address, so r stays valid.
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
    // A camera added while connected is a catalogue camera from now on: it
    // keeps its record when its connection ends (the network setup above
    // makes it reconnect) and is registered on the connection it has.
    const bool wasUnlisted = r->unlisted;
    r->unlisted = false;
    // An unlisted camera connected with descriptor 12 gives 12 here; one already in the catalogue
    // gives -1 and is not announced again.
    const int connected = wasUnlisted && r->CamDescriptor > 0 ? r->CamDescriptor : -1;
    if (connected > 0)
        r->onLine = 1;
    // announceRegistered runs without the lock, so code it reaches can take m_lock; it is given
    // local copies only.
    l.unlock();
    if (connected > 0)
        announceRegistered(connected, ip);
    return 0;
}

// ---------------------------------------------------------------- start-up

int CMyServer::initServer()
{
    // openLocalDb has to come first: the cameras, the local addresses and the save rules are all
    // read from its database.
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
    // The limit counts UTF-8 bytes, not characters: 40 Chinese characters already take 120 bytes.
    if (storedPath.size() > kMaxSavePathBytes) {
        qWarning() << "getSaveInfo: the save path is longer than" << kMaxSavePathBytes
                   << "bytes; no pictures are saved until a shorter one is set";
        // With an empty root getSavePath gives no folder, so savePicture refuses the picture.
        m_SavePath[0] = '\0';
    }

    // Only prepared here, not started. The timers belong to the thread that calls initServer and
    // need its event loop to fire.
    m_pGreyStateTimer = new QTimer;
    connect(m_pGreyStateTimer, &QTimer::timeout, this, &CMyServer::slot_greyState, Qt::DirectConnection);

    // Made before the units start, since a picture can come in on the media thread as soon as that
    // runs.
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
    // A direct connection runs the lambda on the thread that emits, so this handler runs on the
    // unit's thread and not on the hub's. Naming the unit as context ends the connection when the
    // unit is deleted.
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

    const QVariantMap cmdParams{{key::ipAddr, text(m_LocalIP)}, {key::port, m_Port}, {key::type, 0},
                                {key::maxConnections, 1024}, {key::formatTime, getClearTimeInDB()},
                                {key::rebootTime, getRebootTimeInDB()}, {key::isClear, getIsClearInDB()},
                                {key::isReboot, getIsRebootInDB()}};
    // Moved before signalTcpServerConnect is emitted, so that the automatic connection queues the
    // call and the slot runs on the unit's own thread once its event loop is up.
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
    // Frame status goes from the media unit straight to the command unit, queued between their
    // threads, so the command unit must exist by now.
    connect(m_pTcpMediaUnit, &cTcpServerUnit::signalCameraUnitFrameStatus, m_pTcpCmdUnit,
            &cTcpServerUnit::slotOnCameraFrameStatus);
    connect(m_pTcpMediaThread, &QThread::finished, m_pTcpMediaUnit, &QObject::deleteLater);
    // Called directly, so it has returned on this thread before the unit is moved; the command
    // unit gets the same call through a signal.
    m_pTcpMediaUnit->slotOnTcpServerConnect({{key::ipAddr, text(m_LocalIP)}, {key::port, m_FilePort},
                                             {key::type, 1}, {key::maxConnections, 1024}});
    m_pTcpMediaUnit->moveToThread(m_pTcpMediaThread);
    m_pTcpMediaThread->start(QThread::InheritPriority);

    // Without a net address there is no video thread; m_videoThread then stays unjoinable, which
    // the shutdown code checks before it joins.
    if (m_NetIP[0] != '\0') {
        m_bVideoServerRun = 1;
        createVideoServer();
        m_videoThread = std::thread([this] { videoAcceptLoop(); });
    }
}

// ---------------------------------------------------------------- shutdown

void CMyServer::deliverNow(cTcpServerUnit* unit, const QVariantMap& map)
{
    // Returns only after the unit's slot has run, so the shutdown steps keep their order.
    if (!unit)
        return;
    // A blocking call to the current thread would wait for itself, and one to a stopped thread for
    // an event loop that does not run; in both cases the slot is called directly.
    if (unit->thread() == QThread::currentThread() || !unit->thread()->isRunning())
        unit->slotOnSendTcpCmd(map);
    else
        QMetaObject::invokeMethod(unit, "slotOnSendTcpCmd", Qt::BlockingQueuedConnection,
                                  Q_ARG(QVariantMap, map));
}

void CMyServer::distroy_all()
{
    // processEvents below can bring in a second call while the first still waits; the flag turns
    // it away and also keeps the destructor from repeating the thread clean-up.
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

    // A snapshot taken under the lock, because the map can change during the waits. passReplies
    // holds the reply count before the switch-off: if it was 4, any other number, such as 5,
    // counts as the answer.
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
        // Up to 21 checks with at least 100 ms after each, so a silent camera holds up each of the
        // two waits for about 2.1 seconds. With no targets, or once all have answered, it returns
        // at the next check.
        for (int round = 0; round < 21; ++round) {
            bool all = true;
            {
                QMutexLocker l(&m_lock);
                for (const Target& t : targets) {
                    const CameraCatalogRecord* r = findLocked(t.sn);
                    // A camera that was removed or has another descriptor by now counts as done,
                    // since it cannot answer on the connection the command went to.
                    if (r && r->CamDescriptor == t.descriptor && !done(*r, t))
                        all = false;
                }
            }
            if (all)
                return;
            QElapsedTimer timer;
            timer.start();
            // Events are processed so that calls queued to this thread still run; the lock is free
            // meanwhile, so other threads can update the records.
            while (timer.elapsed() < 100) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(2);
            }
        }
    };
    for (const Target& t : targets) {
        deliverNow(m_pTcpCmdUnit, {{key::descriptor, t.descriptor}, {key::flag, CAMERA_PIC_PASS_TO_LINK_SWITCH},
                                   {key::cmd, 0}, {key::data, 0}});
        qDebug() << "-------distroy_all send CAMERA_PIC_PASS_TO_LINK_SWITCH 0-------" << t.sn;
    }
    waitReplies([](const CameraCatalogRecord& r, const Target& t) {
        return r.picPassReplies != t.passReplies;
    });
    for (const Target& t : targets) {
        {
            QMutexLocker l(&m_lock);
            // The reply mark is cleared before the command goes out, or an earlier reply would end
            // the wait at once. The lock is released before deliverNow, which blocks on the unit's
            // thread: a handler there waiting for m_lock would otherwise hang both.
            if (CameraCatalogRecord* r = findLocked(t.sn)) {
                r->netPortSwitch = 0;
                r->netPortReplied = 0;
            }
        }
        deliverNow(m_pTcpCmdUnit, {{key::descriptor, t.descriptor}, {key::flag, CAMERA_NETWORK_PORT_ENABLE_SWITCH},
                                   {key::cmd, 0}});
    }
    waitReplies([](const CameraCatalogRecord& r, const Target&) { return r.netPortReplied != 0; });

    // Joined before the listening socket is closed, so the thread cannot go on using a descriptor
    // number that the system may have given to something else.
    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_VideoListenSocket >= 0) {
        ::close(m_VideoListenSocket);
        m_VideoListenSocket = -1;
    }
    closeVideoSocket();

    // Close the connections while the units' threads run, then stop media, then command.
    qDebug() << "distroy_all_m_pTcpMediaUnit";
    deliverNow(m_pTcpMediaUnit, {{key::flag, unit::CLEAR_CONNECTIONS}});
    qDebug() << "distroy_all_m_pTcpCmdUnit";
    deliverNow(m_pTcpCmdUnit, {{key::flag, unit::CLEAR_CONNECTIONS}});
    // The unit deletes itself when its thread finishes, through the connection made in startUnits,
    // so only the thread is deleted here and the unit pointer just cleared.
    if (m_pTcpMediaThread) {
        m_pTcpMediaThread->quit();
        m_pTcpMediaThread->wait();
        delete m_pTcpMediaThread;
        qDebug() << "distroy_all_m_pTcpMediaUnit_deleteLater" << m_strCurrentSn;
    }
    m_pTcpMediaThread = nullptr;
    m_pTcpMediaUnit = nullptr;
    // The command thread ends after the media thread, whose unit sends frame status to the command
    // unit.
    if (m_pTcpCmdThread) {
        m_pTcpCmdThread->quit();
        m_pTcpCmdThread->wait();
        delete m_pTcpCmdThread;
        qDebug() << "distroy_all_m_pTcpCmdUnit_deleteLater";
    }
    m_pTcpCmdThread = nullptr;
    m_pTcpCmdUnit = nullptr;

    // The pointers are set to null so that the destructor does not delete the timers again.
    for (QTimer** t : {&m_pUpdateTimer, &m_pGreyStateTimer, &m_pCheckReplyTimer}) {
        if (*t) {
            (*t)->stop();
            (*t)->deleteLater();
            *t = nullptr;
        }
    }
    // The hub is deleted when its event loop next gets to it, so it must have been created with
    // new, and callers must drop their pointer after this call.
    deleteLater();
    qDebug() << "-------distroy_all end!!!-------";
}
