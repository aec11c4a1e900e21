/*
 * Takes an FLV stream off a socket in a fixed order: readResponseHeader, readFlvHeader, then
 * readTag again and again, each starting at the byte where the last one stopped. Reads go through
 * readExact, which limits the silence it accepts and watches the stop flag. readTag either stores
 * parameter sets or passes the payload to queueVideo, which builds the Annex B bytes and calls the
 * sink on the same thread. The buffers are reused, so the sink must copy what it wants to keep.
 */
#include "FlvReader.h"

#include "CRoradIrazid_Base.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>

using reelview::say;

namespace {

const int kFlvVideo = 9;
const int kFlvAudio = 8;
const int kFlvScript = 18;
const size_t kMaxResponseHeader = 8192;
const uint32_t kMaxMetadata = 2033;

// Reads n bytes, at most 4, as a big-endian number: 00 01 2C gives 300.
uint32_t be(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

FlvReader::FlvReader(int socket, const std::atomic<bool>& stop, VideoSink sink)
    : m_socket(socket), m_stop(stop), m_sink(std::move(sink))
{
}

// Gives up after `tries` quiet polls of 10 ms in a row, so the default 300 allows about three
// seconds of silence. Bytes taken before a failure are lost, so a caller cannot retry and has to
// end the stream. With n of 0 it succeeds without touching the socket, unless tries play no part:
// the loop is simply not entered.
bool FlvReader::readExact(void* buffer, size_t n, int tries)
{
    auto* p = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    for (int t = 0; got < n && t < tries && !m_stop; ++t) {
        pollfd pf{m_socket, POLLIN, 0};
        if (poll(&pf, 1, 10) <= 0)
            continue;
        const ssize_t r = recv(m_socket, p + got, n - got, 0);
        if (r == 0)
            return false;
        if (r < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        got += size_t(r);
        t = -1; // data came: the count of quiet tries starts again
    }
    return got == n;
}

bool FlvReader::skip(size_t n)
{
    uint8_t scratch[4096];
    while (n > 0) {
        const size_t piece = n < sizeof scratch ? n : sizeof scratch;
        if (!readExact(scratch, piece))
            return false;
        n -= piece;
    }
    return true;
}

bool FlvReader::readResponseHeader()
{
    // One byte at a time, so that no FLV byte is taken with the header.
    std::string header;
    // The size test comes first because size() - 4 would wrap around on a shorter text.
    while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) {
        char c;
        if (header.size() >= kMaxResponseHeader || !readExact(&c, 1, 500))
            return false;
        header += c;
    }
    if (header.find("HTTP/1.1 200 OK\r\n") == std::string::npos
        || header.find("Content-Length") != std::string::npos) {
        say("httpflv: refused response\r\n");
        return false;
    }
    // A chunked body would interleave chunk sizes with the FLV bytes.
    std::string lower;
    // HTTP header names may come in any case, so the search runs on a lowered copy.
    for (char c : header)
        lower += char(tolower(static_cast<unsigned char>(c)));
    if (lower.find("transfer-encoding:") != std::string::npos) {
        say("httpflv: transfer encoding not supported\r\n");
        return false;
    }
    return true;
}

bool FlvReader::readFlvHeader()
{
    uint8_t head[9];
    // Bit 0 of the flags byte says that the stream carries video.
    if (!readExact(head, 9) || memcmp(head, "FLV\x01", 4) != 0 || !(head[4] & 1))
        return false;
    const uint32_t length = be(head + 5, 4);
    // The length counts the 9 bytes already read, so 9 skips nothing and a smaller value would
    // wrap around in the subtraction.
    if (length < 9 || length > 1024 || !skip(length - 9))
        return false;
    uint8_t previous[4];
    if (!readExact(previous, 4))
        return false;
    // The first tag must be the metadata.
    uint8_t tag[11];
    if (!readExact(tag, 11, 500) || tag[0] != kFlvScript)
        return false;
    const uint32_t size = be(tag + 1, 3);
    if (size > kMaxMetadata || !skip(size) || !readExact(previous, 4))
        return false;
    // The trailing size covers the 11-byte tag header and the body: a body of 300 bytes needs 311
    // here.
    return be(previous, 4) == size + 11;
}

void FlvReader::queueVideo(const uint8_t* payload, size_t length, bool key)
{
    // AVCC lengths become start codes; a length running past the payload ends it.
    m_annexB.clear();
    // Sent once per sequence header. When the next packet is no key frame the flag stays set, so
    // the sets still come right before the first picture that can use them.
    if (key && m_parameterSetsDue) {
        m_annexB.insert(m_annexB.end(), m_sps.begin(), m_sps.end());
        m_annexB.insert(m_annexB.end(), m_pps.begin(), m_pps.end());
        m_parameterSetsDue = false;
    }
    size_t pos = 0;
    static const uint8_t startCode[4] = {0, 0, 0, 1};
    while (pos + 4 <= length) {
        const uint32_t n = be(payload + pos, 4);
        // The loop condition keeps the subtraction from wrapping. As an example, 00 00 00 02 65 88
        // leaves as 00 00 00 01 65 88.
        if (n > length - pos - 4)
            break;
        m_annexB.insert(m_annexB.end(), startCode, startCode + 4);
        m_annexB.insert(m_annexB.end(), payload + pos + 4, payload + pos + 4 + n);
        pos += 4 + n;
    }
    if (!m_annexB.empty())
        m_sink(m_annexB.data(), m_annexB.size());
}

bool FlvReader::readTag()
{
    uint8_t head[13]; // tag header, first body byte, packet type
    if (!readExact(head, 11))
        return false;
    const int type = head[0] & 0x1f;
    const uint32_t size = be(head + 1, 3);
    if (!readExact(head + 11, 1))
        return false;
    const uint8_t first = head[11];
    const bool avc = type == kFlvVideo && (first & 0x0f) == 7;
    const bool aac = type == kFlvAudio && (first >> 4) == 10;
    // Any other tag ends the stream, a later script tag included.
    if (!avc && !aac)
        return false;
    // An H.264 body starts with five bytes: frame type and codec, packet type and a 3-byte
    // composition time. This check keeps size - 5 and size - 2 below from wrapping.
    if (size < (avc ? 5u : 2u) || !readExact(head + 12, 1))
        return false;
    const int packetType = head[12];
    uint8_t trailer[4];
    if (avc && (packetType == 0 || packetType == 1)) {
        uint8_t composition[3];
        const size_t length = size - 5;
        // The buffer does not shrink and may hold older bytes at its end, so length, not
        // m_tag.size(), bounds the data.
        if (m_tag.size() < length)
            m_tag.assign(length, 0);
        if (!readExact(composition, 3) || !readExact(m_tag.data(), length) || !readExact(trailer, 4))
            return false;
        if (be(trailer, 4) != size + 11)
            return true; // a damaged tag is dropped; the next one is read
        if (packetType == 1) {
            // The upper four bits give the frame type, 1 being a key frame: 0x17 is key, 0x27 is
            // not.
            queueVideo(m_tag.data(), length, (first >> 4) == 1);
            return true;
        }
        // AVCDecoderConfigurationRecord: keep the last SPS and PPS.
        const uint8_t* c = m_tag.data();
        // SPS entries start at byte 6, each with a 2-byte length. One SPS of 25 bytes moves pos
        // from 6 to 33, where the PPS count stands.
        size_t pos = 6;
        auto takeSets = [&](int count, std::vector<uint8_t>& out) {
            for (int i = 0; i < count; ++i) {
                if (pos + 2 > length)
                    return false;
                const size_t n = be(c + pos, 2);
                if (pos + 2 + n > length)
                    return false;
                out.assign({0, 0, 0, 1});
                out.insert(out.end(), c + pos + 2, c + pos + 2 + n);
                pos += 2 + n;
            }
            return true;
        };
        // The length tests guard the two count bytes, c[5] and the PPS count. The sets become due
        // only when both kinds are there.
        if (length > 6 && takeSets(c[5] & 0x1f, m_sps) && pos < length) {
            const int ppsCount = c[pos++];
            if (takeSets(ppsCount, m_pps) && !m_sps.empty() && !m_pps.empty())
                m_parameterSetsDue = true;
        }
        return true;
    }
    // Audio, and other packet types: read past.
    return skip(size - 2) && readExact(trailer, 4);
}
