// RTP depacketiser of the stream client (CRtpDemuxer: single NAL units,
// STAP-A, FU-A, FU-B into Annex-B access units) and the reception
// statistics, fed packet by packet. Input: records of a length (u16, big
// endian) and that many packet bytes.
#include "streamclient/CRtpDemuxer.h"
#include "rtspsignal.h"

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::ByteReader in(data, size);
    // One demuxer for the process, opened anew for every input (as a session
    // reopens it): its 3 MiB frame buffer is allocated once.
    static CRtpDemuxer demuxer;
    if (!demuxer.open())
        return 0;
    streamclient::RtpReceptionStats stats;
    while (!in.empty()) {
        std::string packet = in.bytes(in.u16());
        auto* bytes = reinterpret_cast<uint8_t*>(packet.data());
        if (packet.size() >= 12)
            stats.onPacket(bytes, int(packet.size()));
        uint8_t* unit = nullptr;
        int unitLength = 0, isKey = 0, delta = 0;
        if (demuxer.parse(bytes, int(packet.size()), &unit, &unitLength, &isKey, &delta, 96, 90000)) {
            if (unitLength < 0 || unitLength > CRtpDemuxer::kFrameBufferSize)
                __builtin_trap();
            volatile uint8_t sink = 0;
            for (int i = 0; i < unitLength; ++i)
                sink ^= unit[i];
        }
    }
    uint8_t report[60];
    const uint8_t lastSr[4] = {1, 2, 3, 4};
    stats.buildReport(report, nullptr, lastSr);
    return 0;
}
