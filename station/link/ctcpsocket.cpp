#include "ctcpsocket.h"

#include "linkconfig.h"
#include "linklog.h"

#include <QDebug>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Frame heads the command channel knows: 0xAA, total length, 0x00.
const int kKnownLengths[] = {16, 23, 27, 31, 35, 51};

QByteArray head(int totalLength)
{
    QByteArray h(3, '\0');
    h[0] = char(0xAA);
    h[1] = char(totalLength);
    return h;
}

bool isKnownHeadAt(const QByteArray& b, int at)
{
    if (at + 3 > b.size() || quint8(b[at]) != 0xAA || b[at + 2] != 0)
        return false;
    for (int len : kKnownLengths)
        if (quint8(b[at + 1]) == len)
            return true;
    return false;
}

// The code field (bytes 6..8) of a frame at pos equals code, 0, 0.
bool codeIs(const QByteArray& b, int pos, quint8 code)
{
    return quint8(b[pos + 6]) == code && b[pos + 7] == 0 && b[pos + 8] == 0;
}

// Position of the first frame with this head that lies wholly in the buffer, or -1.
int findWhole(const QByteArray& b, int totalLength)
{
    const int p = b.indexOf(head(totalLength));
    return (p >= 0 && p + totalLength <= b.size()) ? p : -1;
}

const QByteArray kZeroFramePattern = QByteArray::fromHex("00000000BA000000");
constexpr int kZeroFrameSize = 186;
const QByteArray kEarlierZeroPattern = QByteArray::fromHex("00000000AE00");
constexpr int kEarlierZeroFrameSize = 174;
std::atomic<int> g_transferIdleMs{30000};

} // namespace

CTcpSocket::CTcpSocket(int kind, qintptr descriptor, QObject* parent)
    : QTcpSocket(parent), m_codec(LinkConfig::crcSeed()), m_kind(kind), m_descriptor(descriptor)
{
    setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    // Answers and fetches are small writes; without this they can wait ~40 ms
    // for the peer's delayed acknowledgement.
    setSocketOption(QAbstractSocket::LowDelayOption, 1);

    if (kind == CommandKind) {
        connect(this, &QTcpSocket::readyRead, this, &CTcpSocket::slotOnCmdReceiveData);
        m_lastHeard.start();
        m_heartTimer = new QTimer(this);
        connect(m_heartTimer, &QTimer::timeout, this, &CTcpSocket::slotHeartCheck);
        m_heartTimer->start(1000);
    } else if (kind == MediaKind) {
        connect(this, &QTcpSocket::readyRead, this, &CTcpSocket::slotOnMediaReceiveDataForNew);
        connect(this, &QTcpSocket::disconnected, this,
                [this] { abandonTransfer("connection closed"); }, Qt::DirectConnection);
    }
    m_disconnectBinding = connect(this, &QTcpSocket::disconnected, this,
                                  &CTcpSocket::onDisconnected, Qt::DirectConnection);
}

CTcpSocket::~CTcpSocket()
{
    // The base destructor may still close the connection: nothing of this
    // class may run from its disconnected signal then.
    disconnect(this, &QTcpSocket::disconnected, this, nullptr);
    if (m_heartTimer) {
        m_heartTimer->stop();
        m_heartTimer->deleteLater();
        m_heartTimer = nullptr;
    }
}

void CTcpSocket::writeFrame(const QByteArray& frame)
{
    if (write(frame) < 0)
        qDebug() << "DataFrameRequest error>>>" << errorString();
    m_sequence = FrameCodec::nextSequence(m_sequence);
}

void CTcpSocket::packagingCmdFrame(quint8 code, QByteArray payload)
{
    const QByteArray frame = m_codec.build(m_sequence, code, payload);
    write(frame);
    if (code == 0x95)
        qCDebug(lcLinkFrames) << "packagingCmdFrame>>> 0x95" << 149 << toHexText(frame);
    m_sequence = FrameCodec::nextSequence(m_sequence);
}

int CTcpSocket::checkFrameCrc(quint16 totalLength, const QByteArray& frame) const
{
    return m_codec.check(totalLength, frame);
}

QString CTcpSocket::peerText() const
{
    return peerAddress().toString().remove(QStringLiteral("::ffff:"));
}

QVariantMap CTcpSocket::baseMap(int flag) const
{
    QVariantMap m;
    m.insert("descriptor", qint64(m_descriptor));
    m.insert("flag", flag);
    return m;
}

// ---------------------------------------------------------------- receive path

void CTcpSocket::slotOnCmdReceiveData()
{
    m_recvBuffer.append(readAll());
    if (m_recvBuffer.size() > kMaxReceiveBuffer) {
        qWarning() << "slotOnCmdReceiveData: receive buffer over" << kMaxReceiveBuffer
                   << "bytes, dropping the oldest; descriptor" << m_descriptor;
        m_recvBuffer.remove(0, m_recvBuffer.size() - kMaxReceiveBuffer);
    }
    dropLeadingJunk();
    // Passes repeat while they consume bytes, so frames that arrive together
    // are all handled now rather than when the camera next sends something.
    // A pass that consumes nothing leaves a head that no block accepts at the
    // front (an unlisted code or a false head); drop it so later frames flow.
    while (m_recvBuffer.size() > 10) {
        if (receivePass())
            dropLeadingJunk();
        else if (!dropUnusableHead())
            break;
    }
}

void CTcpSocket::dropLeadingJunk()
{
    int p = 0;
    while (p < m_recvBuffer.size() && !isKnownHeadAt(m_recvBuffer, p)) {
        // Keep a possible head cut by the end of the read.
        if (quint8(m_recvBuffer[p]) == 0xAA && m_recvBuffer.size() - p < 3)
            break;
        ++p;
    }
    if (p > 0)
        m_recvBuffer.remove(0, p);
}

bool CTcpSocket::dropUnusableHead()
{
    if (!isKnownHeadAt(m_recvBuffer, 0))
        return false;
    const int len = quint8(m_recvBuffer[1]);
    if (m_recvBuffer.size() < len)
        return false; // wait for the rest
    if (checkFrameCrc(quint16(len), m_recvBuffer) == 0) {
        qCDebug(lcLinkFrames) << "slotOnCmdReceiveData: dropping frame with unlisted code"
                 << toHexText(m_recvBuffer.left(9));
        m_recvBuffer.remove(0, len);
    } else {
        m_recvBuffer.remove(0, 1);
    }
    dropLeadingJunk();
    return true;
}

// One pass over the buffer; every block takes at most one frame. Returns
// whether any bytes were consumed.
bool CTcpSocket::receivePass()
{
    QByteArray& b = m_recvBuffer;
    const int before = b.size();
    auto consumed = [&] { return b.size() != before; };

    // a: status frame
    int p = findWhole(b, 35);
    if (p >= 0 && codeIs(b, p, 0x00)) {
        const QByteArray f = b.mid(p, 35);
        b.remove(p, 35);
        if (checkFrameCrc(35, f) != 0) {
            reportBadCheck(f);
            return true;
        }
        emitStatus(f);
    }

    // b: 16-byte typed answers
    p = findWhole(b, 16);
    if (p >= 0) {
        const QByteArray f = b.mid(p, 16);
        if (checkFrameCrc(16, f) != 0) {
            reportBadCheck(f);
            b.remove(p, 16);
            return true;
        }
        if (codeIs(f, 0, 0x43)) {
            b.remove(p, 16);
        } else if (codeIs(f, 0, 0x92) || codeIs(f, 0, 0x93) || codeIs(f, 0, 0x11)) {
            analyzeReceivedCameraData(f);
            b.remove(p, 16);
            if (quint8(f[6]) == 0x11)
                qCDebug(lcLinkFrames) << "returned the clear card and the cmd is ok!";
        }
    }

    // c: work mode
    p = findWhole(b, 35);
    if (p >= 0 && codeIs(b, p, 0x21)) {
        const QByteArray f = b.mid(p, 35);
        b.remove(p, 35);
        if (checkFrameCrc(35, f) != 0) {
            reportBadCheck(f);
            return true;
        }
        analyzeReceivedCameraData(f);
    }

    // d, e, f, g: check first, then decode by code
    struct Block { int len; quint8 codes[2]; };
    const Block blocks[] = {{27, {0x03, 0x04}}, {23, {0x08, 0x02}}, {51, {0x93, 0x93}}, {31, {0x56, 0x56}}};
    for (const Block& blk : blocks) {
        p = findWhole(b, blk.len);
        if (p < 0)
            continue;
        const QByteArray f = b.mid(p, blk.len);
        if (checkFrameCrc(quint16(blk.len), f) != 0) {
            reportBadCheck(f);
            b.remove(p, blk.len);
            return true;
        }
        if (!codeIs(f, 0, blk.codes[0]) && !codeIs(f, 0, blk.codes[1]))
            continue;
        const quint8 code = quint8(f[6]);
        if (blk.len == 27 && code == 0x04)
            emitChannelInfo(f);
        else if (blk.len == 31)
            emitFourValues(f);
        else {
            if (blk.len == 23 && code == 0x08)
                qCDebug(lcLinkFrames) << "returned the lonLat and the cmd is ok!";
            if (blk.len == 23 && code == 0x02)
                qCDebug(lcLinkFrames) << "slotOnCmdReceiveData index_lonLat appver>>>";
            analyzeReceivedCameraData(f);
        }
        b.remove(p, blk.len);
    }

    // h: plain acknowledgements
    p = findWhole(b, 16);
    if (p >= 0) {
        const quint8 code = quint8(b[p + 6]);
        switch (code) {
        case 0x95: case 0x53: case 0x50: case 0x51: case 0x20: case 0x23: case 0x24:
            break;
        default:
            return consumed();
        }
        if (b.at(p + 7) != 0 || b.at(p + 8) != 0)
            return consumed();
        const QByteArray f = b.mid(p, 16);
        if (checkFrameCrc(16, f) != 0) {
            reportBadCheck(f);
            b.remove(p, 16);
            return true;
        }
        emitAck(f);
        b.remove(p, 16);
    }
    return consumed();
}

// A frame whose check fails is dropped; one line now and then tells which
// camera sends them, so that a camera with another CRC seed can be found.
void CTcpSocket::reportBadCheck(const QByteArray& frame)
{
    ++m_badChecks;
    if (m_badCheckClock.isValid() && m_badCheckClock.elapsed() < kBadCheckReportMs)
        return;
    QString camera = m_cameraSn;
    if (camera.isEmpty() && frame.size() == 35 && codeIs(frame, 0, 0x00)) {
        // Unchecked, so only printable characters of the serial it claims.
        for (char c : frame.mid(11, 11))
            camera += (c > 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
        camera += QStringLiteral(" (unchecked)");
    }
    qWarning().noquote() << QStringLiteral("CTcpSocket: %1 frame(s) dropped for a bad check from camera %2 at %3 "
                                           "(a CRC seed that differs from the camera's does this)")
                                .arg(m_badChecks)
                                .arg(camera.isEmpty() ? QStringLiteral("unknown") : camera, peerText());
    m_badChecks = 0;
    m_badCheckClock.start();
}

void CTcpSocket::parseStatusFrame(const QByteArray& frame, int& status, int& temperature,
                                  QString& sn, uint& quality)
{
    if (frame.size() != 35)
        return;
    sn = QString::fromLatin1(frame.constData() + 11, 11);
    status = le::u16(frame, 23);
    temperature = qint16(le::u16(frame, 25));
    quality = quint8(frame[28]) | (quint8(frame[29]) << 8) | (quint8(frame[30]) << 16);
    QVariantMap t = baseMap(0);
    t.insert("temperature", temperature);
    emit sgReturnHandledDataToClient(t);
}

void CTcpSocket::emitStatus(const QByteArray& f)
{
    ++m_statusCount;
    const int type = quint8(f[5]);
    int status = 0, temperature = 0;
    uint quality = 0;
    QString sn;
    parseStatusFrame(f, status, temperature, sn, quality);
    m_cameraSn = sn;
    m_lastHeard.restart();
    if (m_newCameraState == 0)
        m_newCameraState = 1;

    QVariantMap m = baseMap(0);
    m.insert("sn", sn);
    m.insert("status", status);
    m.insert("tem", temperature);
    m.insert("quality", quality);
    m.insert("ip", peerText());
    m.insert("port", int(peerPort()));
    m.insert("type", type);
    emit signalGetDataFromClient(m);
}

void CTcpSocket::emitChannelInfo(const QByteArray& f)
{
    qCDebug(lcLinkFrames) << "returned GET_CAMERA_CHANNEL_INFO!";
    const int type = quint8(f[5]);
    QVariantMap m = baseMap(4);
    if (type == 4)
        m.insert("count", 6);
    else if (type == 5)
        m.insert("count", 5);
    for (int i = 0; i < 6; ++i)
        m.insert(QStringLiteral("channel%1").arg(i + 1), int(le::u16(f, 11 + 2 * i)));
    emit signalGetDataFromClient(m);
    qCDebug(lcLinkFrames) << "returned GET_CAMERA_CHANNEL_INFO emit" << m.value("channel1").toInt()
             << m.value("channel2").toInt() << type;
}

// The answer to the file-number query carries four numbers; the camera server
// reads them under the query's own code, 0x54.
void CTcpSocket::emitFourValues(const QByteArray& f)
{
    QVariantMap m = baseMap(0x54);
    for (int i = 0; i < 4; ++i)
        m.insert(QStringLiteral("data%1").arg(i + 1), le::u32(f, 11 + 4 * i));
    emit signalGetDataFromClient(m);
}

void CTcpSocket::emitAck(const QByteArray& f)
{
    QVariantMap m = baseMap(quint8(f[6]));
    m.insert("data", int(quint8(f[11])));
    emit signalGetDataFromClient(m);
    qCDebug(lcLinkFrames) << "-----OnCmdReceiveData:" << toHexText(f) << "," << m;
}

int CTcpSocket::analyzeReceivedCameraData(const QByteArray& f)
{
    const quint8 code = quint8(f[6]);
    const int pl = FrameCodec::kHeaderSize;
    QVariantMap m = baseMap(code);
    m.insert("sn", QString());
    switch (code) {
    case 0x02: {
        // The text ends at a zero byte or at the payload's end, never in the check.
        QByteArray v = f.mid(pl, qMin(12, f.size() - pl - 4));
        const int z = v.indexOf('\0');
        if (z >= 0)
            v.truncate(z);
        m.insert("version", QString::fromLatin1(v));
        qCDebug(lcLinkFrames) << "GET_CAMERA_SOFTWARE_VER version>>>" << m.value("version").toString();
        break;
    }
    case 0x03:
        m.insert("totalCapicity", le::u32(f, pl));
        m.insert("leftCapicity", le::u32(f, pl + 4));
        break;
    case 0x08: {
        const qint32 lon = qint32(le::u32(f, pl));
        const qint32 lat = qint32(le::u32(f, pl + 4));
        qCDebug(lcLinkFrames) << "GET_CAMERA_LONLAT" << lon << lat;
        m.insert("lon", lon / 10000000.0);
        m.insert("lat", lat / 10000000.0);
        break;
    }
    case 0x11:
        qCDebug(lcLinkFrames) << "DEV_STORAGE_CLEAR";
        m.insert("clear", int(quint8(f[pl])));
        break;
    case 0x21: {
        const quint32 trigger = le::u32(f, pl);
        qCDebug(lcLinkFrames) << "analyzeReceivedCameraData ok!CONFIG_CAMERA_WORK_MODE" << trigger;
        m.insert("triggerType", int(trigger));
        m.insert("ip", peerText());
        if (trigger == 2) {
            m.insert("paraOne", int(le::u32(f, pl + 4)));
            m.insert("paraTwo", le::f32(f, pl + 8));
            m.insert("paraThree", le::f32(f, pl + 12));
            m.insert("paraFour", le::f32(f, pl + 16));
        }
        break;
    }
    case 0x92:
        qCDebug(lcLinkFrames) << "camerapowervalue" << int(quint8(f[pl]));
        m.insert("powerMode", int(quint8(f[pl])));
        break;
    case 0x93: {
        const quint16 total = le::u16(f, 1);
        if (total == 16) {
            m.insert("data", int(quint8(f[pl])));
            m.insert("iFrameLen", 16);
            qCDebug(lcLinkFrames) << "CAMERA_CONFIG_RUN_RENWU" << 16 << m.value("data").toInt();
        } else if (total == 51) {
            m.insert("data", 100);
            m.insert("open", le::u32(f, pl));
            m.insert("repeat", le::u32(f, pl + 4));
            m.insert("begintime", le::u64(f, pl + 8));
            m.insert("endtime", le::u64(f, pl + 16));
            m.insert("workmode", le::u32(f, pl + 24));
            m.insert("paraone", le::f32(f, pl + 28));
            m.insert("paratwo", le::f32(f, pl + 32));
            m.insert("iFrameLen", 51);
            qCDebug(lcLinkFrames) << "CAMERA_CONFIG_RUN_RENWU" << 51 << m.value("open").toUInt()
                     << m.value("repeat").toUInt();
        } else {
            return 1;
        }
        break;
    }
    default:
        return 1;
    }
    emit sgReturnHandledDataToClient(m);
    return 1;
}

// ---------------------------------------------------------------- commands

QByteArray CTcpSocket::timeCorrectionPayload(const QDateTime& local)
{
    QByteArray p;
    for (const char* fmt : {"yyyy", "MM", "dd", "hh", "mm", "ss"})
        le::putU16(p, quint16(local.toString(QLatin1String(fmt)).toUInt()));
    return p;
}

bool CTcpSocket::dottedQuad(const QString& text, QByteArray* bytes)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return false;
    QByteArray out;
    for (const QString& part : parts) {
        if (part.size() > 3)
            return false;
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
    packagingCmdFrame(0x43, timeCorrectionPayload(QDateTime::currentDateTime()));
    qCDebug(lcLinkFrames) << "begin to correct time to every terminal";
}

void CTcpSocket::requestSoftwareVersion()
{
    packagingCmdFrame(0x02, QByteArray(1, char(0xFF)));
}

void CTcpSocket::slotOnSendTcpCmd(QVariantMap map)
{
    if (qintptr(map.value("descriptor").toInt()) != m_descriptor)
        return;
    const int flag = map.value("flag").toInt();
    if (m_kind != CommandKind) {
        // The picture channel takes no command frames: only the station's word
        // that a picture is stored (then the camera hears 82) and the close.
        const QString sn = map.value("sn").toString();
        if (flag == kPictureStoredFlag && (sn.isEmpty() || sn == m_mediaSn))
            dataFrameTransmissionCmd(82);
        else if (flag == 0xF5)
            clearSocket();
        return;
    }
    const QByteArray ff(1, char(0xFF));
    auto byte = [&](const char* key) { return QByteArray(1, char(map.value(key).toInt() & 0xFF)); };

    switch (map.value("flag").toInt()) {
    case 0x00:
        packagingCmdFrame(0x00, byte("cmd"));
        if (m_sequence == 3 || m_sequence % 100 == 0)
            correctTerminalTime();
        if (m_statusCount == 3) {
            requestSoftwareVersion();
            qCDebug(lcLinkFrames) << "GET_CAMERA_SOFTWARE_VER,,,,,, in hb==3";
        }
        break;
    case 0x02:
        requestSoftwareVersion();
        qDebug() << "GET_CAMERA_SOFTWARE_VER,,,,,,";
        packagingCmdFrame(0x04, ff);
        break;
    case 0x03:
        packagingCmdFrame(0x03, ff);
        break;
    case 0x04:
        packagingCmdFrame(0x04, ff);
        break;
    case 0x08:
        qDebug() << "LON LAT mode are begin to work;";
        packagingCmdFrame(0x08, ff);
        break;
    case 0x11:
        qDebug() << "begin to clear card in the remote terminal;";
        packagingCmdFrame(0x11, byte("clearCardTag"));
        break;
    case 0x15:
        packagingCmdFrame(0x15, byte("mode"));
        break;
    case 0x20:
        packagingCmdFrame(0x20, ff);
        break;
    case 0x21: {
        const int mode = map.value("captureMode").toInt();
        const int trig = map.value("trigerType").toInt();
        const float interval = map.value("timeInterval").toFloat();
        const float pwm = map.value("pwmTime").toFloat();
        qDebug() << "CONFIG_CAMERA_WORK_MODE:" << mode << trig << interval << pwm;
        QByteArray p;
        if (mode == 2) {
            le::putU32(p, 2);
            le::putU32(p, quint32(trig));
            le::putF32(p, trig == 2 ? pwm : 0.0f);
            le::putF32(p, 0.0f);
            le::putU32(p, 0);
            packagingCmdFrame(0x21, p);
            qDebug() << "CONFIG_CAMERA_WORK_MODE external trigger begin";
        } else if (mode == 0) {
            qDebug() << "CONFIG_CAMERA_WORK_MODE external trigger end";
            le::putU32(p, 0);
            le::putU32(p, 0);
            le::putF32(p, 0.0f);
            le::putF32(p, interval);
            le::putU32(p, 0);
            packagingCmdFrame(0x21, p);
            qDebug() << "CONFIG_CAMERA_WORK_MODE time trigger closed";
        }
        break;
    }
    case 0x23:
        packagingCmdFrame(0x23, byte("data"));
        break;
    case 0x24: {
        const qint32 d1 = map.value("data1").toInt();
        const float d2 = map.value("data2").toFloat();
        const float d3 = map.value("data3").toFloat();
        QByteArray p;
        le::putU32(p, quint32(d1));
        le::putF32(p, d2);
        le::putF32(p, d3);
        qDebug() << "ADJUST_CAMERA_EXPOSURE:" << d1 << d2 << d3 << 12;
        packagingCmdFrame(0x24, p);
        break;
    }
    case 0x43:
        correctTerminalTime();
        qDebug() << "begin to correct time to every terminal";
        break;
    case 0x50:
        packagingCmdFrame(0x50, byte("data"));
        break;
    case 0x51:
        packagingCmdFrame(0x51, byte("cmd"));
        break;
    case 0x53: {
        QByteArray p;
        for (const char* k : {"data1", "data2", "data3", "data4"})
            le::putU32(p, quint32(qint32(map.value(k).toInt())));
        packagingCmdFrame(0x53, p);
        break;
    }
    case 0x54:
        packagingCmdFrame(0x54, ff);
        break;
    case 0x90:
        qDebug() << "slotOnSendTcpCmd reboot";
        packagingCmdFrame(0x90, ff);
        break;
    case 0x92:
        qDebug() << "power mode are begin to work;";
        packagingCmdFrame(0x92, byte("powerMode"));
        break;
    case 0x93: {
        const quint32 mode = map.value("captureMode").toUInt();
        const quint32 open = map.value("triggerOpen").toUInt();
        const quint32 repeat = map.value("repeat").toUInt();
        const quint64 begin = map.value("beginTime").toULongLong();
        const quint64 end = map.value("endTime").toULongLong();
        const float interval = map.value("timeInterval").toFloat();
        qDebug() << "CAMERA_CONFIG_RUN_RENWU0" << map.value("cmd").toInt() << mode << open << repeat;
        qDebug() << "CAMERA_CONFIG_RUN_RENWU1" << begin << end << mode << interval;
        if (mode != 0 && mode != 1)
            break;
        QByteArray p;
        le::putU32(p, mode == 1 ? open : 0);
        le::putU32(p, repeat);
        le::putU64(p, begin);
        le::putU64(p, end);
        le::putU32(p, mode);
        le::putF32(p, interval);
        le::putF32(p, map.value("repeat").toFloat());
        packagingCmdFrame(0x93, p);
        if (mode == 1)
            qDebug() << "CAMERA_CONFIG_RUN_RENWU time trigger begin with renwu";
        else
            qDebug() << "CAMERA_CONFIG_RUN_RENWU time trigger closed with renwu " << 0;
        break;
    }
    case 0x94:
        packagingCmdFrame(0x94, ff);
        break;
    case 0x95:
        packagingCmdFrame(0x95, byte("data"));
        break;
    case 0xA0:
        qDebug() << "get query to Capture mode;";
        packagingCmdFrame(0x21, byte("captureModeQuery"));
        qDebug() << "power mode are begin to work;" << byte("powerModeQuery").toHex();
        packagingCmdFrame(0x92, byte("powerModeQuery"));
        qDebug() << "get query to Capture renwu mode;";
        packagingCmdFrame(0x93, byte("captureRenwuModeQuery"));
        break;
    case 0xF0:
        networkSetup(map);
        break;
    case 0xF5:
        clearSocket();
        break;
    default:
        break;
    }
}

void CTcpSocket::networkSetup(const QVariantMap& map)
{
    const QString ip = map.value("ip").toString();
    const QString localIp = map.value("localIp").toString();
    qDebug() << "slotOnSendTcpCmd 123>>>" << ip << localIp;

    QByteArray addr;
    if (dottedQuad(localIp, &addr))
        packagingCmdFrame(0x81, addr);
    else
        qWarning() << "slotOnSendTcpCmd: localIp is not an IPv4 address, 0x81 not sent:" << localIp;

    QByteArray ports;
    le::putU32(ports, map.value("cmd").toUInt());
    le::putU32(ports, map.value("file").toUInt());
    le::putU32(ports, map.value("video").toUInt());
    packagingCmdFrame(0x83, ports);

    if (dottedQuad(ip, &addr))
        packagingCmdFrame(0x80, addr);
    else
        qWarning() << "slotOnSendTcpCmd: ip is not an IPv4 address, 0x80 not sent:" << ip;

    packagingCmdFrame(0x91, QByteArray(1, char(0xFF)));

    // Give the camera a second to take the settings; other sockets of this
    // thread keep working meanwhile.
    QPointer<CTcpSocket> self(this);
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!self || state() != QAbstractSocket::ConnectedState)
        return;
    packagingCmdFrame(0x90, QByteArray(1, char(0xFF)));
    qDebug() << "slotOnSendTcpCmd 123 0x90>>>";
}

void CTcpSocket::clearSocket()
{
    if (m_kind == CommandKind) {
        disconnect(this, &QTcpSocket::readyRead, this, &CTcpSocket::slotOnCmdReceiveData);
        if (m_heartTimer) {
            m_heartTimer->disconnect(this);
            m_heartTimer->stop();
            m_heartTimer->deleteLater();
            m_heartTimer = nullptr;
        }
    } else if (m_kind == MediaKind) {
        disconnect(this, &QTcpSocket::readyRead, this, &CTcpSocket::slotOnMediaReceiveDataForNew);
    }
    qDebug() << "clearSocket>>>" << m_kind << m_descriptor;
    abort();
    close();
    deleteLater();
}

// ---------------------------------------------------------------- lifecycle

void CTcpSocket::slotHeartCheck()
{
    if (m_newCameraState == 1) {
        m_newCameraState = 2;
        qDebug() << "signalNewCamera" << m_cameraSn << m_descriptor;
        emit signalNewCamera(m_cameraSn, int(m_descriptor), m_kind, peerAddress().toString());
        return;
    }
    const qint64 seconds = m_lastHeard.elapsed() / 1000;
    if (seconds > kHeartbeatSeconds) {
        m_lastHeard.restart();
        qDebug() << "Heart outrime!!!" << seconds << QDateTime::currentDateTime() << m_descriptor;
        emit sgUpdateHashDeviceLt(m_cameraSn);
        QVariantMap m = baseMap(1009);
        m.insert("sn", m_cameraSn);
        emit sgReturnHandledDataToClient(m);
        disconnectFromHost();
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
    emit signalSockDisConnect(int(m_descriptor), peerAddress().toString(), peerPort(),
                              QThread::currentThread());
    deleteLater();
}

void CTcpSocket::slotOnDisConTcp(int descriptor, int flag)
{
    if (qintptr(descriptor) != m_descriptor)
        return;
    qDebug() << "CTcpSocket slotOnDisConTcp>>>" << descriptor << m_descriptor;
    if (flag == 0) {
        if (m_heartTimer && m_heartTimer->isActive())
            m_heartTimer->stop();
        disconnectFromHost();
        if (state() != QAbstractSocket::UnconnectedState)
            abort();
        return;
    }
    disconnect(m_disconnectBinding);
    disconnectFromHost();
    if (state() != QAbstractSocket::UnconnectedState)
        abort();
    deleteLater();
}

// ---------------------------------------------------------------- media channel

void CTcpSocket::setTransferTimeoutMs(int ms) { g_transferIdleMs = ms > 0 ? ms : 30000; }

int CTcpSocket::transferTimeoutMs() { return g_transferIdleMs; }

quint32 CTcpSocket::bytesToInt(const QByteArray& four)
{
    return four.size() < 4 ? 0 : le::u32(four, 0);
}

bool CTcpSocket::zeroFrameAnalyseForNew(const QByteArray& z)
{
    auto text = [&](int at, int len) {
        QByteArray t = z.mid(at, len);
        const int nul = t.indexOf('\0');
        if (nul >= 0)
            t.truncate(nul);
        return QString::fromUtf8(t);
    };
    m_mediaSn = text(1, 12);
    m_mediaSequence = quint8(z[13]);
    m_zeroIndex = le::u32(z, 14);
    m_pictureSize = le::u32(z, 26);
    m_frameCount = le::u32(z, 30);
    m_pictureName = text(34, 150);
    // A refused announcement must not mark the camera as sending: the daily
    // schedule would skip it from then on.
    if (!announcementAcceptable())
        return false;
    emit signalCameraFrameStatus(m_mediaSn, 1);
    return true;
}

bool CTcpSocket::zeroFrameAnalyse(const QByteArray& z)
{
    QByteArray name = z.mid(34, 140);
    const int nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    m_mediaSequence = quint8(z[13]);
    m_zeroIndex = le::u32(z, 14);
    m_pictureSize = le::u32(z, 26);
    m_frameCount = le::u32(z, 30);
    m_pictureName = QString::fromUtf8(name);
    return announcementAcceptable();
}

bool CTcpSocket::announcementAcceptable() const
{
    // Every slice holds at least one byte, so the count is bounded by the size.
    return m_frameCount >= 2 && m_pictureSize > 0 && m_pictureSize <= quint32(kMaxMediaBuffer)
           && m_frameCount - 1 <= m_pictureSize;
}

void CTcpSocket::slotOnDataFrameRequest(int sequence, int index)
{
    QByteArray f;
    f.append(char(0xAB));
    f.append(char(sequence));
    f.append(char(0x0C));
    f.append(char(0x00));
    f.append(char(0x53));
    f.append(3, '\0');
    le::putU32(f, quint32(index));
    const qint64 n = write(f);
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
    f.append(char(0x08));
    f.append(char(0x00));
    le::putU32(f, quint32(value));
    writeFrame(f);
}

void CTcpSocket::resetTransfer()
{
    m_transferActive = false;
    m_searchStart = 0;
    m_slicesReceived = 0;
    m_mediaBuffer.clear();
    m_pictureBuffer.clear();
}

// Ends a transfer that cannot complete and tells the unit the camera no
// longer sends, so that nothing stays marked as in transfer.
void CTcpSocket::abandonTransfer(const char* why)
{
    // Nothing to end; the buffer may already hold the start of the next announcement.
    if (!m_transferActive)
        return;
    qWarning() << "slotOnMediaReceiveDataForNew: transfer abandoned," << why << "; sn" << m_mediaSn
               << m_pictureName << "slices" << m_slicesReceived << "of" << m_frameCount - 1;
    resetTransfer();
    if (m_statusReported)
        emit signalCameraFrameStatus(m_mediaSn, 0);
    m_statusReported = false;
}

void CTcpSocket::slotOnMediaReceiveDataForNew() { mediaReceive(false); }

void CTcpSocket::slotOnMediaReceiveData() { mediaReceive(true); }

void CTcpSocket::mediaReceive(bool earlierForm)
{
    m_mediaBuffer.append(readAll());
    if (m_mediaBuffer.isEmpty()) {
        m_idle = true;
        return;
    }
    m_idle = false;
    if (m_mediaBuffer.size() > kMaxMediaBuffer)
        abandonTransfer("media buffer over its bound");
    const quint32 before = m_slicesReceived;
    const bool wasActive = m_transferActive;
    mediaPass(earlierForm);
    m_idle = true;

    // A transfer that stops half-way would otherwise hold the socket forever.
    // Only a new slice (or announcement) buys more time: bytes that lead
    // nowhere do not keep a transfer alive.
    const bool progress = m_transferActive && (!wasActive || m_slicesReceived != before);
    if (progress) {
        QTimer* watchdog = findChild<QTimer*>(QStringLiteral("transferWatchdog"));
        if (!watchdog) {
            watchdog = new QTimer(this);
            watchdog->setObjectName(QStringLiteral("transferWatchdog"));
            watchdog->setSingleShot(true);
            connect(watchdog, &QTimer::timeout, this, [this] { abandonTransfer("no data in time"); });
        }
        watchdog->start(g_transferIdleMs);
    }
}

void CTcpSocket::mediaPass(bool earlierForm)
{
    QByteArray& b = m_mediaBuffer;
    if (!m_transferActive) {
        // The announcement: 186 bytes with 0xAB 14 bytes before the pattern,
        // or in the earlier form 174 bytes with 0xAB 2 bytes before its own.
        const QByteArray& pattern = earlierForm ? kEarlierZeroPattern : kZeroFramePattern;
        const int lead = earlierForm ? 2 : 14;
        const int size = earlierForm ? kEarlierZeroFrameSize : kZeroFrameSize;
        int p = b.indexOf(pattern, lead);
        while (p >= lead && quint8(b[p - lead]) != 0xAB)
            p = b.indexOf(pattern, p + 1);
        if (p < lead || b.size() < p - lead + size) {
            // Nothing before a zero frame is of use; keep only a possible partial one.
            if (b.size() > kZeroFrameSize * 4)
                b.remove(0, b.size() - kZeroFrameSize);
            return;
        }
        const QByteArray z = b.mid(p - lead, size);
        bool accepted = false;
        if (earlierForm) {
            accepted = zeroFrameAnalyse(z);
            qDebug() << "zeroFrameAnalyse>>>" << m_mediaSequence << m_zeroIndex << m_pictureSize
                     << m_frameCount << m_pictureName;
        } else {
            accepted = zeroFrameAnalyseForNew(z);
            qDebug() << "zeroFrameAnalyseForNew>>>" << m_mediaSequence << m_zeroIndex << m_pictureSize
                     << m_frameCount << m_pictureName << ",sn:" << m_mediaSn;
        }
        resetTransfer();
        m_statusReported = accepted && !earlierForm;
        if (!accepted) {
            qWarning() << "zeroFrameAnalyseForNew: announcement refused, frame count"
                       << m_frameCount << "picture size" << m_pictureSize;
            return;
        }
        m_transferActive = true;
        slotOnDataFrameRequest(int(m_mediaSequence), 1);
        return;
    }

    // Slices are taken strictly in order, so the pattern searched for is the
    // index of the next one; no per-slice lists are kept, whatever the count.
    if (m_slicesReceived >= m_frameCount) {
        abandonTransfer("more slices than announced");
        return;
    }
    QByteArray pattern;
    le::putU32(pattern, m_slicesReceived + 1);
    int from = m_searchStart;
    int c = -1;
    for (;;) {
        c = b.indexOf(pattern, from);
        if (c < 0)
            return;
        if (c == 0) {
            from = m_searchStart = 2;
            continue;
        }
        if (c == 1) {
            if (quint8(b[0]) == 0xAB) {
                b.remove(0, 174);
                from = m_searchStart = 0;
            } else {
                from = m_searchStart = 3;
            }
            continue;
        }
        if (quint8(b[c - 2]) == 0xAB)
            break;
        // The index pattern also occurs inside picture bytes: look further on.
        from = c + 1;
    }
    if (b.size() <= c + 8)
        return;
    const quint32 len = le::u32(b, c + 4);
    // Known before the slice is buffered whole: it cannot fit the picture.
    if (len < 10 || len - 10 > m_pictureSize - quint32(m_pictureBuffer.size())) {
        abandonTransfer("slice longer than the rest of the announced picture");
        return;
    }
    if (qint64(c) - 2 + len > b.size())
        return;

    m_pictureBuffer.append(b.constData() + c + 8, int(len) - 10);
    ++m_slicesReceived;
    // The slice is copied out: drop it and whatever preceded it, so the
    // buffer never holds more than the slice in flight.
    b.remove(0, c - 2 + int(len));
    m_searchStart = 0;

    if (m_slicesReceived == m_frameCount - 1 && quint32(m_pictureBuffer.size()) == m_pictureSize) {
        ++m_picturesCompleted;
        qDebug() << "dataFrame emit>>>" << m_picturesCompleted << m_pictureSize << m_pictureName
                 << 1 << m_frameCount;
        // The camera hears 82 only once the station has stored the picture
        // (kPictureStoredFlag); a picture that was not stored is never confirmed.
        emit signalSendImageData(int(m_descriptor), m_mediaSn, m_pictureName, m_pictureBuffer);
        resetTransfer();
        return;
    }
    if (m_slicesReceived >= m_frameCount) {
        // Even the one slice asked for past the announced count did not make
        // the size right: the pattern list is used up.
        abandonTransfer("size does not match the announcement");
        return;
    }
    slotOnDataFrameRequest(int(m_mediaSequence), int(m_slicesReceived) + 1);
}
