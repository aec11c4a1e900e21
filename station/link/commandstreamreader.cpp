/*
 * Turns a camera's raw command stream into decoded replies. feed appends to one buffer, trims it
 * to a known head and runs receivePass until nothing more can be cut out; each pass copies frames
 * out of the buffer, checks them and hands them to the emit methods, which queue results in m_out
 * for feed to return. The maps take the descriptor and peer address stored at that moment, so
 * setPeer has to run before feed. An incomplete frame stays buffered until the next call.
 */
#include "commandstreamreader.h"

#include "skylooklink/cameraprotocol.h"
#include "skylooklink/linklog.h"

#include <QDebug>

#include <utility>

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
    // The size test comes first, so a tail shorter than three bytes is not read past its end. The
    // cast matters where char is signed: 0xAA would then read as -86 and not equal 170.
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
    // No bounds check here: the caller must know that nine bytes exist from pos on. findWhole and
    // the size test in claimedSerial see to that, the shortest known frame being 16 bytes.
    return quint8(b[pos + 6]) == code && b[pos + 7] == 0 && b[pos + 8] == 0;
}

// Position of the first frame with this head that lies wholly in the buffer, or -1.
int findWhole(const QByteArray& b, int totalLength)
{
    // Looking at the first match is enough for the size test: a later head of the same length
    // would end further right, so it could not be complete either.
    const int p = b.indexOf(head(totalLength));
    return (p >= 0 && p + totalLength <= b.size()) ? p : -1;
}

} // namespace

using namespace camproto;

CommandStreamReader::CommandStreamReader(quint16 seed) : m_codec(seed) {}

void CommandStreamReader::setPeer(qint64 descriptor, const QString& ip, int port)
{
    m_descriptor = descriptor;
    m_ip = ip;
    m_port = port;
}

int CommandStreamReader::checkFrameCrc(quint16 totalLength, const QByteArray& frame) const
{
    return m_codec.check(totalLength, frame);
}

QVariantMap CommandStreamReader::baseMap(int flag) const
{
    QVariantMap m;
    m.insert(key::descriptor, m_descriptor);
    m.insert(key::flag, flag);
    return m;
}

QList<CommandStreamReader::Output> CommandStreamReader::feed(const QByteArray& bytes)
{
    m_out.clear();
    m_recvBuffer.append(bytes);
    // With the limit at 65536, a buffer grown to 66000 loses its first 464 bytes. The cut can fall
    // inside a frame; the search for a head below then skips what is left of it.
    if (m_recvBuffer.size() > kMaxReceiveBuffer) {
        qWarning() << "slotOnCmdReceiveData: receive buffer over" << kMaxReceiveBuffer
                   << "bytes, dropping the oldest; descriptor" << m_descriptor;
        m_recvBuffer.remove(0, m_recvBuffer.size() - kMaxReceiveBuffer);
    }
    // Puts a known head at position 0, the only place dropUnusableHead looks at. The loop ends
    // because each round either removes at least one byte or breaks, and ten bytes or fewer cannot
    // hold even the shortest frame.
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
    // The move leaves m_out in an unspecified state, which is why feed clears it on entry.
    return std::move(m_out);
}

void CommandStreamReader::dropLeadingJunk()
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

bool CommandStreamReader::dropUnusableHead()
{
    if (!isKnownHeadAt(m_recvBuffer, 0))
        return false;
    const int len = quint8(m_recvBuffer[1]);
    if (m_recvBuffer.size() < len)
        return false; // wait for the rest
    if (checkFrameCrc(quint16(len), m_recvBuffer) == 0) {
        qCDebug(lcLinkFrames) << "slotOnCmdReceiveData: dropping frame with unlisted code"
                 << FrameCodec::toHexText(m_recvBuffer.left(9));
        m_recvBuffer.remove(0, len);
    } else {
        // A failed check means the head or its length may be chance data, and a real frame may
        // begin inside the claimed length. Going on by one byte keeps that frame, where removing
        // len bytes would lose it.
        m_recvBuffer.remove(0, 1);
    }
    dropLeadingJunk();
    return true;
}

// One pass over the buffer; every block takes at most one frame. Returns
// whether any bytes were consumed.
bool CommandStreamReader::receivePass()
{
    QByteArray& b = m_recvBuffer;
    const int before = b.size();
    // The pass only removes bytes, so a changed size is proof of progress.
    auto consumed = [&] { return b.size() != before; };

    // a: status frame
    int p = findWhole(b, 35);
    if (p >= 0 && codeIs(b, p, reply::STATUS)) {
        const QByteArray f = b.mid(p, 35);
        b.remove(p, 35);
        if (checkFrameCrc(35, f) != 0) {
            reportBadCheck(f);
            // Stop here after a bad frame: feed then realigns the buffer before another block
            // searches it.
            return true;
        }
        emitStatus(f);
    }

    // b: 16-byte typed answers
    p = findWhole(b, 16);
    if (p >= 0) {
        const QByteArray f = b.mid(p, 16);
        // The check runs before the code is looked at. A valid frame whose code is not handled
        // here stays in the buffer for the acknowledgement block below.
        if (checkFrameCrc(16, f) != 0) {
            reportBadCheck(f);
            b.remove(p, 16);
            return true;
        }
        if (codeIs(f, 0, CORRECT_CAMERA_TIME)) {
            b.remove(p, 16);
        } else if (codeIs(f, 0, SET_POWER_MODE) || codeIs(f, 0, CAMERA_CONFIG_RUN_RENWU)
                   || codeIs(f, 0, DEV_STORAGE_CLEAR)) {
            emitTyped(f);
            b.remove(p, 16);
            if (quint8(f[6]) == DEV_STORAGE_CLEAR)
                qCDebug(lcLinkFrames) << "returned the clear card and the cmd is ok!";
        }
    }

    // c: work mode
    p = findWhole(b, 35);
    // Status and work mode share the length 35, so the code decides. Both blocks look only at the
    // first 35-byte head then in the buffer; when block a has taken a status frame, this search
    // can already find the next one.
    if (p >= 0 && codeIs(b, p, CONFIG_CAMERA_WORK_MODE)) {
        const QByteArray f = b.mid(p, 35);
        b.remove(p, 35);
        if (checkFrameCrc(35, f) != 0) {
            reportBadCheck(f);
            return true;
        }
        emitTyped(f);
    }

    // d, e, f, g: check first, then decode by code
    struct Block { int len; quint8 codes[2]; };
    // A length with a single code lists it twice, so the test below can compare both slots without
    // a special case.
    const Block blocks[] = {{27, {GET_STORAGE_CAPACITY, GET_CAMERA_CHANNEL_INFO}},
                            {23, {GET_CAMERA_LONLAT, GET_CAMERA_SOFTWARE_VER}},
                            {51, {CAMERA_CONFIG_RUN_RENWU, CAMERA_CONFIG_RUN_RENWU}},
                            {31, {FTP_FILE_NO_REPLY, FTP_FILE_NO_REPLY}}};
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
        // The frame passed its check but its code is not listed for this length. It stays where it
        // is until it reaches the front, where dropUnusableHead removes it.
        if (!codeIs(f, 0, blk.codes[0]) && !codeIs(f, 0, blk.codes[1]))
            continue;
        const quint8 code = quint8(f[6]);
        if (blk.len == 27 && code == GET_CAMERA_CHANNEL_INFO)
            emitChannelInfo(f);
        else if (blk.len == 31)
            emitFourValues(f);
        else {
            if (blk.len == 23 && code == GET_CAMERA_LONLAT)
                qCDebug(lcLinkFrames) << "returned the lonLat and the cmd is ok!";
            if (blk.len == 23 && code == GET_CAMERA_SOFTWARE_VER)
                qCDebug(lcLinkFrames) << "slotOnCmdReceiveData index_lonLat appver>>>";
            emitTyped(f);
        }
        b.remove(p, blk.len);
    }

    // h: plain acknowledgements
    p = findWhole(b, 16);
    // Block b may have left this frame because of its code, or taken one and so exposed the next;
    // that is why the check is made again below. Codes are tested first, so a typed answer found
    // here stays for the next pass.
    if (p >= 0) {
        const quint8 code = quint8(b[p + 6]);
        switch (code) {
        case GREY_BOARD_SHOT: case SET_FTP_FILE_NO: case CAMERA_PIC_PASS_TO_LINK_SWITCH:
        case CAMERA_NETWORK_PORT_ENABLE_SWITCH: case TRIGGER_CAMERA_SHOT: case CAMERA_EXPOSURE_CONFIG:
        case ADJUST_CAMERA_EXPOSURE:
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

void CommandStreamReader::reportBadCheck(const QByteArray& frame)
{
    m_out << Output{Output::BadCheck, QVariantMap(), frame};
}

QString CommandStreamReader::claimedSerial(const QByteArray& frame)
{
    QString camera;
    if (frame.size() == 35 && codeIs(frame, 0, reply::STATUS)) {
        // Unchecked, so only printable characters of the serial it claims.
        for (char c : frame.mid(11, 11))
            camera += (c > 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
        camera += QStringLiteral(" (unchecked)");
    }
    return camera;
}

void CommandStreamReader::parseStatusFrame(const QByteArray& frame, int& status, int& temperature,
                                           QString& sn, uint& quality)
{
    // On a wrong size the references keep what the caller put in them, so callers should
    // initialise them first, as emitStatus does.
    if (frame.size() != 35)
        return;
    sn = QString::fromLatin1(frame.constData() + 11, 11);
    status = le::u16(frame, 23);
    // The cast restores the sign: a raw 0xFFF6 becomes -10 rather than 65526.
    temperature = qint16(le::u16(frame, 25));
    // Three bytes, lowest first: 1, 2, 3 give 1 + 512 + 196608 = 197121.
    quality = quint8(frame[28]) | (quint8(frame[29]) << 8) | (quint8(frame[30]) << 16);
}

void CommandStreamReader::emitStatus(const QByteArray& f)
{
    const int type = quint8(f[5]);
    int status = 0, temperature = 0;
    uint quality = 0;
    QString sn;
    parseStatusFrame(f, status, temperature, sn, quality);
    // Two outputs come from one frame. This first map has the temperature but no serial, which the
    // server unit adds from its device table; the full report follows, with the temperature under
    // a different key.
    QVariantMap t = baseMap(reply::STATUS);
    t.insert(key::temperature, temperature);
    m_out << Output{Output::Typed, t, f};

    QVariantMap m = baseMap(reply::STATUS);
    m.insert(key::sn, sn);
    m.insert(key::status, status);
    m.insert(key::tem, temperature);
    m.insert(key::quality, quality);
    m.insert(key::ip, m_ip);
    m.insert(key::port, m_port);
    m.insert(key::type, type);
    m_out << Output{Output::Status, m, f};
}

void CommandStreamReader::emitTyped(const QByteArray& f)
{
    const QVariantMap m = analyzeReceivedCameraData(f);
    // An empty map means the reply could not be decoded; nothing is queued, yet the caller still
    // removes the frame.
    if (!m.isEmpty())
        m_out << Output{Output::Typed, m, f};
}

void CommandStreamReader::emitChannelInfo(const QByteArray& f)
{
    qCDebug(lcLinkFrames) << "returned GET_CAMERA_CHANNEL_INFO!";
    const int type = quint8(f[5]);
    QVariantMap m = baseMap(GET_CAMERA_CHANNEL_INFO);
    // Another type leaves the count out of the map. The six channel values are inserted in each
    // case, so with a count of 5 the sixth is present but not counted.
    if (type == 4)
        m.insert(key::count, 6);
    else if (type == 5)
        m.insert(key::count, 5);
    for (int i = 0; i < 6; ++i)
        m.insert(key::channel(i + 1), int(le::u16(f, 11 + 2 * i)));
    m_out << Output{Output::Passed, m, f};
    qCDebug(lcLinkFrames) << "returned GET_CAMERA_CHANNEL_INFO emit" << m.value(key::channel(1)).toInt()
             << m.value(key::channel(2)).toInt() << type;
}

// The answer to the file-number query carries four numbers; the camera server
// reads them under the query's own code, GET_FTP_FILE_NO.
void CommandStreamReader::emitFourValues(const QByteArray& f)
{
    QVariantMap m = baseMap(GET_FTP_FILE_NO);
    const char* const keys[] = {key::data1, key::data2, key::data3, key::data4};
    for (int i = 0; i < 4; ++i)
        m.insert(keys[i], le::u32(f, 11 + 4 * i));
    m_out << Output{Output::Passed, m, f};
}

void CommandStreamReader::emitAck(const QByteArray& f)
{
    QVariantMap m = baseMap(quint8(f[6]));
    m.insert(key::data, int(quint8(f[11])));
    m_out << Output{Output::Passed, m, f};
    qCDebug(lcLinkFrames) << "-----OnCmdReceiveData:" << FrameCodec::toHexText(f) << "," << m;
}

QVariantMap CommandStreamReader::analyzeReceivedCameraData(const QByteArray& f) const
{
    const quint8 code = quint8(f[6]);
    const int pl = FrameCodec::kHeaderSize;
    QVariantMap m = baseMap(code);
    m.insert(key::sn, QString());
    switch (code) {
    case GET_CAMERA_SOFTWARE_VER: {
        // The text ends at a zero byte or at the payload's end, never in the check.
        QByteArray v = f.mid(pl, qMin(12, f.size() - pl - 4));
        const int z = v.indexOf('\0');
        if (z >= 0)
            v.truncate(z);
        m.insert(key::version, QString::fromLatin1(v));
        qCDebug(lcLinkFrames) << "GET_CAMERA_SOFTWARE_VER version>>>" << m.value(key::version).toString();
        break;
    }
    case GET_STORAGE_CAPACITY:
        m.insert(key::totalCapicity, le::u32(f, pl));
        m.insert(key::leftCapicity, le::u32(f, pl + 4));
        break;
    case GET_CAMERA_LONLAT: {
        const qint32 lon = qint32(le::u32(f, pl));
        const qint32 lat = qint32(le::u32(f, pl + 4));
        qCDebug(lcLinkFrames) << "GET_CAMERA_LONLAT" << lon << lat;
        // The raw value counts ten-millionths of a degree: 1205000000 gives 120.5. The signed read
        // above keeps negative positions negative.
        m.insert(key::lon, lon / 10000000.0);
        m.insert(key::lat, lat / 10000000.0);
        break;
    }
    case DEV_STORAGE_CLEAR:
        qCDebug(lcLinkFrames) << "DEV_STORAGE_CLEAR";
        m.insert(key::clear, int(quint8(f[pl])));
        break;
    case CONFIG_CAMERA_WORK_MODE: {
        const quint32 trigger = le::u32(f, pl);
        qCDebug(lcLinkFrames) << "analyzeReceivedCameraData ok!CONFIG_CAMERA_WORK_MODE" << trigger;
        m.insert(key::triggerType, int(trigger));
        m.insert(key::ip, m_ip);
        // The four parameters are in the map only for trigger 2, the first as an integer and the
        // rest as floats; a reader of the map must allow for their absence.
        if (trigger == 2) {
            m.insert(key::paraOne, int(le::u32(f, pl + 4)));
            m.insert(key::paraTwo, le::f32(f, pl + 8));
            m.insert(key::paraThree, le::f32(f, pl + 12));
            m.insert(key::paraFour, le::f32(f, pl + 16));
        }
        break;
    }
    case SET_POWER_MODE:
        qCDebug(lcLinkFrames) << "camerapowervalue" << int(quint8(f[pl]));
        m.insert(key::powerMode, int(quint8(f[pl])));
        break;
    case CAMERA_CONFIG_RUN_RENWU: {
        const quint16 total = le::u16(f, 1);
        if (total == 16) {
            m.insert(key::data, int(quint8(f[pl])));
            m.insert(key::iFrameLen, 16);
            qCDebug(lcLinkFrames) << "CAMERA_CONFIG_RUN_RENWU" << 16 << m.value(key::data).toInt();
        } else if (total == 51) {
            // A fixed value in the long form, not read from the frame; iFrameLen shows the
            // receiver which form it has.
            m.insert(key::data, 100);
            m.insert(key::open, le::u32(f, pl));
            m.insert(key::repeat, le::u32(f, pl + 4));
            m.insert(key::begintime, le::u64(f, pl + 8));
            m.insert(key::endtime, le::u64(f, pl + 16));
            m.insert(key::workmode, le::u32(f, pl + 24));
            m.insert(key::paraone, le::f32(f, pl + 28));
            m.insert(key::paratwo, le::f32(f, pl + 32));
            m.insert(key::iFrameLen, 51);
            qCDebug(lcLinkFrames) << "CAMERA_CONFIG_RUN_RENWU" << 51 << m.value(key::open).toUInt()
                     << m.value(key::repeat).toUInt();
        } else {
            return {};
        }
        break;
    }
    default:
        // Returns a new empty map, not m, which already holds the descriptor, flag and serial and
        // would look decoded to emitTyped.
        return {};
    }
    return m;
}
