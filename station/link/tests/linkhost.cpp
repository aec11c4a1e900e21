/*
 * Runs a command unit and a media unit, each on its own thread, and records what they signal so
 * that a test can read it. start() wires both, opens them on loopback and waits until they listen;
 * commands then go down as signals, and events come back through the slots into lists. The slots
 * are connected directly and run on the emitting unit's thread, so m_mutex guards the lists and
 * the getters return copies. stop() clears the connections while the threads still run, then ends
 * the threads and deletes the units.
 */
#include "linkhost.h"

#include "skylooklink/cameraprotocol.h"

#include "skylooklink/ctcpserverunit.h"
#include "testsupport.h"

LinkHost::LinkHost() = default;

LinkHost::~LinkHost() { stop(); }

bool LinkHost::start(int maxConnections, QVariantMap schedule)
{
    m_cmd = new cTcpServerUnit(nullptr, 10000);
    m_cmd->setObjectName("TcpCmdUnit");
    m_media = new cTcpServerUnit(nullptr, 10000);
    m_media->setObjectName("TcpMediaUnit");

    // These connections have the automatic type, which is decided at each emit: once the units
    // have moved, the calls are queued to their threads.
    connect(this, &LinkHost::signalMainSendTcpCmd, m_cmd, &cTcpServerUnit::slotOnSendTcpCmd);
    connect(this, &LinkHost::signalMainSendTcpMedia, m_media, &cTcpServerUnit::slotOnSendTcpCmd);
    connect(this, &LinkHost::signalTcpServerConnect, m_cmd, &cTcpServerUnit::slotOnTcpServerConnect);
    connect(m_cmd, &cTcpServerUnit::signalRecvData, this, &LinkHost::slotRecvData, Qt::DirectConnection);
    connect(m_cmd, &cTcpServerUnit::signalConnectClient, this, &LinkHost::slotConnectClient, Qt::DirectConnection);
    connect(m_cmd, &cTcpServerUnit::signalSockDisConnect, this, &LinkHost::handleClientDisconnect, Qt::DirectConnection);
    connect(m_cmd, &cTcpServerUnit::sgReturnHandledValue, this, &LinkHost::slotReturnValueToWidget, Qt::DirectConnection);
    connect(m_media, &cTcpServerUnit::signalConnectClient, this, &LinkHost::slotConnectClient, Qt::DirectConnection);
    connect(m_media, &cTcpServerUnit::signalSendImageData, this, &LinkHost::slotSavePic, Qt::DirectConnection);
    connect(m_media, &cTcpServerUnit::signalCameraUnitFrameStatus, m_cmd, &cTcpServerUnit::slotOnCameraFrameStatus);

    // Opened by a plain call while the unit is still on this thread. The command unit is opened by
    // signal after the move, so its slot runs on m_cmdThread.
    m_media->slotOnTcpServerConnect({{"ipAddr", "127.0.0.1"}, {"port", 0}, {"type", 1},
                                     {"maxConnections", maxConnections}});
    m_cmd->moveToThread(&m_cmdThread);
    m_media->moveToThread(&m_mediaThread);
    m_cmdThread.start();
    m_mediaThread.start();

    QVariantMap params{{"ipAddr", "127.0.0.1"}, {"port", 0}, {"type", 0},
                       {"maxConnections", maxConnections}};
    // Inserted after the defaults, so an entry with the same key, such as "maxConnections",
    // replaces the default.
    for (auto it = schedule.cbegin(); it != schedule.cend(); ++it)
        params.insert(it.key(), it.value());
    emit signalTcpServerConnect(params);
    // Opening the command unit is queued, so the ports may be asked for only after this wait has
    // returned true.
    return suitetest::waitUntil([this] { return m_cmd->isListening() && m_media->isListening(); });
}

void LinkHost::stop()
{
    // Makes stop() harmless before start() and on a second call, as when the destructor follows an
    // explicit stop().
    if (!m_cmd)
        return;
    // Clear the connections while the units' threads still run, then stop them.
    const QVariantMap clearAll{{"flag", camproto::unit::CLEAR_CONNECTIONS}};
    for (cTcpServerUnit* u : {m_media, m_cmd})
        QMetaObject::invokeMethod(u, "slotOnSendTcpCmd", Qt::BlockingQueuedConnection,
                                  Q_ARG(QVariantMap, clearAll));
    suitetest::spin(100);
    for (QThread* t : {&m_mediaThread, &m_cmdThread}) {
        t->quit();
        t->wait();
    }
    // Deleted only after both threads have ended, when no slot of either unit can still be running
    // there.
    delete m_media;
    delete m_cmd;
    m_media = m_cmd = nullptr;
}

// Valid only between start() and stop(), while the units exist. The units are opened with port 0,
// so the port the system chose is found here.
quint16 LinkHost::cmdPort() const { return m_cmd->serverPort(); }
quint16 LinkHost::mediaPort() const { return m_media->serverPort(); }

int LinkHost::getDescription(const QString& sn)
{
    // Stays -2 if the call cannot be made. The direct call runs on the caller's thread, as the
    // result is needed at once.
    int d = -2;
    QMetaObject::invokeMethod(m_cmd, "getDescription", Qt::DirectConnection,
                              Q_RETURN_ARG(int, d), Q_ARG(QString, sn));
    return d;
}

void LinkHost::slotRecvData(QVariantMap map) { QMutexLocker l(&m_mutex); m_recv << map; }
void LinkHost::slotReturnValueToWidget(QVariantMap map) { QMutexLocker l(&m_mutex); m_typed << map; }
void LinkHost::slotConnectClient(int d, QString a, ushort k, QString sn)
{
    QMutexLocker l(&m_mutex);
    m_connects << ConnectEvent{d, a, k, sn};
}
void LinkHost::handleClientDisconnect(int d, QString, ushort) { QMutexLocker l(&m_mutex); m_disconnects << d; }
void LinkHost::slotSavePic(int d, QString sn, QString name, QByteArray picture)
{
    {
        // The lock ends with this block, before the unit is called below. A signal raised by that
        // call could enter another slot here directly and wait forever on the same mutex.
        QMutexLocker l(&m_mutex);
        m_pictures << PictureEvent{d, sn, name, picture};
    }
    // Taken, as the station takes a stored picture: the camera may hear 82.
    if (m_confirmPictures)
        m_media->slotOnSendTcpCmd({{"descriptor", d}, {"flag", camproto::PICTURE_STORED}, {"sn", sn}});
}

QList<QVariantMap> LinkHost::recv() const { QMutexLocker l(&m_mutex); return m_recv; }
QList<QVariantMap> LinkHost::typed() const { QMutexLocker l(&m_mutex); return m_typed; }
QList<ConnectEvent> LinkHost::connects() const { QMutexLocker l(&m_mutex); return m_connects; }
QList<int> LinkHost::disconnects() const { QMutexLocker l(&m_mutex); return m_disconnects; }
QList<PictureEvent> LinkHost::pictures() const { QMutexLocker l(&m_mutex); return m_pictures; }

QList<QVariantMap> LinkHost::typedWithFlag(int flag) const
{
    QList<QVariantMap> out;
    // Walks a copy, so events can be recorded meanwhile. A map without "flag" reads as 0 and
    // matches flag 0.
    for (const QVariantMap& m : typed())
        if (m.value("flag").toInt() == flag)
            out << m;
    return out;
}

QList<QVariantMap> LinkHost::recvWithFlag(int flag) const
{
    QList<QVariantMap> out;
    for (const QVariantMap& m : recv())
        if (m.value("flag").toInt() == flag)
            out << m;
    return out;
}

// All lists are emptied under one lock, so an event from a unit's thread is recorded either before
// the clearing or after it.
void LinkHost::clear()
{
    QMutexLocker l(&m_mutex);
    m_recv.clear();
    m_typed.clear();
    m_connects.clear();
    m_disconnects.clear();
    m_pictures.clear();
}
