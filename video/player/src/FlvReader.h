// FlvReader: reads a live FLV stream served over HTTP from a connected
// socket: the response header, the FLV header with its metadata tag, then one
// tag at a time. H.264 packets leave as Annex B byte streams (start codes,
// the last sequence header's SPS and PPS before the next key frame); audio and
// other packets are read past. Every length is checked against the bytes it
// claims, so any input ends in a packet, a skipped tag or the stream's end.
#pragma once

#include <atomic>
#include <functional>
#include <stddef.h>
#include <stdint.h>
#include <vector>

class FlvReader {
public:
    using VideoSink = std::function<void(const uint8_t* annexB, size_t length)>;

    // Reads from socket (non-blocking or not) until stop is set.
    FlvReader(int socket, const std::atomic<bool>& stop, VideoSink sink);

    // The header of a "200 OK" answer without length or transfer encoding.
    bool readResponseHeader();
    // The FLV header and the metadata tag that must come first.
    bool readFlvHeader();
    // One tag; false ends the stream.
    bool readTag();

private:
    bool readExact(void* buffer, size_t n, int tries = 300);
    bool skip(size_t n);
    void queueVideo(const uint8_t* payload, size_t length, bool key);

    int m_socket;
    const std::atomic<bool>& m_stop;
    VideoSink m_sink;
    std::vector<uint8_t> m_tag;   // reused tag payload, grows only
    std::vector<uint8_t> m_sps;   // 00 00 00 01 + SPS of the last sequence header
    std::vector<uint8_t> m_pps;   // 00 00 00 01 + PPS
    bool m_parameterSetsDue = false; // put before the next key frame
    std::vector<uint8_t> m_annexB;
};
