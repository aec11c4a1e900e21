/*
 * Plays an RTSP stream whose media arrives on the RTSP connection itself. Open connects, runs
 * signal for DESCRIBE, SETUP and PLAY, then starts taskthread, which from then on reads the
 * connection one message at a time. RTCP on channel 1 may be answered; RTP on channel 0 is
 * counted, then goes to the raw callback, or else to the invited targets and through the demuxer
 * to the data callback. m_stop is shared with the signalling and target objects, and Close joins
 * the thread before it takes those apart.
 */
#include "CRtspObj_tcp.h"

#include "sessionsupport.h"

#include <cstring>

#include <sys/socket.h>

using streamclient::trace;

namespace {
const int kPayloadType = 96;
const int kClockRate = 90000;
const int kSocketBuffer = 262144;
} // namespace

// Both members keep company with the address of m_stop, which the class declares ahead of them, so
// the flag is constructed before them and destroyed after them.
CRtspObj_tcp::CRtspObj_tcp() : m_rtsp("rtspcli_tcp", 1, &m_stop), m_targets(&m_stop) {}

CRtspObj_tcp::~CRtspObj_tcp()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
}

// DESCRIBE, SETUP and PLAY on the connection; prints the failing step.
bool CRtspObj_tcp::signal()
{
    const std::string& url = m_rtsp.url().requestUrl;
    std::string reply;
    if (m_rtsp.request("DESCRIBE", url, "Accept: application/sdp\r\n", &reply) != 200) {
        trace("send_describe err!\r\n");
        return false;
    }
    streamclient::SdpResult sdp;
    if (!streamclient::parseSdp(reply, url, false, &sdp)) {
        trace("ccc\n");
        trace("send_setup err!\r\n");
        return false;
    }
    streamclient::SetupResult setup;
    if (m_rtsp.request("SETUP", sdp.setupUrl,
                       "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n", &reply)
            != 200
        || !streamclient::parseSetupReply(reply, &setup)) {
        trace("send_setup err!\r\n");
        return false;
    }
    if (m_rtsp.request("PLAY", url, "Session: " + setup.session + "\r\nRange: npt=0.000-\r\n",
                       &reply)
        != 200) {
        trace("send_play err!\r\n");
        return false;
    }
    trace("111111111\r\n");
    return true;
}

int CRtspObj_tcp::Open(rtspcli_t* /*handle*/, Rtsp_inArg_t* args)
{
    // Cleared before the connection is used, because m_rtsp was given this flag and an earlier
    // Close leaves it raised.
    m_stop = false;
    if (!args || !args->url[0]) {
        trace("arg.url err!\r\n");
        return -1;
    }
    m_userData = args->userData;
    bool ok = true;
    // The first step that fails skips the rest, and the single cleanup block below serves them
    // all.
    if (!m_rtsp.setUrl(args->url, args->user, args->password)) {
        trace("parse_ip_port err!\r\n");
        ok = false;
    } else if (!m_rtsp.connectTo(3000, kSocketBuffer)) {
        trace("create_tcpconn err!\r\n");
        ok = false;
    } else if (!signal()) {
        ok = false;
    } else if (!m_rtpDemuxer.open()) {
        trace("m_rtpDemuxer->open err!\r\n");
        ok = false;
    }
    if (ok) {
        // The callbacks are in place before the thread that reads them starts. A failure to start
        // it falls into the same cleanup.
        m_rawCallback = args->rawCallback;
        m_eventCallback = args->eventCallback;
        m_dataCallback = args->dataCallback;
        try {
            m_thread = std::thread(&CRtspObj_tcp::taskthread, this);
        } catch (const std::system_error&) {
            trace("pthread_create taskthread err!\r\n");
            ok = false;
        }
    }
    if (!ok) {
        m_rtpDemuxer.close();
        m_rtsp.closeConnection();
        trace("22222222222222222err!\r\n");
        return -1;
    }
    return 0;
}

int CRtspObj_tcp::Close()
{
    m_stop = true;
    // Joined rather than polled: an event callback still running on the
    // thread must end before the session goes away.
    if (m_thread.joinable())
        m_thread.join();
    m_rtsp.closeConnection();
    m_targets.clear();
    m_rtpDemuxer.close();
    return 0;
}

int CRtspObj_tcp::Invite(char* id, char* ip, int port) { return m_targets.invite(id, ip, port); }

int CRtspObj_tcp::Bye(char* id) { return m_targets.bye(id); }

// Reads the rest of an interleaved head after the caller has taken the '$', then the packet. The
// 16-bit length is big endian, 05 8C being 1420, and at most 65535, so it fits the caller's
// 65536-byte buffer.
bool CRtspObj_tcp::readInterleaved(std::vector<uint8_t>& packet, int* channel, int* length)
{
    uint8_t head[3];
    if (m_rtsp.recvN(head, 3) != 3)
        return false;
    *channel = head[0];
    *length = (head[1] << 8) | head[2];
    return m_rtsp.recvN(packet.data(), *length) == *length;
}

bool CRtspObj_tcp::answerSenderReport(const uint8_t* packet, int length)
{
    // Bytes 10 to 13, the middle of the NTP timestamp, are passed on below, hence the minimum of
    // 14. A packet that needs no answer returns true, since false ends the session.
    if (length < 14 || packet[1] != 200)
        return true; // only sender reports are answered
    // The interleaved head for the reply: channel 1 and a length of 60, the size of the report
    // that follows it.
    uint8_t frame[4 + 60] = {'$', 1, 0, 60};
    m_stats.buildReport(frame + 4, packet + 4, packet + 10);
    return m_rtsp.sendAll(frame, sizeof frame);
}

void CRtspObj_tcp::taskthread()
{
    streamclient::SessionThreadMark mark(this);
    std::vector<uint8_t> packet(65536);
    bool failed = false;
    while (!m_stop) {
        uint8_t first = 0;
        if (m_rtsp.recvN(&first, 1) != 1) {
            failed = true;
            break;
        }
        // An RTSP reply starts with "RTSP/", so one byte is enough to tell it from a '$' head. Any
        // other first byte ends the session, as the position in the stream is then unknown.
        if (first == 'R') {
            // An RTSP message among the media: read to its end and dropped.
            if (m_rtsp.readMessage(&m_rtsprecvBuffer, 1500) < 0) {
                failed = true;
                break;
            }
            continue;
        }
        int channel = 0, length = 0;
        if (first != '$' || !readInterleaved(packet, &channel, &length)) {
            failed = true;
            break;
        }
        if (channel == 1) {
            if (!answerSenderReport(packet.data(), length)) {
                failed = true;
                break;
            }
            continue;
        }
        // The packet has already been read whole, so skipping an unknown channel leaves the stream
        // at the next head.
        if (channel != 0)
            continue;
        // Counted before the raw callback branch, so that receiver reports cover packets in raw
        // mode too.
        m_stats.onPacket(packet.data(), length);
        if (m_rawCallback) {
            m_rawCallback(reinterpret_cast<char*>(packet.data()), length, m_userData);
            continue;
        }
        if (m_targets.push(packet.data(), length) == streamclient::PushTargets::TargetDropped) {
            failed = true;
            break;
        }
        uint8_t* unit = nullptr;
        int unitLength = 0, isKey = 0, delta = 0;
        if (m_rtpDemuxer.parse(packet.data(), length, &unit, &unitLength, &isKey, &delta,
                               kPayloadType, kClockRate)
            && m_dataCallback)
            m_dataCallback(reinterpret_cast<const char*>(unit), unitLength, m_userData,
                           float(delta / double(kClockRate)));
    }
    // A read may also fail because Close is under way; checking m_stop keeps that from being
    // reported as a lost stream.
    if (!failed || m_stop) {
        trace("-------------exit\r\n");
        return;
    }
    if (m_eventCallback)
        m_eventCallback(RTSP_EVENT_STREAM_ENDED, m_userData);
    trace("fail-------------exit\r\n");
}
