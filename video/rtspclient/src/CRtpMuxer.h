// CRtpMuxer: cuts a byte run (an MPEG-PS frame) into RTP packets of at most
// 1400 bytes, payload type 96, marker on the last one.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <vector>

class CRtpMuxer {
public:
    static constexpr int kSlots = 3072;
    static constexpr int kPacketSize = 1400;
    static constexpr int kPayloadSize = kPacketSize - 12;

    struct Slot {
        uint8_t data[kPacketSize];
        int length;
    };

    bool open();
    void close();

    // Packetises `length` bytes; the timestamp and SSRC bytes are copied as
    // given (network order). Returns the packet count, -1 when the data needs
    // more than kSlots packets or the muxer is not open.
    int packetise(const uint8_t* data, int length, const uint8_t timestamp[4],
                  const uint8_t ssrc[4]);
    const Slot& slot(int i) const { return m_slots[size_t(i)]; }

private:
    std::vector<Slot> m_slots;
    uint16_t m_sequence = 0;
};
