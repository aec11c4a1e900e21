/*
 * Packs a command into a binary frame, verifies received frames and renders bytes as hex text.
 * build() writes a 9-byte header, its CRC16, the payload and a CRC32 over all before it; check()
 * recomputes that CRC32. Both checksums start from the constructor's seed, so both ends of the
 * link need the same one. The le helpers write and read numbers low byte first.
 */
#include "skylooklink/framecodec.h"

#include <QStringList>
#include <cstring>

namespace {

struct Tables
{
    quint16 t16[256];
    quint32 t32[256];
    Tables()
    {
        for (quint32 i = 0; i < 256; ++i) {
            quint16 r16 = quint16(i);
            quint32 r32 = i;
            // Runs the byte's eight bits through the polynomial once, so that one lookup later
            // replaces eight shifts. For i = 128, seven shifts leave 1 and the eighth gives 0xA001
            // and 0xEDB88320.
            for (int k = 0; k < 8; ++k) {
                r16 = (r16 & 1) ? quint16((r16 >> 1) ^ 0xA001) : quint16(r16 >> 1);
                r32 = (r32 & 1) ? (r32 >> 1) ^ 0xEDB88320u : (r32 >> 1);
            }
            t16[i] = r16;
            t32[i] = r32;
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

} // namespace

FrameCodec::FrameCodec(quint16 seed) : m_seed(seed) {}

const quint16* FrameCodec::crc16Table() { return tables().t16; }
const quint32* FrameCodec::crc32Table() { return tables().t32; }

quint16 FrameCodec::crc16(const char* data, int len) const
{
    const quint16* t = crc16Table();
    quint16 r = m_seed;
    for (int i = 0; i < len; ++i)
        r = quint16((r >> 8) ^ t[(r ^ quint8(data[i])) & 0xFF]);
    return r;
}

quint32 FrameCodec::crc32(const char* data, int len) const
{
    const quint32* t = crc32Table();
    // The 16-bit seed is widened and the result is not inverted, so this differs from the usual
    // CRC-32. Empty data returns the seed.
    quint32 r = m_seed;
    for (int i = 0; i < len; ++i)
        r = (r >> 8) ^ t[(r ^ quint8(data[i])) & 0xFF];
    return r;
}

QByteArray FrameCodec::build(quint8 sequence, quint8 code, const QByteArray& payload) const
{
    QByteArray f;
    f.reserve(payload.size() + kOverhead);
    f.append(char(0xAA));
    le::putU16(f, quint16(payload.size() + kOverhead));
    f.append(char(sequence));
    f.append(char(0x02));
    f.append(char(0x00));
    f.append(char(code));
    f.append(char(0x00));
    f.append(char(0x00));
    // Covers the nine header bytes, 0xAA to the last zero, so it must come before the payload.
    le::putU16(f, crc16(f.constData(), 9));
    f.append(payload);
    le::putU32(f, crc32(f.constData(), f.size()));
    return f;
}

int FrameCodec::check(quint16 totalLength, const QByteArray& frame) const
{
    // Tested first, because the CRC32 position is derived from totalLength and must lie inside the
    // buffer. Bytes after totalLength are ignored.
    if (totalLength < kOverhead || frame.size() < totalLength)
        return -1;
    const int body = totalLength - 4;
    return crc32(frame.constData(), body) == le::u32(frame, body) ? 0 : -1;
}

QString FrameCodec::toHexText(const QByteArray& bytes)
{
    QStringList parts;
    parts.reserve(bytes.size());
    for (char c : bytes)
        parts << QStringLiteral("0x") + QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(','));
}

namespace le {

void putU16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void putU32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void putU64(QByteArray& b, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void putF32(QByteArray& b, float v)
{
    quint32 u;
    std::memcpy(&u, &v, 4);
    putU32(b, u);
}

quint16 u16(const QByteArray& b, int at)
{
    // Without quint8, a low byte of 0x80 or more would sign-extend where char is signed and spoil
    // the high byte. The bytes 34 12 read as 0x1234.
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 u32(const QByteArray& b, int at)
{
    return quint32(u16(b, at)) | (quint32(u16(b, at + 2)) << 16);
}

quint64 u64(const QByteArray& b, int at)
{
    return quint64(u32(b, at)) | (quint64(u32(b, at + 4)) << 32);
}

float f32(const QByteArray& b, int at)
{
    const quint32 u = u32(b, at);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

} // namespace le
