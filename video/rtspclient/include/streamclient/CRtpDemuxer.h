// CRtpDemuxer: turns RTP packets carrying H.264 (RFC 6184: single NAL units,
// STAP-A, FU-A, FU-B) back into access units in Annex-B form.
#pragma once

#include "streamclient/StreamclientExport.h"

#include <stdint.h>
#include <vector>

class STREAMCLIENT_API CRtpDemuxer {
public:
    static constexpr int kFrameBufferSize = 3145728;  // largest unit handed out
    static constexpr int kMaxPacketsPerUnit = 2097;   // packets assembled into one unit
    static constexpr int kMaxPacketSize = 65536;      // larger packets are dropped

    CRtpDemuxer();
    ~CRtpDemuxer();
    CRtpDemuxer(const CRtpDemuxer&) = delete;
    CRtpDemuxer& operator=(const CRtpDemuxer&) = delete;

    // Allocates the frame buffer; false when that fails.
    bool open();

    // Takes one RTP packet. When it opens a new frame (a new timestamp),
    // returns true with the previous frame: `unit` points into the frame
    // buffer (valid until the next call), `isKey` is 1 for a unit holding
    // SPS, PPS or an IDR slice, `timeDelta` is the timestamp step in clock
    // ticks (0 when it went backwards). Packets of another payload type, and
    // packets whose header does not fit their length, are dropped.
    bool parse(const uint8_t* packet, int length, uint8_t** unit, int* unitLength, int* isKey,
               int* timeDelta, int payloadType, int clockRate);

    void close();

private:
    struct Packet {
        std::vector<uint8_t> bytes;
        int payloadOffset = 0;
        int payloadLength = 0;
    };

    void store(const uint8_t* packet, int length, int payloadOffset, int payloadLength);
    int assemble();  // bytes written, -1 when the unit does not fit
    static int keyTest(const uint8_t* unit, int length);

    std::vector<uint8_t> m_frame;
    std::vector<Packet> m_packets; // records reused between frames
    int m_packetCount = 0;
    uint32_t m_lastTimestamp = 1;
    bool m_seenPacket = false;
};
