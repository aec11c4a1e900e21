/*
 * Plays the camera's end of the command connection over one TCP socket. Arriving bytes go through
 * m_parser; each checked frame is recorded, signalled with commandReceived and, if replies are on,
 * answered from the public state fields, some of which the commands also change. Status frames
 * leave on the heartbeat timer or by a direct call. Status frames and replies draw on one sequence
 * counter, so the numbers run on across both.
 */
#include "simcamera.h"

using namespace sim;

SimCamera::SimCamera(const QByteArray& sn, quint16 crcSeed, QObject* parent)
    : QObject(parent), m_sn(sn), m_seed(crcSeed), m_socket(this), m_heartbeat(this), m_parser(crcSeed)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &SimCamera::onReadyRead);
    // The socket reports a disconnect whichever end closed, so closedByStation also follows
    // disconnectFromStation.
    connect(&m_socket, &QTcpSocket::disconnected, this, &SimCamera::closedByStation);
    connect(&m_heartbeat, &QTimer::timeout, this, &SimCamera::sendStatus);
}

void SimCamera::connectTo(const QHostAddress& host, quint16 port)
{
    m_socket.connectToHost(host, port);
}

bool SimCamera::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void SimCamera::disconnectFromStation()
{
    m_heartbeat.stop();
    m_socket.disconnectFromHost();
}

void SimCamera::startHeartbeat(int intervalMs)
{
    // A QTimer with interval 0 would fire on each pass of the event loop, so 0 and below stop the
    // heartbeat instead.
    if (intervalMs <= 0) {
        stopHeartbeat();
        return;
    }
    m_heartbeat.start(intervalMs);
}

void SimCamera::stopHeartbeat() { m_heartbeat.stop(); }

QByteArray SimCamera::statusFrame()
{
    // Building a frame uses up a number even if the frame is never sent; m_seq wraps from 255 to
    // 0.
    return buildStatus(m_seed, m_seq++, cameraType, m_sn, status, temperature, quality);
}

QByteArray SimCamera::frame(quint8 code, const QByteArray& payload)
{
    return buildFrame(m_seed, m_seq++, cameraType, code, payload);
}

void SimCamera::sendStatus()
{
    // Without a connection nothing is built, so neither m_seq nor m_statusSent moves on.
    if (!isConnected())
        return;
    m_socket.write(statusFrame());
    ++m_statusSent;
}

void SimCamera::sendRaw(const QByteArray& bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

QList<Frame> SimCamera::receivedWithCode(quint8 code) const
{
    QList<Frame> out;
    for (const Frame& f : m_received)
        if (f.code == code)
            out << f;
    return out;
}

void SimCamera::onReadyRead()
{
    for (const Frame& f : m_parser.feed(m_socket.readAll())) {
        m_received << f;
        emit commandReceived(f.code);
        // Checked after the signal, so a directly connected slot can still change the state or the
        // unanswered set before the reply is made.
        if (autoReply && !unanswered.contains(f.code))
            answer(f);
    }
}

// Answers as the camera does: typed replies mirror what was set or asked.
void SimCamera::answer(const Frame& f)
{
    auto ack = [&](quint8 code, quint8 value) { m_socket.write(frame(code, QByteArray(1, char(value)))); };
    QByteArray p;
    switch (f.code) {
    case 0x02:
        // Exactly 8 bytes: "V2.1.7" gains two zero bytes, a longer version is cut.
        m_socket.write(frame(0x02, version.leftJustified(8, '\0', true)));
        break;
    case 0x03:
        put32(p, totalCapacity);
        put32(p, leftCapacity);
        put32(p, 0);
        m_socket.write(frame(0x03, p));
        break;
    case 0x04:
        for (quint16 c : channels)
            put16(p, c);
        m_socket.write(frame(0x04, p));
        break;
    case 0x08:
        put32(p, quint32(lon));
        put32(p, quint32(lat));
        m_socket.write(frame(0x08, p));
        break;
    case 0x11:
        ack(0x11, 1);
        break;
    case 0x21:
        // A payload of another length leaves workMode as it is and just reads it back.
        if (f.payload.size() == 20)
            workMode = f.payload;
        m_socket.write(frame(0x21, workMode));
        break;
    case 0x92:
        // 0xFF only asks for the current mode; a single byte of 3 is stored and comes back as 3.
        if (f.payload.size() == 1 && quint8(f.payload[0]) != 0xFF)
            powerMode = quint8(f.payload[0]);
        ack(0x92, powerMode);
        break;
    case 0x93:
        if (f.payload.size() == 36) {
            timedTask = f.payload;
            ack(0x93, 1);
        } else {
            m_socket.write(frame(0x93, timedTask));
        }
        break;
    case 0x43:
        ack(0x43, 1);
        break;
    case 0x54:
        for (quint32 v : fileNumbers)
            put32(p, v);
        // The request is 0x54, but its answer goes out under 0x56.
        m_socket.write(frame(0x56, p));
        break;
    case 0x50: case 0x51:
        // The picture pass and the network port answer with the state they now have.
        ack(f.code, f.payload.isEmpty() ? 1 : quint8(f.payload[0]));
        break;
    case 0x20: case 0x23: case 0x24: case 0x53: case 0x95:
        ack(f.code, 1);
        break;
    default:
        break; // 0x00 answers, network set-up and reboot need no reply
    }
}
