/*
 * Accepts camera connections, runs each as a CTcpSocket on a pool thread and keeps two tables
 * under the socket descriptor: the live entries, and the serial number last reported there.
 * Commands enter through slotOnSendTcpCmd and relay, and cross to the socket's thread through that
 * entry's SocketPort; replies come back as signals, and typed ones gain the serial before they are
 * emitted again. slotOnTcpServerConnect has to run first, since it sets the limit and socket type
 * used on accept. A timer sends the daily clear and reboot commands, and slotOnClearConnections
 * closes the server and its sockets.
 */
#include "skylooklink/ctcpserverunit.h"

#include "skylooklink/cameraprotocol.h"
#include "csocketthreadpool.h"
#include "ctcpsocket.h"
#include "skylooklink/linklog.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

// One per socket, living on the unit's thread: its signals reach only that
// socket, and Qt drops them safely once the socket is gone.
class SocketPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // Emitted on the unit's thread and, once the socket has moved, queued to its pool thread, so
    // the unit does not call into a socket that lives elsewhere.
    void command(QVariantMap map);
    void disconnectRequest(int descriptor, int flag);
};

namespace {
// Runs once when the program loads. Queued connections between threads look argument types up by
// name, so these are registered before a socket can emit.
const int kMetaTypes = [] {
    qRegisterMetaType<QThread*>("QThread*");
    qRegisterMetaType<QVariantMap>("QVariantMap");
    qRegisterMetaType<qintptr>("qintptr");
    return 0;
}();
}

using namespace camproto;

cTcpServerUnit::cTcpServerUnit(QObject* parent, int maxPendingConnections)
    : QTcpServer(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
    Q_UNUSED(kMetaTypes);
    setMaxPendingConnections(maxPendingConnections);
}

cTcpServerUnit::~cTcpServerUnit() = default;

bool cTcpServerUnit::isCommandUnit() const
{
    // The role comes from the object name, so the name must be set before the first connection:
    // incomingConnection wires its signals by it.
    return objectName() == QLatin1String("TcpCmdUnit");
}

QHash<int, QString> cTcpServerUnit::deviceHash() const
{
    QMutexLocker lock(&m_deviceLock);
    return m_deviceHash;
}

int cTcpServerUnit::getDescription(QString sn)
{
    QMutexLocker lock(&m_deviceLock);
    for (auto it = m_deviceHash.cbegin(); it != m_deviceHash.cend(); ++it)
        if (it.value() == sn)
            return it.key();
    return -1;
}

void cTcpServerUnit::slotOnTcpServerConnect(QVariantMap map)
{
    // Stops listening so that a second call can listen again with new values; sockets already
    // accepted stay open.
    close();
    m_startParams = map;
    m_clearTime = map.value(key::formatTime).toString();
    m_rebootTime = map.value(key::rebootTime).toString();
    m_isClear = map.value(key::isClear).toInt();
    m_isReboot = map.value(key::isReboot).toInt();
    const quint16 port = quint16(map.value(key::port).toInt());
    m_limit = map.value(key::maxConnections).toInt();
    setMaxPendingConnections(m_limit);

    const QString ip = map.value(key::ipAddr).toString();
    if (listen(QHostAddress(ip), port))
        qDebug() << "[TcpServer]---listen sucess" << port << m_limit << ip << isListening()
                 << serverPort() << serverAddress();
    else
        qDebug() << "[TcpServer]---listen faile" << port << m_limit << ip << errorString();

    if (map.contains(key::formatTime)) {
        // Starting from the current time keeps the first tick from taking today for a new day.
        m_lastCheck = m_clock();
        if (!m_checkTimer) {
            m_checkTimer = new QTimer(this);
            connect(m_checkTimer, &QTimer::timeout, this, &cTcpServerUnit::slotOnCheckFormatTime);
        }
        m_checkTimer->start(200);
        qDebug() << "slotOnTcpServerConnect>>>" << m_checkTimer->isActive() << m_clearTime
                 << objectName();
    }
}

void cTcpServerUnit::incomingConnection(qintptr descriptor)
{
    qDebug() << "incomingConnection>>>" << objectName() << descriptor << m_sockets.size() << m_limit;
    if (m_sockets.size() > m_limit) {
        // The connection is already open, so a short-lived socket adopts the descriptor in order
        // to close it. The abort covers a close that has not finished before this object goes out
        // of scope.
        QTcpSocket refused;
        refused.setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
        refused.disconnectFromHost();
        if (refused.state() != QAbstractSocket::UnconnectedState)
            refused.abort();
        return;
    }

    const int kind = m_startParams.value(key::type).toInt();
    // Raises the thread's load by one; slotOnSockDisConnect gives it back when the socket reports
    // its end.
    QThread* thread = CSocketThreadPool::instance()->getThread();
    // No parent, because Qt refuses to move an object with a parent to another thread. The address
    // is read next, while the socket still lives on this one.
    auto* socket = new CTcpSocket(kind, descriptor, nullptr);
    const QString address = socket->peerAddress().toString();

    // The closing socket may already be freed and its address reused by a
    // newer socket when its report arrives: name it by its accept serial.
    const quint64 serial = ++m_acceptSerial;
    // With this as context the handler runs on the unit's thread. It lends the serial to
    // slotOnSockDisConnect through m_closingSerial and resets it to 0, which stands for a call
    // without one.
    connect(socket, &CTcpSocket::signalSockDisConnect, this,
            [this, serial](int d, QString address, ushort port, QThread* thread) {
                m_closingSerial = serial;
                slotOnSockDisConnect(d, address, port, thread);
                m_closingSerial = 0;
            });
    connect(socket, &CTcpSocket::signalGetDataFromClient, this, &cTcpServerUnit::slotOnScoketDataProcessing);
    auto* port = new SocketPort(this);
    connect(port, &SocketPort::disconnectRequest, socket, &CTcpSocket::slotOnDisConTcp);
    connect(port, &SocketPort::command, socket, &CTcpSocket::slotOnSendTcpCmd);
    connect(socket, &CTcpSocket::sgReturnHandledDataToClient, this,
            &cTcpServerUnit::slotOnReturnHandledDataToClient);
    connect(socket, &CTcpSocket::sgUpdateHashDeviceLt, this, &cTcpServerUnit::slotOnUpdateHashDeviceLt);
    if (!isCommandUnit())
        connect(socket, &CTcpSocket::signalCameraFrameStatus, this,
                &cTcpServerUnit::signalCameraUnitFrameStatus);
    connect(socket, &CTcpSocket::signalSendImageData, this, &cTcpServerUnit::slotOnSendImageData);

    if (kind != CTcpSocket::CommandKind) {
        emit signalConnectClient(int(descriptor), address, ushort(kind), QString());
    } else {
        connect(socket, &CTcpSocket::signalNewCamera, this,
                [this](QString sn, int d, int k, QString addr) {
                    // The direct connection runs this handler on the thread that emits, which is
                    // the pool thread after the move, so it must not touch the unit's tables.
                    emit signalConnectClient(d, addr, ushort(k), sn);
                },
                Qt::DirectConnection);
    }

    // Guard the socket before it leaves this thread: on its pool thread it may
    // close and delete itself at once.
    const Entry entry{socket, port, serial};
    socket->moveToThread(thread);
    dropEntry(int(descriptor));
    m_sockets.insert(int(descriptor), entry);
}

void cTcpServerUnit::dropEntry(int descriptor)
{
    auto it = m_sockets.find(descriptor);
    if (it == m_sockets.end())
        return;
    // Only the port is deleted here. A command it has already queued still reaches the socket,
    // which slotOnClearConnections relies on.
    if (it->port)
        it->port->deleteLater();
    m_sockets.erase(it);
}

void cTcpServerUnit::relay(const QVariantMap& map)
{
    emit signalSentData(map);
    auto it = m_sockets.constFind(map.value(key::descriptor).toInt());
    if (it != m_sockets.constEnd())
        emit static_cast<SocketPort*>(it->port)->command(map);
}

void cTcpServerUnit::requestDisconnect(int descriptor, int flag)
{
    emit signalSentDisConnect(descriptor, flag);
    auto it = m_sockets.constFind(descriptor);
    if (it != m_sockets.constEnd())
        emit static_cast<SocketPort*>(it->port)->disconnectRequest(descriptor, flag);
}

void cTcpServerUnit::slotOnScoketDataProcessing(QVariantMap map)
{
    const int d = map.value(key::descriptor).toInt();
    auto it = m_sockets.constFind(d);
    if (it == m_sockets.constEnd() || it->socket.isNull())
        return;

    if (map.value(key::flag).toInt() != reply::STATUS) {
        emit signalRecvData(map);
        return;
    }

    const QString sn = map.value(key::sn).toString();
    // A camera first seen gets -1, which the schedule treats as free to receive commands, as it
    // does 0.
    if (isCommandUnit() && !m_frameStatus.contains(sn))
        m_frameStatus.insert(sn, -1);
    {
        QMutexLocker lock(&m_deviceLock);
        auto dev = m_deviceHash.constFind(d);
        // Descriptor 7 reporting serial A gives isNew 1, the same again gives 0, and serial B on 7
        // gives 1 and replaces A. The lock ends before the emit, so a receiver can call
        // getDescription, which takes it too.
        if (dev != m_deviceHash.constEnd() && dev.value() == sn) {
            map.insert(key::isNew, 0);
        } else {
            m_deviceHash.insert(d, sn);
            map.insert(key::isNew, 1);
        }
    }
    emit signalRecvData(map);

    // Flag 3 is also the unit's DROP_SOCKET, which does nothing without "isocket".
    slotOnSendTcpCmd(QVariantMap{{key::descriptor, d}, {key::flag, STATUS_ANSWER}, {key::cmd, 255}});
    slotOnSendTcpCmd(QVariantMap{{key::descriptor, d}, {key::flag, GET_STORAGE_CAPACITY}, {key::cmd, 255}});
}

void cTcpServerUnit::slotOnReturnHandledDataToClient(QVariantMap map)
{
    const int d = map.value(key::descriptor).toInt();
    {
        QMutexLocker lock(&m_deviceLock);
        auto it = m_deviceHash.constFind(d);
        if (it != m_deviceHash.constEnd())
            map.insert(key::sn, it.value());
    }
    // Until a status frame has tied a serial to the descriptor, a reply without one has no owner
    // and is dropped here.
    if (!map.value(key::sn).toString().isEmpty())
        emit sgReturnHandledValue(map);
}

void cTcpServerUnit::slotOnSendTcpCmd(QVariantMap map)
{
    if (!map.contains(key::flag))
        return;
    // Relay before acting on the flag: some cases below remove the entry, and with it the port the
    // command needs.
    relay(map);

    switch (map.value(key::flag).toInt()) {
    case unit::CLEAR_CONNECTIONS:
        slotOnClearConnections();
        break;
    case unit::FORGET_CAMERA: // also GET_CAMERA_SOFTWARE_VER for the socket "descriptor" names
        slotOnUpdateHashDeviceLt(map.value(key::forgetKey).toString());
        break;
    case unit::DROP_SOCKET: {
        // Flag 3 is also the storage query (GET_STORAGE_CAPACITY) every
        // status frame sends: only a map that names a socket closes one.
        if (!map.contains(key::isocket))
            break;
        const int isocket = map.value(key::isocket).toInt();
        qDebug() << "moveDeviceConnect" << isocket;
        requestDisconnect(isocket, 0);
        break;
    }
    case SETUP_CAMERA_NETWORK:
        qDebug() << "---------------slotOnSendTcpCmd------------------->>>" << 240 << QStringLiteral("重启");
        break;
    case unit::REMOVE_CAMERA:
        removeDeviceHash(map.value(key::sn).toString(), map.value(key::vorn).toInt());
        break;
    default:
        break;
    }
}

void cTcpServerUnit::removeDeviceHash(QString sn, int vorn)
{
    int descriptor = -1;
    {
        QMutexLocker lock(&m_deviceLock);
        for (auto it = m_deviceHash.begin(); it != m_deviceHash.end();) {
            if (it.value() == sn) {
                descriptor = it.key();
                it = m_deviceHash.erase(it);
            } else {
                ++it;
            }
        }
    }
    qDebug() << "removeDeviceHash>>>" << sn << descriptor;
    if (descriptor != -1) {
        // Ask before dropping: the request travels through the port that dropEntry deletes. Both
        // run outside the lock.
        requestDisconnect(descriptor, vorn);
        dropEntry(descriptor);
    }
}

void cTcpServerUnit::slotOnUpdateHashDeviceLt(QString sn)
{
    int removed = 0;
    {
        QMutexLocker lock(&m_deviceLock);
        for (auto it = m_deviceHash.begin(); it != m_deviceHash.end();) {
            if (it.value() == sn) {
                // Only the table forgets the camera; its connection stays, so its next status
                // frame counts as new again.
                it = m_deviceHash.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
    }
    qDebug() << "slotOnUpdateHashDeviceLt>>>" << sn << removed;
}

void cTcpServerUnit::slotOnSockDisConnect(int descriptor, QString address, ushort port, QThread* thread)
{
    qDebug() << "cTcpServerUnit slotOnSockDisConnect>>>" << descriptor << address << port << thread;
    // A descriptor can be reused by a newer connection before the old one's
    // report arrives: only forget the entry that belongs to the closing socket.
    auto it = m_sockets.find(descriptor);
    if (it != m_sockets.end()) {
        // If descriptor 12 was reused, its entry has serial 9 while the late report brings 8, so
        // the entry stays. Without a serial, the sender is compared instead.
        const bool closingOne = m_closingSerial ? it->serial == m_closingSerial : it->socket == sender();
        if (it->socket.isNull() || closingOne)
            dropEntry(descriptor);
    }
    // Runs even if the entry was kept or already gone, since the closing socket took its own place
    // on the thread.
    CSocketThreadPool::instance()->releaseThread(thread);
    emit signalSockDisConnect(descriptor, address, port);
}

void cTcpServerUnit::slotOnClearConnections()
{
    if (m_checkTimer) {
        m_checkTimer->stop();
        m_checkTimer->deleteLater();
        m_checkTimer = nullptr;
    }
    close();
    // Works on a copy of the keys, because dropEntry changes the table. Entries with no socket
    // left are skipped for the command but still dropped in the second loop.
    const QList<int> descriptors = m_sockets.keys();
    for (int d : descriptors) {
        if (m_sockets.value(d).socket.isNull())
            continue;
        qDebug() << "slotOnClearConnections>>>" << d;
        // The socket aborts, closes and deletes itself on this command.
        relay(QVariantMap{{key::descriptor, d}, {key::flag, CLEAR_SOCKET}});
    }
    for (int d : descriptors)
        dropEntry(d);
    {
        QMutexLocker lock(&m_deviceLock);
        m_deviceHash.clear();
    }
    qDebug() << "slotOnClearConnections end";
}

void cTcpServerUnit::slotOnSendImageData(int descriptor, QString sn, QString name, QByteArray data)
{
    qCDebug(lcLinkFrames) << "signalSendImageData>>>" << objectName() << sn;
    emit signalSendImageData(descriptor, sn, name, data);
    emit signalCameraUnitFrameStatus(sn, 0);
}

// ---------------------------------------------------------------- daily schedule

void cTcpServerUnit::slotOnSetCameraFormatRebootTime(QVariantMap map)
{
    if (map.value(key::flag).toString() != QLatin1String(unit::SCHEDULE))
        return;
    {
        QMutexLocker lock(&m_scheduleLock);
        // Clearing the flags lets a new time run today even if the old one already has.
        m_clearDone = 0;
        m_rebootDone = 0;
        m_clearTime = map.value(key::clearTime).toString();
        m_rebootTime = map.value(key::rebootTime).toString();
        m_isClear = map.value(key::isClear).toInt();
        m_isReboot = map.value(key::isReboot).toInt();
    }
    qDebug() << "slotOnSetCameraFormatRebootTime>>>" << (m_checkTimer && m_checkTimer->isActive())
             << m_clearTime << m_rebootTime << m_isClear << m_isReboot;
}

void cTcpServerUnit::slotOnCameraFrameStatus(QString sn, int state)
{
    if (!isCommandUnit())
        return;
    m_frameStatus.insert(sn, state);
    qCDebug(lcLinkFrames) << "slotOnCameraFrameStatus_1>>>" << sn << state;
}

void cTcpServerUnit::slotOnCheckFormatTime()
{
    // Returning before the flags are touched means the day's run is not used up while no socket
    // exists.
    if (m_sockets.isEmpty())
        return;
    const QDateTime now = m_clock();
    if (now.date() != m_lastCheck.date()) {
        m_clearDone = 0;
        m_rebootDone = 0;
        m_lastCheck = now;
    }
    const QString fmt = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    // Drops date and seconds, so 03:30:45 becomes 03:30 and the schedule repeats daily. An
    // unreadable time gives an invalid QTime, which pass rejects.
    auto hhmm = [](const QDateTime& t) {
        return QTime::fromString(t.toString(QStringLiteral("hh:mm")), QStringLiteral("hh:mm"));
    };
    const QTime clearAt = hhmm(QDateTime::fromString(m_clearTime, fmt));
    const QTime rebootAt = hhmm(QDateTime::fromString(m_rebootTime, fmt));
    const QTime nowAt = hhmm(now);

    auto pass = [&](const QTime& at, int enabled, int& done, const char* tagKey, int flag,
                    const char* logText, const QString& timeText) {
        // Both sides are cut to the minute, so a difference of 0 holds from 03:30:00 to 03:30:59.
        if (!at.isValid() || enabled != 1 || nowAt.secsTo(at) != 0 || done != 0)
            return;
        // Set before the loop, so a camera skipped for state 1 is not tried again on the next
        // tick.
        done = 1;
        for (auto it = m_frameStatus.cbegin(); it != m_frameStatus.cend(); ++it) {
            if (it.value() == 1)
                continue;
            // Uses relay and not slotOnSendTcpCmd, so the unit's own reading of the flag stays out
            // of it. A serial with no descriptor gives -1 and reaches no socket.
            relay(QVariantMap{{tagKey, 1}, {key::descriptor, getDescription(it.key())}, {key::flag, flag}});
            qDebug() << logText << it.key() << timeText << it.value() << objectName();
        }
    };
    // When both times fall in the same minute, the clear command goes out before the reboot.
    pass(clearAt, m_isClear, m_clearDone, key::clearCardTag, DEV_STORAGE_CLEAR, "slotOnCheckFormatTime_clearCmd>>>",
         m_clearTime);
    pass(rebootAt, m_isReboot, m_rebootDone, key::rebootTag, REBOOT_CAMERA, "slotOnCheckFormatTime_rebootCmd>>>",
         m_rebootTime);
}

#include "ctcpserverunit.moc"
