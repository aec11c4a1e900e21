/*
 * Receives RTP datagrams on a local UDP address and hands them on from a thread of its own. Open
 * parses the URL, binds the socket, prepares the demuxer and starts run, which passes each
 * datagram either to the raw callback or through the demuxer to the data callback. Close raises
 * m_stop and joins the thread before it closes the socket and demuxer that run uses. Callbacks are
 * made on the receiving thread.
 */
#include "CRtpObj_udp.h"

#include "sessionsupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using streamclient::trace;

namespace {
const int kPayloadType = 96;
const int kClockRate = 90000;
const int kMaxDatagram = 1500;
} // namespace

CRtpObj_udp::CRtpObj_udp() = default;

CRtpObj_udp::~CRtpObj_udp()
{
    // Still joinable only when Close was not called after a successful Open; destroying a joinable
    // std::thread would end the process.
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    if (m_socket >= 0)
        ::close(m_socket);
}

bool CRtpObj_udp::parseUrl(const char* url, char* host, int hostSize, int* port)
{
    static const char kScheme[] = "rtp://";
    if (!url || strncmp(url, kScheme, sizeof kScheme - 1) != 0)
        return false;
    const char* start = url + sizeof kScheme - 1;
    const char* colon = strchr(start, ':');
    if (!colon)
        return false;
    const long hostLength = colon - start;
    // Seven characters is the shortest dotted address, such as 0.0.0.0. A length equal to hostSize
    // is refused to leave room for the terminator.
    if (hostLength < 7 || hostLength >= hostSize)
        return false;
    const char* digits = colon + 1;
    long value = 0;
    int count = 0;
    for (; digits[count] >= '0' && digits[count] <= '9' && count < 6; ++count)
        value = value * 10 + (digits[count] - '0');
    if (count == 0 || value < 1 || value > 65535)
        return false;
    memcpy(host, start, static_cast<size_t>(hostLength));
    host[hostLength] = '\0';
    *port = static_cast<int>(value);
    return true;
}

int CRtpObj_udp::Open(rtspcli_t* /*handle*/, Rtsp_inArg_t* args)
{
    m_stop = false;
    m_ended = false;
    if (args->url[0] == '\0')
        return -1;
    m_userData = args->userData;
    if (!parseUrl(args->url, m_host, sizeof m_host, &m_port)) {
        trace("rtp url err: %s\r\n", args->url);
        return -1;
    }

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    if (inet_pton(AF_INET, m_host, &address.sin_addr) != 1) {
        trace("rtp host err: %s\r\n", m_host);
        return -1;
    }
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return -1;
    int size = 262144;
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0
        || !m_demuxer.open()) {
        trace("rtp bind err: %s:%d errno %d\r\n", m_host, m_port, errno);
        ::close(m_socket);
        // Reset so that neither Close nor the destructor closes the same descriptor number again.
        m_socket = -1;
        return -1;
    }
    // Set before the thread starts, because run reads the callbacks without a lock.
    m_rawCallback = args->rawCallback;
    m_dataCallback = args->dataCallback;
    m_eventCallback = args->eventCallback;
    try {
        m_thread = std::thread(&CRtpObj_udp::run, this);
    } catch (const std::system_error&) {
        ::close(m_socket);
        m_socket = -1;
        m_demuxer.close();
        return -1;
    }
    return 0;
}

int CRtpObj_udp::Close()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_demuxer.close();
    return 0;
}

void CRtpObj_udp::run()
{
    streamclient::SessionThreadMark mark(this);
    // One byte more than recv may fill, and cleared each round, so a zero byte follows the data.
    std::vector<uint8_t> buffer(kMaxDatagram + 1);
    bool failed = false;
    while (!m_stop) {
        std::fill(buffer.begin(), buffer.end(), 0);
        int length = 0;
        pollfd p{m_socket, POLLIN, 0};
        // The 100 ms limit bounds how long a stop goes unnoticed. When it runs out, length stays
        // 0: the raw callback is still called, with a zeroed buffer, while the demuxer is skipped.
        if (poll(&p, 1, 100) > 0) {
            // MSG_TRUNC reports a datagram's real size, so that one too large
            // for the buffer is dropped rather than handed on cut short.
            const ssize_t r = recv(m_socket, buffer.data(), kMaxDatagram, MSG_TRUNC);
            if (r < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                trace("rtp recv err %d\r\n", errno);
                failed = true;
                break;
            }
            if (r > kMaxDatagram) {
                trace("rtp packet too large: %d\r\n", static_cast<int>(r));
                continue;
            }
            length = static_cast<int>(r);
        }
        if (m_rawCallback) {
            m_rawCallback(reinterpret_cast<char*>(buffer.data()), length, m_userData);
            continue;
        }
        uint8_t* unit = nullptr;
        int unitLength = 0, isKey = 0, delta = 0;
        if (length > 0
            && m_demuxer.parse(buffer.data(), length, &unit, &unitLength, &isKey, &delta,
                               kPayloadType, kClockRate)
            && m_dataCallback)
            m_dataCallback(reinterpret_cast<const char*>(unit), unitLength, m_userData,
                           static_cast<float>(delta / double(kClockRate)));
    }
    m_ended = true;
    // The event reports only a receive error, not a requested stop. The delta handed out above is
    // in seconds: 3600 ticks of the 90000 Hz clock are 0.04.
    if (failed && !m_stop && m_eventCallback)
        m_eventCallback(RTSP_EVENT_STREAM_ENDED, m_userData);
}
