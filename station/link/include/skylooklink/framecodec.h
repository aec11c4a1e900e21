// Checksums and envelope of the camera command channel.
//
// Every command-channel frame is: 0xAA, total length (u16 LE), sequence,
// 0x02, camera type, code, 0x00, 0x00, CRC-16 of bytes 0..8 (LE), payload,
// CRC-32 of everything before it (LE). Both checksums start from a shared
// 16-bit seed and end without a final XOR.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class FrameCodec
{
public:
    explicit FrameCodec(quint16 seed);

    quint16 seed() const { return m_seed; }
    quint16 crc16(const char* data, int len) const;
    quint32 crc32(const char* data, int len) const;

    // One complete command frame around code and payload.
    QByteArray build(quint8 sequence, quint8 code, const QByteArray& payload) const;

    // 0 when the CRC-32 over the first totalLength-4 bytes equals the stored
    // value that follows them, -1 otherwise (also when the frame is short).
    int check(quint16 totalLength, const QByteArray& frame) const;

    static const quint16* crc16Table();
    static const quint32* crc32Table();

    // The sequence number that follows seq: 1, 2, ..., 254, 0, 1, ...
    static quint8 nextSequence(quint8 seq) { return seq + 1 == 255 ? 0 : quint8(seq + 1); }

    // "0xAA,0x10,0x00" for log lines.
    static QString toHexText(const QByteArray& bytes);

    static constexpr int kHeaderSize = 11;
    static constexpr int kOverhead = 15;

private:
    quint16 m_seed;
};

// Little-endian helpers for payloads.
namespace le {
void putU16(QByteArray& b, quint16 v);
void putU32(QByteArray& b, quint32 v);
void putU64(QByteArray& b, quint64 v);
void putF32(QByteArray& b, float v);
quint16 u16(const QByteArray& b, int at);
quint32 u32(const QByteArray& b, int at);
quint64 u64(const QByteArray& b, int at);
float f32(const QByteArray& b, int at);
} // namespace le
