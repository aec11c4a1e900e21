// The camera's side of the command-channel envelope, written apart from the
// station's codec so that each checks the other: frames the camera sends and
// a parser for the frames it receives.
#pragma once

#include <QByteArray>
#include <QList>

namespace sim {

// Bitwise reflected CRCs (polynomials 0xA001 and 0xEDB88320), no final XOR.
quint16 crc16(quint16 seed, const QByteArray& data);
quint32 crc32(quint16 seed, const QByteArray& data);

// A frame as the camera builds it: code field (code, 0, 0), camera type in byte 5.
QByteArray buildFrame(quint16 seed, quint8 seq, quint8 cameraType, quint8 code,
                      const QByteArray& payload);

// A status frame: 11-character serial number, status, temperature, quality.
QByteArray buildStatus(quint16 seed, quint8 seq, quint8 cameraType, const QByteArray& sn,
                       quint16 status, qint16 temperature, quint32 quality);

// The same frame with its trailing CRC-32 broken.
QByteArray breakCrc(QByteArray frame);

struct Frame
{
    quint8 sequence = 0;
    quint8 type = 0;
    quint8 code = 0;
    QByteArray codeField; // bytes 6..8
    QByteArray payload;
    bool headerCheckOk = false;
    QByteArray raw;
};

// Finds checked frames in a byte stream; bytes that are no frame are skipped
// and counted.
class FrameParser
{
public:
    explicit FrameParser(quint16 seed) : m_seed(seed) {}
    QList<Frame> feed(const QByteArray& bytes);
    int skippedBytes() const { return m_skipped; }

private:
    quint16 m_seed;
    QByteArray m_buffer;
    int m_skipped = 0;
};

// Little-endian writers.
void put16(QByteArray& b, quint16 v);
void put32(QByteArray& b, quint32 v);
void put64(QByteArray& b, quint64 v);
void putF(QByteArray& b, float v);
quint32 get32(const QByteArray& b, int at);
quint16 get16(const QByteArray& b, int at);

} // namespace sim
