/*
 * Builds and parses command frames: a 0xAA marker, a little-endian total length, sequence, type
 * and code, a CRC-16 of the first 9 bytes, the payload, and a CRC-32 of everything before it. Both
 * ends must use the same seed, or the CRC-32 does not match and feed drops the frame. feed keeps
 * unfinished bytes between calls, so a frame may arrive in pieces.
 */
#include "simframe.h"

#include <cstring>

namespace sim {

quint16 crc16(quint16 seed, const QByteArray& data)
{
    quint16 r = seed;
    for (char c : data) {
        r ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? quint16((r >> 1) ^ 0xA001) : quint16(r >> 1);
    }
    return r;
}

quint32 crc32(quint16 seed, const QByteArray& data)
{
    quint32 r = seed;
    for (char c : data) {
        r ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : (r >> 1);
    }
    return r;
}

void put16(QByteArray& b, quint16 v) { b.append(char(v)); b.append(char(v >> 8)); }
void put32(QByteArray& b, quint32 v) { put16(b, quint16(v)); put16(b, quint16(v >> 16)); }
void put64(QByteArray& b, quint64 v) { put32(b, quint32(v)); put32(b, quint32(v >> 32)); }
void putF(QByteArray& b, float v)
{
    quint32 u;
    // Copies the float's bit pattern; a cast would convert the value to an integer.
    std::memcpy(&u, &v, 4);
    put32(b, u);
}
// The quint8 casts keep a negative char from spreading its sign into the upper bits. The caller
// makes sure that at + 1 lies inside b.
quint16 get16(const QByteArray& b, int at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }
quint32 get32(const QByteArray& b, int at) { return get16(b, at) | quint32(get16(b, at + 2)) << 16; }

QByteArray buildFrame(quint16 seed, quint8 seq, quint8 cameraType, quint8 code,
                      const QByteArray& payload)
{
    QByteArray f;
    f.append(char(0xAA));
    // 15 is 11 bytes of header plus 4 of CRC-32: an empty payload gives 15, a 20-byte status
    // payload 35.
    put16(f, quint16(payload.size() + 15));
    f.append(char(seq));
    f.append(char(0x02));
    f.append(char(cameraType));
    f.append(char(code));
    f.append(2, '\0');
    put16(f, crc16(seed, f));
    f.append(payload);
    put32(f, crc32(seed, f));
    return f;
}

QByteArray buildStatus(quint16 seed, quint8 seq, quint8 cameraType, const QByteArray& sn,
                       quint16 status, qint16 temperature, quint32 quality)
{
    QByteArray p = sn.left(11);
    // A short serial number is filled up to 11 bytes, so the fields behind it keep their offsets.
    p.append(11 - p.size(), '\0');
    p.append('\0');
    put16(p, status);
    put16(p, quint16(temperature));
    p.append('\0');
    p.append(char(quality));
    p.append(char(quality >> 8));
    p.append(char(quality >> 16));
    return buildFrame(seed, seq, cameraType, 0x00, p);
}

QByteArray breakCrc(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame[frame.size() - 1] ^ 0x5A);
    return frame;
}

QList<Frame> FrameParser::feed(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    QList<Frame> out;
    for (;;) {
        const int head = m_buffer.indexOf(char(0xAA));
        if (head < 0) {
            m_skipped += m_buffer.size();
            m_buffer.clear();
            break;
        }
        if (head > 0) {
            m_skipped += head;
            m_buffer.remove(0, head);
        }
        if (m_buffer.size() < 3)
            break;
        const int len = get16(m_buffer, 1);
        // With such a length this 0xAA starts no frame. Only that one byte is dropped, as a real
        // frame may begin among the bytes behind it.
        if (len < 15 || len > 4096) {
            ++m_skipped;
            m_buffer.remove(0, 1);
            continue;
        }
        if (m_buffer.size() < len)
            break;
        const QByteArray raw = m_buffer.left(len);
        if (crc32(m_seed, raw.left(len - 4)) != get32(raw, len - 4)) {
            ++m_skipped;
            m_buffer.remove(0, 1);
            continue;
        }
        Frame f;
        f.raw = raw;
        f.sequence = quint8(raw[3]);
        f.type = quint8(raw[5]);
        f.code = quint8(raw[6]);
        f.codeField = raw.mid(6, 3);
        // A wrong header CRC does not reject the frame; it is only reported here, since the CRC-32
        // has already matched.
        f.headerCheckOk = crc16(m_seed, raw.left(9)) == get16(raw, 9);
        f.payload = raw.mid(11, len - 15);
        out << f;
        m_buffer.remove(0, len);
    }
    return out;
}

} // namespace sim
