/*
 * Runs one accepted camera connection, in one of two roles fixed at construction. In the command
 * role, bytes go through m_reader and come out as status, reply or bad-check results, which leave
 * as signals; command maps come back in and become numbered frames. In the media role, bytes go to
 * m_assembler, whose next step decides whether to request a slice, hand over a finished picture or
 * end the transfer. Both roles share m_sequence, the descriptor that addresses the socket, and the
 * disconnect path, which reports the loss and then schedules deletion. Timers guard both: one
 * drops a silent camera, the other ends a stalled transfer.
 */
#include "ctcpsocket.h"

#include "skylooklink/cameraprotocol.h"
#include "skylooklink/linkconfig.h"
#include "skylooklink/linklog.h"

#include <QDebug>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <sys/socket.h>

namespace {

// Atomic because one value serves the sockets of the whole process, and these live on several
// threads.
std::atomic<int> g_transferIdleMs{30000};

} // namespace

using namespace camproto;

// m_codec has to stay declared before m_reader in the class: members are built in declaration
// order, and the reader takes its seed from the codec.
CTcpSocket::CTcpSocket(int kind, qintptr descriptor, QObject* parent)
    : QTcpSocket(parent), m_codec(LinkConfig::crcSeed()), m_kind(kind), m_descriptor(descriptor),
      m_reader(m_codec.seed())
{
    // Comes before the option and the peer lookups below, which need an attached connection.
    setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    // Answers and fetches are small writes; without this they can wait ~40 ms
    // for the peer's delayed acknowledgement.
    setSocketOption(QAbstractSocket::LowDelayOption, 1);

    if (kind == CommandKind) {
        // The peer does not change: the maps name it from the reader's copy.
        m_reader.setPeer(m_descriptor, peerText(), int(peerPort()));
        connect(this, &QTcpSocket::readyRead, this, &CTcpSocket::slotOnCmdReceiveData);
        // The silence clock runs from the accept, so a peer that connects and sends no valid
        // status frame is dropped like one that falls silent later.
        m_lastHeard.start();
        // A second-grained timer: the heartbeats of all sockets on a thread
        // fall due together and wake the thread once a second, not once per socket.
        m_heartTimer = new QTimer(this);
        m_heartTimer->setTimerType(Qt::VeryCoarseTimer);
        connect(m_heartTimer, &QTimer::timeout, this, &CTcpSocket::slotHeartCheck);
        m_heartTimer->start(1000);
    } else if (kind == MediaKind) {
        connect(this, &QTcpSocket::readyRead, this, &CTcpSocket::slotOnMediaReceiveDataForNew);
        // Connected before onDisconnected, and slots run in the order of connection: the end of
        // the transfer is reported before the loss of the socket.
        connect(this, &QTcpSocket::disconnected, this,
                [this] { abandonTransfer("connection closed"); }, Qt::DirectConnection);
    }
    // The handle is kept so that slotOnDisConTcp can cut this one connection and leave the media
    // lambda above in place.
    m_disconnectBinding = connect(this, &QTcpSocket::disconnected, this,
                                  &CTcpSocket::onDisconnected, Qt::DirectConnection);
}

CTcpSocket::~CTcpSocket()
{
    // The base destructor may still close the connection: nothing of this
    // class may run from its disconnected signal then.
    disconnect(this, &QTcpSocket::disconnected, this, nullptr);
    // Null on a media socket, and also once onDisconnected or clearSocket has given the timer up.
    if (m_heartTimer) {
        m_heartTimer->stop();
        m_heartTimer->deleteLater();
        m_heartTimer = nullptr;
    }
}

// Frames go straight to the kernel while nothing waits in the socket's own
// buffer: a buffered write switches the write notifier on and off, and each
// switch wakes this thread's event loop once more. What the kernel does not
// take at once (or a failure) goes through the buffered write, in order.
qint64 CTcpSocket::send(const QByteArray& frame)
{
    // Bytes the kernel has taken so far. For a 300-byte frame of which it takes 120, the buffered
    // write below starts at offset 120 with 180 bytes and the result is 300.
    qint64 sent = 0;
    // With bytes still in the buffer a direct send would overtake them and mix two frames on the
    // wire.
    if (bytesToWrite() == 0 && state() == QAbstractSocket::ConnectedState) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process; MSG_DONTWAIT keeps a full kernel buffer from blocking the other
        // sockets of this thread.
        const ssize_t n = ::send(int(socketDescriptor()), frame.constData(), size_t(frame.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent = n;
    }
    if (sent == frame.size())
        return sent;
    // After a failed direct send the count is still 0, so the whole frame comes here and write()
    // decides whether it is an error.
    const qint64 rest = write(frame.constData() + sent, frame.size() - sent);
    return rest < 0 ? rest : sent + rest;
}

void CTcpSocket::writeFrame(const QByteArray& frame)
{
    if (send(frame) < 0)
        qDebug() << "DataFrameRequest error>>>" << errorString();
    // The number moves on even when the write failed, so a failed frame's number is not used again
    // for the next one.
    m_sequence = FrameCodec::nextSequence(m_sequence);
}

// The frame carries the current m_sequence and the counter moves afterwards. Once this returns,
// m_sequence is the number of the next frame, which the STATUS_ANSWER branch relies on.
void CTcpSocket::packagingCmdFrame(quint8 code, QByteArray payload)
{
    const QByteArray frame = m_codec.build(m_sequence, code, payload);
    send(frame);
    if (code == GREY_BOARD_SHOT)
        qCDebug(lcLinkFrames) << "packagingCmdFrame>>> 0x95" << 149 << toHexText(frame);
    m_sequence = FrameCodec::nextSequence(m_sequence);
}

int CTcpSocket::checkFrameCrc(quint16 totalLength, const QByteArray& frame) const
{
    return m_codec.check(totalLength, frame);
}

// An IPv4 peer on a dual-stack socket shows up as an IPv6-mapped address; the "::ffff:" prefix is
// cut for logs and the reader. The signals of this class send the address text uncut.
QString CTcpSocket::peerText() const
{
    return peerAddress().toString().remove(QStringLiteral("::ffff:"));
}

// Uses the stored descriptor, since socketDescriptor() gives -1 once the socket is unconnected.
QVariantMap CTcpSocket::baseMap(int flag) const
{
    QVariantMap m;
    m.insert(key::descriptor, qint64(m_descriptor));
    m.insert(key::flag, flag);
    return m;
}

// ---------------------------------------------------------------- receive path

void CTcpSocket::slotOnCmdReceiveData()
{
    // TCP keeps no frame borders: one read may complete no frame or several, and the results are
    // handled in the order the reader gives them.
    for (const CommandStreamReader::Output& out : m_reader.feed(readAll())) {
        switch (out.kind) {
        case CommandStreamReader::Output::Status:
            // Runs before the signal so that the count, serial number and silence clock are
            // current when a receiver answers the status.
            heardStatus(out.map);
            emit signalGetDataFromClient(out.map);
            break;
        // Typed replies do not restart the silence clock; only status frames do. A camera that
        // answers commands but stops sending status is still dropped.
        case CommandStreamReader::Output::Typed:
            emit sgReturnHandledDataToClient(out.map);
            break;
        case CommandStreamReader::Output::Passed:
            emit signalGetDataFromClient(out.map);
            break;
        case CommandStreamReader::Output::BadCheck:
            reportBadCheck(out.frame);
            break;
        }
    }
}

// A frame whose check fails is dropped; one line now and then tells which
// camera sends them, so that a camera with another CRC seed can be found.
void CTcpSocket::reportBadCheck(const QByteArray& frame)
{
    ++m_badChecks;
    // The clock is invalid until the first report, so the first bad frame is logged at once. If
    // five more follow within the minute and another comes at 61 s, that one logs a count of 6.
    if (m_badCheckClock.isValid() && m_badCheckClock.elapsed() < kBadCheckReportMs)
        return;
    // The serial from an earlier valid status is preferred. The fallback is read from the frame
    // that just failed its check, so it is only a hint.
    QString camera = m_cameraSn;
    if (camera.isEmpty())
        camera = CommandStreamReader::claimedSerial(frame);
    // The last two texts go in with one arg() call, so a percent sign inside a serial number is
    // not taken for a place marker.
    qWarning().noquote() << QStringLiteral("CTcpSocket: %1 frame(s) dropped for a bad check from camera %2 at %3 "
                                           "(a CRC seed that differs from the camera's does this)")
                                .arg(m_badChecks)
                                .arg(camera.isEmpty() ? QStringLiteral("unknown") : camera, peerText());
    m_badChecks = 0;
    m_badCheckClock.start();
}

// A valid status frame: the camera is heard, and announced on the next
// heartbeat tick after its first one.
void CTcpSocket::heardStatus(const QVariantMap& status)
{
    ++m_statusCount;
    m_cameraSn = status.value(key::sn).toString();
    m_lastHeard.restart();
    // The state goes 0 (not heard), 1 (to be announced), 2 (announced). Only 0 moves here, so
    // later status frames do not announce the camera again.
    if (m_newCameraState == 0)
        m_newCameraState = 1;
}

// ---------------------------------------------------------------- commands

QByteArray CTcpSocket::timeCorrectionPayload(const QDateTime& local)
{
    // Six 16-bit numbers, 12 bytes, in the order year, month, day, hour, minute, second. A time of
    // 14:07:09 ends the payload with 14, 7 and 9; the leading zeros vanish in toUInt().
    QByteArray p;
    for (const char* fmt : {"yyyy", "MM", "dd", "hh", "mm", "ss"})
        le::putU16(p, quint16(local.toString(QLatin1String(fmt)).toUInt()));
    return p;
}

// The output is written only after all four parts have passed, so a failed call leaves the
// caller's bytes as they were. A null pointer makes it a plain check.
bool CTcpSocket::dottedQuad(const QString& text, QByteArray* bytes)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return false;
    QByteArray out;
    for (const QString& part : parts) {
        // At most three digits per part, so toUInt() cannot overflow; 256 to 999 is left for the
        // range test below.
        if (part.size() > 3)
            return false;
        // Digits only: toUInt() would also take a leading plus sign or blanks.
        for (QChar ch : part)
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return false;
        const uint v = part.toUInt();
        if (v > 255)
            return false;
        out.append(char(v));
    }
    if (bytes)
        *bytes = out;
    return true;
}

void CTcpSocket::correctTerminalTime()
{
    // Takes the station's own local clock at the moment of sending, without a time zone in the
    // payload.
    packagingCmdFrame(CORRECT_CAMERA_TIME, timeCorrectionPayload(QDateTime::currentDateTime()));
    qCDebug(lcLinkFrames) << "begin to correct time to every terminal";
}

void CTcpSocket::requestSoftwareVersion()
{
    packagingCmdFrame(GET_CAMERA_SOFTWARE_VER, QByteArray(1, char(0xFF)));
}

void CTcpSocket::slotOnSendTcpCmd(QVariantMap map)
{
    // One map may be offered to several sockets; only the one it names acts on it. A map without a
    // descriptor reads as 0.
    if (qintptr(map.value(key::descriptor).toInt()) != m_descriptor)
        return;
    const int flag = map.value(key::flag).toInt();
    if (m_kind != CommandKind) {
        // The picture channel takes no command frames: only the station's word
        // that a picture is stored (then the camera hears 82) and the close.
        const QString sn = map.value(key::sn).toString();
        // A map with an empty serial number confirms too; one that names another camera is
        // ignored.
        if (flag == PICTURE_STORED && (sn.isEmpty() || sn == m_assembler.serialNumber()))
            dataFrameTransmissionCmd(PICTURE_CONFIRMATION);
        else if (flag == CLEAR_SOCKET)
            clearSocket();
        return;
    }
    const QByteArray ff(1, char(0xFF));
    // A missing key gives 0, and larger values keep only their low eight bits: 300 becomes 44.
    auto byte = [&](const char* name) { return QByteArray(1, char(map.value(name).toInt() & 0xFF)); };

    switch (map.value(key::flag).toInt()) {
    case STATUS_ANSWER:
        packagingCmdFrame(STATUS_ANSWER, byte(key::cmd));
        // Tests the number already advanced by the answer just sent, so the time frame itself goes
        // out as 3, 100 or 200. Other commands move the same counter, so it can step over these
        // values between two answers.
        if (m_sequence == 3 || m_sequence % 100 == 0)
            correctTerminalTime();
        // Counts status frames heard, not answers sent, so it does not depend on other commands
        // the way the sequence test does.
        if (m_statusCount == 3) {
            requestSoftwareVersion();
            qCDebug(lcLinkFrames) << "GET_CAMERA_SOFTWARE_VER,,,,,, in hb==3";
        }
        break;
    // One request gives two frames: the version query, then the channel query.
    case GET_CAMERA_SOFTWARE_VER:
        requestSoftwareVersion();
        qDebug() << "GET_CAMERA_SOFTWARE_VER,,,,,,";
        packagingCmdFrame(GET_CAMERA_CHANNEL_INFO, ff);
        break;
    case GET_STORAGE_CAPACITY:
        packagingCmdFrame(GET_STORAGE_CAPACITY, ff);
        break;
    case GET_CAMERA_CHANNEL_INFO:
        packagingCmdFrame(GET_CAMERA_CHANNEL_INFO, ff);
        break;
    case GET_CAMERA_LONLAT:
        qDebug() << "LON LAT mode are begin to work;";
        packagingCmdFrame(GET_CAMERA_LONLAT, ff);
        break;
    case DEV_STORAGE_CLEAR:
        qDebug() << "begin to clear card in the remote terminal;";
        packagingCmdFrame(DEV_STORAGE_CLEAR, byte(key::clearCardTag));
        break;
    case SET_CAMERA_MODE:
        packagingCmdFrame(SET_CAMERA_MODE, byte(key::mode));
        break;
    case TRIGGER_CAMERA_SHOT:
        packagingCmdFrame(TRIGGER_CAMERA_SHOT, ff);
        break;
    case CONFIG_CAMERA_WORK_MODE: {
        const int mode = map.value(key::captureMode).toInt();
        const int trig = map.value(key::trigerType).toInt();
        const float interval = map.value(key::timeInterval).toFloat();
        const float pwm = map.value(key::pwmTime).toFloat();
        qDebug() << "CONFIG_CAMERA_WORK_MODE:" << mode << trig << interval << pwm;
        QByteArray p;
        // Both forms have five 4-byte fields, 20 bytes: mode, trigger type, pulse time, interval
        // and a zero. The pulse time is sent only for trigger type 2, otherwise 0.0.
        if (mode == 2) {
            le::putU32(p, 2);
            le::putU32(p, quint32(trig));
            le::putF32(p, trig == 2 ? pwm : 0.0f);
            le::putF32(p, 0.0f);
            le::putU32(p, 0);
            packagingCmdFrame(CONFIG_CAMERA_WORK_MODE, p);
            qDebug() << "CONFIG_CAMERA_WORK_MODE external trigger begin";
        } else if (mode == 0) {
            qDebug() << "CONFIG_CAMERA_WORK_MODE external trigger end";
            // Mode 0 fills only the interval: 1.5 gives 0, 0, 0.0, 1.5, 0. Any other mode than 2
            // or 0 sends nothing.
            le::putU32(p, 0);
            le::putU32(p, 0);
            le::putF32(p, 0.0f);
            le::putF32(p, interval);
            le::putU32(p, 0);
            packagingCmdFrame(CONFIG_CAMERA_WORK_MODE, p);
            qDebug() << "CONFIG_CAMERA_WORK_MODE time trigger closed";
        }
        break;
    }
    case CAMERA_EXPOSURE_CONFIG:
        packagingCmdFrame(CAMERA_EXPOSURE_CONFIG, byte(key::data));
        break;
    case ADJUST_CAMERA_EXPOSURE: {
        const qint32 d1 = map.value(key::data1).toInt();
        const float d2 = map.value(key::data2).toFloat();
        const float d3 = map.value(key::data3).toFloat();
        QByteArray p;
        // The signed value is sent as its 32-bit pattern, so a negative number keeps its bits.
        le::putU32(p, quint32(d1));
        le::putF32(p, d2);
        le::putF32(p, d3);
        qDebug() << "ADJUST_CAMERA_EXPOSURE:" << d1 << d2 << d3 << 12;
        packagingCmdFrame(ADJUST_CAMERA_EXPOSURE, p);
        break;
    }
    case CORRECT_CAMERA_TIME:
        correctTerminalTime();
        qDebug() << "begin to correct time to every terminal";
        break;
    case CAMERA_PIC_PASS_TO_LINK_SWITCH:
        packagingCmdFrame(CAMERA_PIC_PASS_TO_LINK_SWITCH, byte(key::data));
        break;
    case CAMERA_NETWORK_PORT_ENABLE_SWITCH:
        packagingCmdFrame(CAMERA_NETWORK_PORT_ENABLE_SWITCH, byte(key::cmd));
        break;
    case SET_FTP_FILE_NO: {
        QByteArray p;
        // The order of the keys is the order on the wire: four 32-bit fields, 16 bytes.
        for (const char* k : {key::data1, key::data2, key::data3, key::data4})
            le::putU32(p, quint32(qint32(map.value(k).toInt())));
        packagingCmdFrame(SET_FTP_FILE_NO, p);
        break;
    }
    case GET_FTP_FILE_NO:
        packagingCmdFrame(GET_FTP_FILE_NO, ff);
        break;
    case REBOOT_CAMERA:
        qDebug() << "slotOnSendTcpCmd reboot";
        packagingCmdFrame(REBOOT_CAMERA, ff);
        break;
    case SET_POWER_MODE:
        qDebug() << "power mode are begin to work;";
        packagingCmdFrame(SET_POWER_MODE, byte(key::powerMode));
        break;
    case CAMERA_CONFIG_RUN_RENWU: {
        const quint32 mode = map.value(key::captureMode).toUInt();
        const quint32 open = map.value(key::triggerOpen).toUInt();
        const quint32 repeat = map.value(key::repeat).toUInt();
        const quint64 begin = map.value(key::beginTime).toULongLong();
        const quint64 end = map.value(key::endTime).toULongLong();
        const float interval = map.value(key::timeInterval).toFloat();
        qDebug() << "CAMERA_CONFIG_RUN_RENWU0" << map.value(key::cmd).toInt() << mode << open << repeat;
        qDebug() << "CAMERA_CONFIG_RUN_RENWU1" << begin << end << mode << interval;
        // Other modes leave before any payload is built, so the camera gets no frame for them.
        if (mode != 0 && mode != 1)
            break;
        QByteArray p;
        // The open flag counts only in mode 1; mode 0 sends 0 here whatever the map holds. The
        // whole payload is 36 bytes.
        le::putU32(p, mode == 1 ? open : 0);
        le::putU32(p, repeat);
        le::putU64(p, begin);
        le::putU64(p, end);
        le::putU32(p, mode);
        le::putF32(p, interval);
        le::putF32(p, map.value(key::repeat).toFloat());
        packagingCmdFrame(CAMERA_CONFIG_RUN_RENWU, p);
        if (mode == 1)
            qDebug() << "CAMERA_CONFIG_RUN_RENWU time trigger begin with renwu";
        else
            qDebug() << "CAMERA_CONFIG_RUN_RENWU time trigger closed with renwu " << 0;
        break;
    }
    case ANNOUNCE_FIRMWARE_UPGRADE:
        packagingCmdFrame(ANNOUNCE_FIRMWARE_UPGRADE, ff);
        break;
    case GREY_BOARD_SHOT:
        packagingCmdFrame(GREY_BOARD_SHOT, byte(key::data));
        break;
    case QUERY_CAMERA_DETAILS:
        qDebug() << "get query to Capture mode;";
        // The queries reuse the codes of the setting commands. Here the payload is one byte, where
        // the setting form of this code has 20 and that of CAMERA_CONFIG_RUN_RENWU has 36.
        packagingCmdFrame(CONFIG_CAMERA_WORK_MODE, byte(key::captureModeQuery));
        qDebug() << "power mode are begin to work;" << byte(key::powerModeQuery).toHex();
        packagingCmdFrame(SET_POWER_MODE, byte(key::powerModeQuery));
        qDebug() << "get query to Capture renwu mode;";
        packagingCmdFrame(CAMERA_CONFIG_RUN_RENWU, byte(key::captureRenwuModeQuery));
        break;
    case SETUP_CAMERA_NETWORK:
        networkSetup(map);
        break;
    case CLEAR_SOCKET:
        clearSocket();
        break;
    // Flags without a command here are dropped silently.
    default:
        break;
    }
}

// The order on the wire is station address, ports, camera address, end of setup, then the reboot
// after a pause. An address that does not parse skips only its own frame; the rest still go out.
void CTcpSocket::networkSetup(const QVariantMap& map)
{
    const QString ip = map.value(key::ip).toString();
    const QString localIp = map.value(key::localIp).toString();
    qDebug() << "slotOnSendTcpCmd 123>>>" << ip << localIp;

    QByteArray addr;
    if (dottedQuad(localIp, &addr))
        packagingCmdFrame(SET_STATION_ADDRESS, addr);
    else
        qWarning() << "slotOnSendTcpCmd: localIp is not an IPv4 address, 0x81 not sent:" << localIp;

    QByteArray ports;
    // In this command key::cmd, key::file and key::video hold port numbers, sent as three 32-bit
    // fields; a missing one goes out as 0.
    le::putU32(ports, map.value(key::cmd).toUInt());
    le::putU32(ports, map.value(key::file).toUInt());
    le::putU32(ports, map.value(key::video).toUInt());
    packagingCmdFrame(SET_STATION_PORTS, ports);

    if (dottedQuad(ip, &addr))
        packagingCmdFrame(SET_CAMERA_ADDRESS, addr);
    else
        qWarning() << "slotOnSendTcpCmd: ip is not an IPv4 address, 0x80 not sent:" << ip;

    packagingCmdFrame(END_NETWORK_SETUP, QByteArray(1, char(0xFF)));

    // Give the camera a second to take the settings; other sockets of this
    // thread keep working meanwhile.
    QPointer<CTcpSocket> self(this);
    // While this inner loop runs, further slots of this socket can be called: another command may
    // put its frames ahead of the reboot, and a disconnect may delete the object.
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    // The pointer is tested first, since state() may be called only on a living object. If the
    // object is gone, the caller must not touch members after this method returns either;
    // slotOnSendTcpCmd just leaves its switch.
    if (!self || state() != QAbstractSocket::ConnectedState)
        return;
    packagingCmdFrame(REBOOT_CAMERA, QByteArray(1, char(0xFF)));
    qDebug() << "slotOnSendTcpCmd 123 0x90>>>";
}

void CTcpSocket::clearSocket()
{
    if (m_kind == CommandKind) {
        // Detached before abort() so that no received bytes are handled during the teardown.
        disconnect(this, &QTcpSocket::readyRead, this, &CTcpSocket::slotOnCmdReceiveData);
        if (m_heartTimer) {
            m_heartTimer->disconnect(this);
            m_heartTimer->stop();
            m_heartTimer->deleteLater();
            // Cleared because abort() can run onDisconnected directly, which would otherwise
            // handle the same timer again.
            m_heartTimer = nullptr;
        }
    } else if (m_kind == MediaKind) {
        disconnect(this, &QTcpSocket::readyRead, this, &CTcpSocket::slotOnMediaReceiveDataForNew);
    }
    qDebug() << "clearSocket>>>" << m_kind << m_descriptor;
    abort();
    close();
    // Needed when the socket was already unconnected, as abort() then emits nothing. After an
    // ordinary abort onDisconnected has asked for deletion too, and a second deleteLater() does no
    // harm.
    deleteLater();
}

// ---------------------------------------------------------------- lifecycle

void CTcpSocket::slotHeartCheck()
{
    if (m_newCameraState == 1) {
        // Set before the signal goes out, so the camera is announced once per socket. This tick
        // then returns without checking for silence.
        m_newCameraState = 2;
        qDebug() << "signalNewCamera" << m_cameraSn << m_descriptor;
        emit signalNewCamera(m_cameraSn, int(m_descriptor), m_kind, peerAddress().toString());
        return;
    }
    // Whole seconds, rounded down: 12.9 s counts as 12 and passes, so the drop comes on the first
    // tick at 13 s or later.
    const qint64 seconds = m_lastHeard.elapsed() / 1000;
    if (seconds > kHeartbeatSeconds) {
        // Restarted so that the same silence is not reported again by a following tick.
        m_lastHeard.restart();
        qDebug() << "Heart outrime!!!" << seconds << QDateTime::currentDateTime() << m_descriptor;
        // Both reports go out before the connection is closed, so they precede
        // signalSockDisConnect. The serial is empty if no valid status ever came.
        emit sgUpdateHashDeviceLt(m_cameraSn);
        QVariantMap m = baseMap(reply::CAMERA_SILENT);
        m.insert(key::sn, m_cameraSn);
        emit sgReturnHandledDataToClient(m);
        disconnectFromHost();
        // disconnectFromHost() waits for unsent bytes, which a dead peer may not take; abort()
        // throws them away and closes at once.
        if (state() != QAbstractSocket::UnconnectedState)
            abort();
    }
}

void CTcpSocket::onDisconnected()
{
    // May run inside the timer's own timeout: never delete it directly.
    if (m_heartTimer) {
        m_heartTimer->stop();
        m_heartTimer->deleteLater();
        m_heartTimer = nullptr;
    }
    qDebug() << "CTcpSocket disconnect" << errorString() << m_descriptor;
    // The thread is read here, in the socket's own thread; a queued receiver asking for the
    // current thread would get its own.
    emit signalSockDisConnect(int(m_descriptor), peerAddress().toString(), peerPort(),
                              QThread::currentThread());
    deleteLater();
}

void CTcpSocket::slotOnDisConTcp(int descriptor, int flag)
{
    if (qintptr(descriptor) != m_descriptor)
        return;
    qDebug() << "CTcpSocket slotOnDisConTcp>>>" << descriptor << m_descriptor;
    // Flag 0 is the ordinary way out: onDisconnected still reports the loss and schedules the
    // deletion.
    if (flag == 0) {
        if (m_heartTimer && m_heartTimer->isActive())
            m_heartTimer->stop();
        disconnectFromHost();
        if (state() != QAbstractSocket::UnconnectedState)
            abort();
        return;
    }
    // Any other flag closes without signalSockDisConnect. With onDisconnected cut off, the
    // deletion has to be asked for below.
    disconnect(m_disconnectBinding);
    disconnectFromHost();
    if (state() != QAbstractSocket::UnconnectedState)
        abort();
    deleteLater();
}

// ---------------------------------------------------------------- media channel

void CTcpSocket::setTransferTimeoutMs(int ms) { g_transferIdleMs = ms > 0 ? ms : 30000; }

int CTcpSocket::transferTimeoutMs() { return g_transferIdleMs; }

// The request carries the sequence of the announced transfer, not m_sequence, though the socket's
// own counter still advances afterwards.
void CTcpSocket::slotOnDataFrameRequest(int sequence, int index)
{
    QByteArray f;
    f.append(char(0xAB));
    f.append(char(sequence));
    // 0x0C matches the 12 bytes of the frame: five single bytes, three zeros and the 32-bit slice
    // index.
    f.append(char(0x0C));
    f.append(char(0x00));
    f.append(char(0x53));
    f.append(3, '\0');
    le::putU32(f, quint32(index));
    const qint64 n = send(f);
    if (n < 0)
        qDebug() << "DataFrameRequest error>>>" << errorString();
    else
        qCDebug(lcLinkFrames) << "slotOnDataFrameRequest>>>" << n << index << toHexText(f);
    m_sequence = FrameCodec::nextSequence(m_sequence);
}

void CTcpSocket::dataFrameTransmissionCmd(int value)
{
    QByteArray f;
    f.append(char(0xAB));
    f.append(char(m_sequence));
    // 0x08 matches the frame's length: four leading bytes and the 32-bit value.
    f.append(char(0x08));
    f.append(char(0x00));
    le::putU32(f, quint32(value));
    writeFrame(f);
}

// Ends a transfer that cannot complete and tells the unit the camera no
// longer sends, so that nothing stays marked as in transfer.
void CTcpSocket::abandonTransfer(const char* why)
{
    // Nothing to end; the buffer may already hold the start of the next announcement.
    if (!m_assembler.isActive())
        return;
    // Logged before abandon() changes the assembler. The announcement counts as a frame of its
    // own, hence the minus one: a frame count of 11 means 10 slices.
    qWarning() << "slotOnMediaReceiveDataForNew: transfer abandoned," << why << "; sn"
               << m_assembler.serialNumber() << m_assembler.pictureName() << "slices"
               << m_assembler.slicesReceived() << "of" << m_assembler.frameCount() - 1;
    m_assembler.abandon();
    // The serial number is read after abandon(), so that call has to leave it readable. State 0 is
    // sent only to take back an earlier state 1.
    if (m_statusReported)
        emit signalCameraFrameStatus(m_assembler.serialNumber(), 0);
    m_statusReported = false;
}

void CTcpSocket::slotOnMediaReceiveDataForNew() { mediaReceive(false); }

void CTcpSocket::slotOnMediaReceiveData() { mediaReceive(true); }

void CTcpSocket::mediaReceive(bool earlierForm)
{
    m_assembler.append(readAll());
    if (m_assembler.buffered() == 0) {
        m_idle = true;
        return;
    }
    m_idle = false;
    // Tested after appending, so the bytes just read count towards the bound.
    if (m_assembler.buffered() > kMaxMediaBuffer)
        abandonTransfer("media buffer over its bound");
    // Taken before the pass, so that the comparison below shows whether these bytes brought a
    // slice.
    const quint32 before = m_assembler.slicesReceived();
    const bool wasActive = m_assembler.isActive();
    mediaPass(earlierForm);
    m_idle = true;

    // A transfer that stops half-way would otherwise hold the socket forever.
    // Only a new slice (or announcement) buys more time: bytes that lead
    // nowhere do not keep a transfer alive.
    const bool progress = m_assembler.isActive() && (!wasActive || m_assembler.slicesReceived() != before);
    // The timer is not stopped when a picture is done; if it fires later with no active transfer,
    // abandonTransfer returns at once.
    if (progress) {
        // Created at the first progress and found again by name, so a socket has at most one and
        // restarts it for later transfers.
        QTimer* watchdog = findChild<QTimer*>(QStringLiteral("transferWatchdog"));
        if (!watchdog) {
            watchdog = new QTimer(this);
            watchdog->setObjectName(QStringLiteral("transferWatchdog"));
            watchdog->setSingleShot(true);
            connect(watchdog, &QTimer::timeout, this, [this] { abandonTransfer("no data in time"); });
        }
        // The limit is read at each start, so a changed timeout applies from the next slice, not
        // to a wait already running.
        watchdog->start(g_transferIdleMs);
    }
}

void CTcpSocket::mediaPass(bool earlierForm)
{
    // One pass gives one step; the assembler decides what comes next, and this method turns it
    // into a request, a signal or the end of the transfer.
    const PictureAssembler::Step step =
        m_assembler.pass(earlierForm ? PictureAssembler::Form::Earlier : PictureAssembler::Form::Current);
    const PictureAssembler& a = m_assembler;
    switch (step.kind) {
    case PictureAssembler::Step::Wait:
        break;
    case PictureAssembler::Step::Announced:
    case PictureAssembler::Step::Refused: {
        const bool accepted = step.kind == PictureAssembler::Step::Announced;
        // A refused announcement must not mark the camera as sending: the
        // daily schedule would skip it from then on.
        if (accepted && !earlierForm)
            emit signalCameraFrameStatus(a.serialNumber(), 1);
        if (earlierForm)
            qDebug() << "zeroFrameAnalyse>>>" << a.mediaSequence() << a.zeroIndex() << a.pictureSize()
                     << a.frameCount() << a.pictureName();
        else
            qDebug() << "zeroFrameAnalyseForNew>>>" << a.mediaSequence() << a.zeroIndex() << a.pictureSize()
                     << a.frameCount() << a.pictureName() << ",sn:" << a.serialNumber();
        // Remembers whether state 1 went out, so that abandonTransfer sends the matching 0. The
        // earlier form sends neither.
        m_statusReported = accepted && !earlierForm;
        if (!accepted) {
            qWarning() << "zeroFrameAnalyseForNew: announcement refused, frame count" << a.frameCount()
                       << "picture size" << a.pictureSize();
            break;
        }
        // Accepting the announcement asks for the first slice; later requests come from the Fetch
        // step.
        slotOnDataFrameRequest(int(a.mediaSequence()), int(step.index));
        break;
    }
    case PictureAssembler::Step::Fetch:
        slotOnDataFrameRequest(int(a.mediaSequence()), int(step.index));
        break;
    case PictureAssembler::Step::Done:
        ++m_picturesCompleted;
        qDebug() << "dataFrame emit>>>" << m_picturesCompleted << a.pictureSize() << a.pictureName() << 1
                 << a.frameCount();
        // The camera hears 82 only once the station has stored the picture
        // (PICTURE_STORED); a picture that was not stored is never confirmed.
        emit signalSendImageData(int(m_descriptor), a.serialNumber(), a.pictureName(), step.picture);
        break;
    case PictureAssembler::Step::GiveUp:
        // The reason comes from the assembler, and the call shares the path of the timeout, the
        // lost connection and the full buffer.
        abandonTransfer(step.why);
        break;
    }
}
