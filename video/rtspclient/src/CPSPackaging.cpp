/*
 * Writes one video unit per call into the caller's buffer as a piece of MPEG-2 program stream.
 * Both public pack methods end in pack, which puts the headers first and then cuts the unit into
 * PES packets that share one pair of time stamps. The clock lives on between calls and moves by
 * each unit's step, so units must come in stream order. pack is not told the buffer's size, so the
 * caller has to get it from requiredSize.
 */
#include "streamclient/CPSPackaging.h"

#include <cstring>

namespace {

const uint8_t kSystemHeader[18] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0x1E, 0xFF,
                                   0xFE, 0xE1, 0x7F, 0xE0, 0xE0, 0xD8, 0xC0, 0xC0, 0x20};

const uint8_t kStreamMap[30] = {0x00, 0x00, 0x01, 0xBC, 0x00, 0x18, 0xE1, 0xFF, 0x00, 0x00,
                                0x00, 0x12, 0x1B, 0xE0, 0x00, 0x06, 0x0A, 0x04, 0x65, 0x6E,
                                0x67, 0x00, 0x90, 0xC0, 0x00, 0x00, 0x23, 0xB9, 0x0F, 0x3D};

// Spreads the 33-bit clock over bytes 4 to 8 between fixed marker bits. For 3600, byte 7 is 3600
// >> 5 = 0x70, and byte 8 holds the low five bits, 16, as 0x87.
void writePackHeader(uint8_t* p, uint64_t scr)
{
    p[0] = 0x00;
    p[1] = 0x00;
    p[2] = 0x01;
    p[3] = 0xBA;
    p[4] = static_cast<uint8_t>(0x44 | (((scr >> 30) & 0x07) << 3) | ((scr >> 28) & 0x03));
    p[5] = static_cast<uint8_t>((scr >> 20) & 0xFF);
    p[6] = static_cast<uint8_t>((((scr >> 15) & 0x1F) << 3) | 0x04 | ((scr >> 13) & 0x03));
    p[7] = static_cast<uint8_t>((scr >> 5) & 0xFF);
    p[8] = static_cast<uint8_t>(((scr & 0x1F) << 3) | 0x07);
    p[9] = 0x01;
    p[10] = 0x00;
    p[11] = 0x60;
    p[12] = 0x1B;
    p[13] = 0xF8;
}

// A 33-bit time stamp with its 4-bit prefix and marker bits.
void writeTimestamp(uint8_t* p, uint8_t prefix, uint64_t ts)
{
    p[0] = static_cast<uint8_t>((prefix << 4) | (((ts >> 30) & 0x07) << 1) | 1);
    p[1] = static_cast<uint8_t>((ts >> 22) & 0xFF);
    p[2] = static_cast<uint8_t>((((ts >> 15) & 0x7F) << 1) | 1);
    p[3] = static_cast<uint8_t>((ts >> 7) & 0xFF);
    p[4] = static_cast<uint8_t>(((ts & 0x7F) << 1) | 1);
}

} // namespace

CPSPackaging::CPSPackaging() = default;
CPSPackaging::~CPSPackaging() = default;

void CPSPackaging::reset()
{
    m_scr = m_dts = m_pts = 0;
    m_step = 0;
}

int CPSPackaging::requiredSize(int length)
{
    const int pieces = length <= 0 ? 0 : (length + kPesPiece - 1) / kPesPiece;
    // The first three numbers are the pack header and the two tables above, and 19 is the header
    // of each PES packet. A unit of 100000 bytes needs two packets, so 62 + 38 + 100000 = 100100.
    return 14 + 18 + 30 + 19 * pieces + (length > 0 ? length : 0);
}

int CPSPackaging::packKeyFrame(const uint8_t* data, int length, uint8_t* out, int* outLength,
                               int step)
{
    return pack(data, length, out, outLength, step, true);
}

int CPSPackaging::packFrame(const uint8_t* data, int length, uint8_t* out, int* outLength, int step)
{
    return pack(data, length, out, outLength, step, false);
}

int CPSPackaging::pack(const uint8_t* data, int length, uint8_t* out, int* outLength, int step,
                       bool key)
{
    // Refused before the clock moves, so a failed call does not shift later units. A length of 0
    // passes: it writes headers alone and still advances the clock.
    if (!data || !out || length < 0)
        return -1;
    m_step = step;
    // Taken before the step is added, so the pack clock runs one step behind the time stamps: with
    // step 3600 the first unit gets clock 0 and stamps of 3600.
    m_scr = m_pts;
    int pos = 0;
    writePackHeader(out, m_scr);
    pos += 14;
    if (key) {
        memcpy(out + pos, kSystemHeader, sizeof kSystemHeader);
        pos += sizeof kSystemHeader;
        memcpy(out + pos, kStreamMap, sizeof kStreamMap);
        pos += sizeof kStreamMap;
    }
    m_pts += static_cast<uint64_t>(static_cast<int64_t>(m_step));
    m_dts = m_pts;
    for (int done = 0; done < length;) {
        const int piece = length - done > kPesPiece ? kPesPiece : length - done;
        uint8_t* p = out + pos;
        p[0] = 0x00;
        p[1] = 0x00;
        p[2] = 0x01;
        p[3] = 0xE0;
        // Counts what follows the length field: 3 bytes of flags and header length, 10 of time
        // stamps, and the data. The largest value, 61440 + 13 = 61453, still fits the 16-bit
        // field, which limits how far kPesPiece can grow.
        const int pesLength = piece + 13;
        p[4] = static_cast<uint8_t>(pesLength >> 8);
        p[5] = static_cast<uint8_t>(pesLength & 0xFF);
        p[6] = 0x88;
        p[7] = 0xC0;
        p[8] = 0x0A;
        writeTimestamp(p + 9, 0x3, m_pts);
        writeTimestamp(p + 14, 0x1, m_dts);
        memcpy(p + 19, data + done, static_cast<size_t>(piece));
        pos += 19 + piece;
        done += piece;
    }
    if (outLength)
        *outLength = pos;
    return pos;
}
