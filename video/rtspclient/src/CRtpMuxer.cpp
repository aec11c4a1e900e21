/*
 * Splits a buffer into RTP packets held in m_slots, where callers read them through slot() until
 * the next packetise overwrites them from slot 0. The sequence number runs on across calls and
 * restarts at 0 in open.
 */
#include "CRtpMuxer.h"

#include <cstring>

bool CRtpMuxer::open()
{
    m_slots.assign(kSlots, Slot{});
    m_sequence = 0;
    return true;
}

void CRtpMuxer::close() { std::vector<Slot>().swap(m_slots); }

int CRtpMuxer::packetise(const uint8_t* data, int length, const uint8_t timestamp[4],
                         const uint8_t ssrc[4])
{
    if (m_slots.empty() || length <= 0)
        return m_slots.empty() ? -1 : 0;
    // Rounds up: 3000 bytes give 3 packets, the last with 224 bytes of payload and a length of
    // 236.
    const int count = (length + kPayloadSize - 1) / kPayloadSize;
    if (count > kSlots)
        return -1;
    for (int i = 0; i < count; ++i) {
        Slot& s = m_slots[size_t(i)];
        const int piece = i + 1 < count ? kPayloadSize : length - i * kPayloadSize;
        s.data[0] = 0x80;
        s.data[1] = i + 1 == count ? 0xE0 : 0x60;
        s.data[2] = uint8_t(m_sequence >> 8);
        s.data[3] = uint8_t(m_sequence);
        ++m_sequence;
        memcpy(s.data + 4, timestamp, 4);
        memcpy(s.data + 8, ssrc, 4);
        memcpy(s.data + 12, data + i * kPayloadSize, size_t(piece));
        s.length = piece + 12;
    }
    return count;
}
