/*
 * Plays an RTSP stream whose media arrives over UDP, and can repackage it for invited targets.
 * Open binds an RTP/RTCP port pair, signals over the RTSP connection and starts three threads: one
 * receives and demuxes RTP, one sends receiver reports, one keeps the session alive. Completed
 * units go to the data callback and through forward, which packs them, cuts them into RTP and
 * sends them to the targets under m_targetLock. Close joins the threads, sends TEARDOWN and then
 * releases everything; that order matters because the threads use the sockets and buffers without
 * a lock.
 */
#include "CRtspObj_udp.h"

#include "sessionsupport.h"

#include <chrono>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using streamclient::trace;

namespace {

const int kPayloadType = 96;
const int kClockRate = 90000;
const int kMaxDatagram = 1500;
// Stays within what the muxer can hold: 4194304 bytes at 1388 per packet need 3022 of its 3072
// slots.
const int kPsBufferSize = 4194304;
const int kBufferLadder[] = {4194304, 2097152, 1048576, 524288, 262144};

// The first size of the ladder the socket accepts; false when none.
bool setBuffer(int fd, int option)
{
    for (int size : kBufferLadder)
        if (setsockopt(fd, SOL_SOCKET, option, &size, sizeof size) == 0)
            return true;
    return false;
}

} // namespace

CRtspObj_udp::CRtspObj_udp() : m_rtsp("wuz20170821", 0, &m_stop) {}

// Also correct after Close: finished threads are no longer joinable, and release skips descriptors
// already set to -1. No TEARDOWN is sent on this path.
CRtspObj_udp::~CRtspObj_udp()
{
    stopThreads();
    release();
}

// Binds RTP to a port and RTCP to the one above it, moving on by two until both binds succeed. On
// success the members own the sockets; on failure none stays open.
bool CRtspObj_udp::createUdpSockets(const char* localIp)
{
    in_addr local{};
    if (inet_pton(AF_INET, localIp, &local) != 1)
        return false;
    // A UDP socket cannot be unbound, so every pair tried is a fresh one.
    for (int p = kFirstPort; p < kLastPort; p += 2) {
        const int rtp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int rtcp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // A failure here does not depend on the port, so the search ends instead of trying the
        // next pair.
        if (rtp < 0 || rtcp < 0 || !setBuffer(rtp, SO_RCVBUF) || !setBuffer(rtp, SO_SNDBUF)) {
            if (rtp >= 0)
                ::close(rtp);
            if (rtcp >= 0)
                ::close(rtcp);
            return false;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr = local;
        a.sin_port = htons(uint16_t(p));
        sockaddr_in b = a;
        b.sin_port = htons(uint16_t(p + 1));
        if (bind(rtp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && bind(rtcp, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0) {
            m_rtpSocket = rtp;
            m_rtcpSocket = rtcp;
            m_rtpPort = p;
            return true;
        }
        ::close(rtp);
        ::close(rtcp);
    }
    return false;
}

// Needs m_rtpPort, so the sockets must be bound first. It fills m_session, m_timeout and the
// server's RTCP address before the threads that read them exist.
bool CRtspObj_udp::signal()
{
    const std::string& url = m_rtsp.url().requestUrl;
    std::string reply;
    if (m_rtsp.request("OPTIONS", url, "", &reply) != 200)
        return false;
    if (m_rtsp.request("DESCRIBE", url, "Accept: application/sdp\r\n", &reply) != 200)
        return false;
    streamclient::SdpResult sdp;
    if (!streamclient::parseSdp(reply, url, true, &sdp))
        return false;
    char transport[96];
    snprintf(transport, sizeof transport, "Transport: RTP/AVP;unicast;client_port=%d-%d\r\n",
             m_rtpPort, m_rtpPort + 1);
    streamclient::SetupResult setup;
    if (m_rtsp.request("SETUP", sdp.setupUrl, transport, &reply) != 200
        || !streamclient::parseSetupReply(reply, &setup))
        return false;
    m_session = setup.session;
    // When the reply gives no usable timeout, 10 is taken, which makes keepaliveThread ask every 7
    // seconds.
    m_timeout = setup.timeout > 0 ? setup.timeout : 10;
    uint32_t server = 0;
    // Without a server port or a resolvable host the session still plays; rtcpThread then sends no
    // reports.
    if (setup.serverRtcpPort > 0 && streamclient::resolveIpv4(m_rtsp.url().host, &server)) {
        m_serverRtcp.sin_family = AF_INET;
        m_serverRtcp.sin_addr.s_addr = server;
        m_serverRtcp.sin_port = htons(uint16_t(setup.serverRtcpPort));
        m_hasServerRtcp = true;
    }
    return m_rtsp.request("PLAY", url, "Session: " + m_session + "\r\nRange: npt=0.000-\r\n",
                          &reply)
           == 200;
}

int CRtspObj_udp::Open(rtspcli_t* handle, Rtsp_inArg_t* args)
{
    if (!handle || !args || !args->url[0] || !args->localIp[0])
        return -1;
    m_stop = false;
    m_rawCallback = args->rawCallback;
    m_dataCallback = args->dataCallback;
    m_userData = args->userData;
    // Can return without release, because a failed search has closed its own sockets and nothing
    // else has been set up yet.
    if (!createUdpSockets(args->localIp))
        return -1;
    m_psBuffer.assign(kPsBufferSize, 0);
    bool ok = m_demuxer.open() && m_muxer.open();
    m_packager.reset();
    ok = ok && m_rtsp.setUrl(args->url, args->user, args->password) && m_rtsp.connectTo(1000, 16384)
         && signal();
    if (ok) {
        try {
            m_rtp = std::thread(&CRtspObj_udp::rtpThread, this);
            m_rtcp = std::thread(&CRtspObj_udp::rtcpThread, this);
            m_keepalive = std::thread(&CRtspObj_udp::keepaliveThread, this);
        } catch (const std::system_error&) {
            // One or two threads may already be running; they must be joined before release takes
            // away what they use.
            stopThreads();
            ok = false;
        }
    }
    if (!ok) {
        release();
        return -1;
    }
    return 0;
}

// Raises the flag for all three threads before joining any, so that they wind down together. The
// flag stays raised; Open and Close lower it.
void CRtspObj_udp::stopThreads()
{
    m_stop = true;
    for (std::thread* t : {&m_rtp, &m_rtcp, &m_keepalive})
        if (t->joinable())
            t->join();
}

// Call only once the threads have been joined. The target list is still locked, since Invite and
// Bye can be called from other threads.
void CRtspObj_udp::release()
{
    {
        std::lock_guard<std::mutex> guard(m_targetLock);
        for (Target& t : m_targets)
            ::close(t.fd);
        m_targets.clear();
    }
    for (int* fd : {&m_rtpSocket, &m_rtcpSocket})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    m_demuxer.close();
    m_muxer.close();
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(m_psBuffer);
    m_rtsp.closeConnection();
}

int CRtspObj_udp::Close()
{
    stopThreads();
    // The threads are gone: the connection is the closing thread's now.
    m_stop = false;
    std::string reply;
    const int result =
        m_rtsp.socket() >= 0
                && m_rtsp.request("TEARDOWN", m_rtsp.url().requestUrl, "Session: " + m_session + "\r\n",
                                  &reply, 2000)
                       == 200
            ? 0
            : -1;
    m_stop = true;
    release();
    return result;
}

// Returns the number of targets after adding this one. Null arguments, an id already listed, a bad
// address or port, or no socket give 0; a refused send buffer gives -1. The list owns the new
// socket until Bye or release closes it.
int CRtspObj_udp::Invite(char* id, char* ip, int port)
{
    if (!id || !ip)
        return 0;
    std::lock_guard<std::mutex> guard(m_targetLock);
    for (const Target& t : m_targets)
        if (t.id == id)
            return 0;
    Target t;
    t.id = id;
    t.address.sin_family = AF_INET;
    t.address.sin_port = htons(uint16_t(port));
    if (port < 1 || port > 65535 || inet_pton(AF_INET, ip, &t.address.sin_addr) != 1)
        return 0;
    t.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (t.fd < 0)
        return 0;
    if (!setBuffer(t.fd, SO_SNDBUF)) {
        ::close(t.fd);
        return -1;
    }
    m_targets.push_back(t);
    return int(m_targets.size());
}

// Returns how many targets remain: removing one of three gives 2. The result is 0 for an unknown
// id as well as after the last target goes.
int CRtspObj_udp::Bye(char* id)
{
    if (!id)
        return 0;
    std::lock_guard<std::mutex> guard(m_targetLock);
    for (auto it = m_targets.begin(); it != m_targets.end(); ++it)
        if (it->id == id) {
            ::close(it->fd);
            m_targets.erase(it);
            return int(m_targets.size());
        }
    return 0;
}

// Sleeps in 10 ms steps so that a stop cuts the wait short; returns true when stopping.
bool CRtspObj_udp::waitStop(int ms)
{
    for (int waited = 0; waited < ms && !m_stop; waited += 10)
        usleep(10000);
    return m_stop;
}

void CRtspObj_udp::forward(const uint8_t* unit, int length, bool key, int delta)
{
    // The pack calls are not told the buffer's size, so room has to be checked before them. A unit
    // that would not fit is dropped whole.
    if (CPSPackaging::requiredSize(length) > int(m_psBuffer.size()))
        return;
    int psLength = 0;
    if (key)
        m_packager.packKeyFrame(unit, length, m_psBuffer.data(), &psLength, delta);
    else
        m_packager.packFrame(unit, length, m_psBuffer.data(), &psLength, delta);
    if (psLength <= 0)
        return;
    // Held through the sends, so Bye cannot close a descriptor that is in use here. The unit is
    // cut once, and each target gets the same packets with the same sequence numbers.
    std::lock_guard<std::mutex> guard(m_targetLock);
    if (m_targets.empty())
        return;
    const int count = m_muxer.packetise(m_psBuffer.data(), psLength, m_timestamp, m_ssrc);
    for (int i = 0; i < count; ++i)
        for (const Target& t : m_targets)
            sendto(t.fd, m_muxer.slot(i).data, size_t(m_muxer.slot(i).length), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&t.address), sizeof t.address);
}

void CRtspObj_udp::rtpThread()
{
    streamclient::SessionThreadMark mark(this);
    uint8_t datagram[kMaxDatagram];
    while (!m_stop) {
        pollfd p{m_rtpSocket, POLLIN, 0};
        // The 10 ms limit lets the thread notice a stop while no packets arrive.
        if (poll(&p, 1, 10) <= 0)
            continue;
        const ssize_t r = recv(m_rtpSocket, datagram, sizeof datagram, MSG_TRUNC);
        if (r < 12 || r > kMaxDatagram)
            continue; // nothing, an error, or a datagram that did not fit
        const int length = int(r);
        // The raw callback does not replace the rest here: the packet is still counted, demuxed
        // and forwarded.
        if (m_rawCallback)
            m_rawCallback(reinterpret_cast<char*>(datagram), length, m_userData);
        // Kept as raw header bytes in network order, which is how packetise copies them. The
        // minimum of 12 bytes above makes these reads valid.
        std::memcpy(m_ssrc, datagram + 8, 4);
        std::memcpy(m_timestamp, datagram + 4, 4);
        m_stats.onPacket(datagram, length);
        uint8_t* unit = nullptr;
        int unitLength = 0, isKey = 0, delta = 0;
        if (!m_demuxer.parse(datagram, length, &unit, &unitLength, &isKey, &delta, kPayloadType,
                             kClockRate))
            continue;
        if (m_dataCallback)
            m_dataCallback(reinterpret_cast<const char*>(unit), unitLength, m_userData,
                           float(delta / double(kClockRate)));
        forward(unit, unitLength, isKey != 0, delta);
    }
}

void CRtspObj_udp::rtcpThread()
{
    using clock = std::chrono::steady_clock;
    clock::time_point last;
    bool first = true;
    while (!m_stop) {
        const clock::time_point now = clock::now();
        // The first report goes out at once, later ones when more than 15 seconds have passed. The
        // short sleep below, not this interval, decides how soon a stop is seen.
        if (first || now - last > std::chrono::seconds(15)) {
            first = false;
            last = now;
            if (m_hasServerRtcp) {
                uint8_t report[60];
                // Null is passed for both sender fields because this thread reads no sender
                // reports.
                m_stats.buildReport(report, nullptr, nullptr);
                sendto(m_rtcpSocket, report, sizeof report, MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&m_serverRtcp), sizeof m_serverRtcp);
            }
        }
        usleep(20000);
    }
}

void CRtspObj_udp::keepaliveThread()
{
    if (waitStop(2000))
        return;
    // Asks three seconds before the session would time out, but no faster than once a second: 60
    // gives 57, and 4 or less gives 1.
    const int interval = m_timeout - 3 > 1 ? m_timeout - 3 : 1;
    std::string reply;
    // While this loop runs, it is the only user of the RTSP connection, which is why Close joins
    // it before sending TEARDOWN. A failed request does not end the loop.
    while (!m_stop) {
        // The reply is read, so that none is left queued for TEARDOWN.
        m_rtsp.request("GET_PARAMETER", m_rtsp.url().requestUrl, "Session: " + m_session + "\r\n",
                       &reply, 2000);
        if (waitStop(interval * 1000))
            break;
    }
}
