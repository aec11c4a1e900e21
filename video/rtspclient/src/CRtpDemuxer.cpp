/*
 * Turns RTP packets carrying H.264 into units in which start codes precede the NAL units. parse
 * checks the RTP header and keeps packets through store; when the timestamp changes, assemble
 * writes the kept packets into m_frame, keyTest inspects the result, and the new packet opens the
 * next unit. A unit is therefore delivered one packet late, and the marker bit plays no part.
 * Packets are taken in arrival order. open must come first, because parse refuses input while
 * m_frame is empty.
 */
#include "streamclient/CRtpDemuxer.h"

#include <cstring>
#include <new>

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Writes into the frame buffer without ever passing its end.
struct FrameWriter {
    uint8_t* data;
    int capacity;
    int length = 0;
    bool overflow = false;

    void put(const uint8_t* bytes, int count)
    {
        if (count <= 0 || overflow)
            return;
        // Comparing with the room left avoids a sum that could overflow. Once set, the flag makes
        // later puts do nothing, so a short piece cannot land after a gap.
        if (count > capacity - length) {
            overflow = true;
            return;
        }
        memcpy(data + length, bytes, static_cast<size_t>(count));
        length += count;
    }
    void putByte(uint8_t b) { put(&b, 1); }
};

} // namespace

CRtpDemuxer::CRtpDemuxer() = default;
CRtpDemuxer::~CRtpDemuxer() = default;

bool CRtpDemuxer::open()
{
    try {
        m_frame.assign(kFrameBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_packetCount = 0;
    // Makes the next packet set the timestamp, so the value given to m_lastTimestamp below is not
    // compared with anything.
    m_seenPacket = false;
    m_lastTimestamp = 1;
    return true;
}

void CRtpDemuxer::close() {}

void CRtpDemuxer::store(const uint8_t* packet, int length, int payloadOffset, int payloadLength)
{
    // Packets beyond what one unit assembles are not kept, so a stream that
    // never changes its timestamp cannot grow memory without end.
    if (m_packetCount >= kMaxPacketsPerUnit)
        return;
    // Records outlive their unit and are refilled from index 0, so the list grows only when a unit
    // has more packets than any before it.
    if (m_packetCount == static_cast<int>(m_packets.size()))
        m_packets.emplace_back();
    Packet& record = m_packets[m_packetCount++];
    record.bytes.assign(packet, packet + length);
    record.payloadOffset = payloadOffset;
    record.payloadLength = payloadLength;
}

int CRtpDemuxer::assemble()
{
    FrameWriter out{m_frame.data(), static_cast<int>(m_frame.size())};
    for (int i = 0; i < m_packetCount; ++i) {
        const Packet& record = m_packets[i];
        const uint8_t* payload = record.bytes.data() + record.payloadOffset;
        const int size = record.payloadLength;
        if (size < 1)
            continue;
        const int type = payload[0] & 0x1F;
        if (type >= 1 && type <= 23) {
            out.put(kStartCode, 4);
            out.put(payload, size);
        } else if (type == 24) { // STAP-A: 16-bit size, then the unit, repeated
            int pos = 1;
            while (pos + 2 <= size) {
                const int unitSize = (payload[pos] << 8) | payload[pos + 1];
                pos += 2;
                if (unitSize > size - pos)
                    break; // a size that runs past the packet ends the walk
                if (unitSize > 0) {
                    out.put(kStartCode, 4);
                    out.put(payload + pos, unitSize);
                }
                pos += unitSize;
            }
        } else if (type == 28 || type == 29) { // FU-A, FU-B
            // FU-A has an indicator and a header byte; FU-B adds a two-byte order number. The
            // check below also guarantees that payload[1] exists.
            const int skip = type == 28 ? 2 : 4;
            if (size < skip)
                continue;
            if (payload[1] & 0x80) {
                out.put(kStartCode, 4);
                // The NAL header is rebuilt from the indicator's top three bits and the type in
                // the FU header: 0x7C and 0x85 give 0x65. Later fragments only append their data.
                out.putByte(static_cast<uint8_t>((payload[0] & 0xE0) | (payload[1] & 0x1F)));
            }
            out.put(payload + skip, size - skip);
        }
    }
    return out.overflow ? -1 : out.length;
}

// Returns 1 if an SPS (7), PPS (8) or IDR slice (5) comes before any slice of type 1 to 4. Other
// types, such as SEI (6), are passed over and the search goes on.
int CRtpDemuxer::keyTest(const uint8_t* unit, int length)
{
    for (int i = 0; i < length - 5; ++i) {
        if (unit[i] != 0 || unit[i + 1] != 0 || unit[i + 2] != 0 || unit[i + 3] != 1)
            continue;
        const int type = unit[i + 4] & 0x1F;
        if (type == 7 || type == 8 || type == 5)
            return 1;
        if (type >= 1 && type <= 4)
            return 0;
        i += 3;
    }
    return 0;
}

bool CRtpDemuxer::parse(const uint8_t* packet, int length, uint8_t** unit, int* unitLength,
                        int* isKey, int* timeDelta, int payloadType, int /*clockRate*/)
{
    if (m_frame.empty() || !packet || !unit || !unitLength || !isKey || !timeDelta)
        return false;
    *unit = m_frame.data();
    if (length < 12 || length > kMaxPacketSize)
        return false;

    const bool padding = packet[0] & 0x20;
    const bool extension = packet[0] & 0x10;
    const int csrcCount = packet[0] & 0x0F;
    if ((packet[1] & 0x7F) != payloadType)
        return false;
    const uint32_t timestamp = be32(packet + 4);
    int offset = 12 + 4 * csrcCount;
    if (extension) {
        if (offset + 4 > length)
            return false;
        // The extension length counts 32-bit words after its own four bytes: with two CSRCs and
        // three words, offset goes from 20 to 36.
        offset += 4 + 4 * ((packet[offset + 2] << 8) | packet[offset + 3]);
    }
    const int paddingLength = padding ? packet[length - 1] : 0;
    const int payloadLength = length - offset - paddingLength;
    if (offset > length || payloadLength < 0)
        return false;

    if (!m_seenPacket) {
        m_seenPacket = true;
        m_lastTimestamp = timestamp;
        if (payloadLength >= 1)
            store(packet, length, offset, payloadLength);
        return false;
    }
    if (timestamp == m_lastTimestamp) {
        if (payloadLength >= 1)
            store(packet, length, offset, payloadLength);
        return false;
    }

    // Unsigned subtraction survives the wrap: from 0xFFFFFF00 to 0x00000E10 is 3856. A step
    // backwards is reported as 0.
    const int32_t step = static_cast<int32_t>(timestamp - m_lastTimestamp);
    *timeDelta = step < 0 ? 0 : step;
    m_lastTimestamp = timestamp;
    const int written = assemble();
    // The kept packets must be assembled before this reset, because the store below overwrites
    // record 0.
    m_packetCount = 0;
    store(packet, length, offset, payloadLength);
    if (written < 0)
        return false; // larger than the frame buffer: refused whole
    *unitLength = written;
    *isKey = keyTest(m_frame.data(), written);
    return true;
}
