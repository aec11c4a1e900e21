#include "CRtpObj_tcp.h"

#include "sessionsupport.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using streamclient::trace;

namespace {

const int kPayloadType = 96;
const int kClockRate = 90000;

// True when fd becomes readable within timeoutMs (also on hang-up or error,
// so that the following receive reports it).
bool waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, timeoutMs);
    return r > 0;
}

} // namespace

CRtpObj_tcp::CRtpObj_tcp() = default;

CRtpObj_tcp::~CRtpObj_tcp()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
}

int CRtpObj_tcp::currentSocket() const
{
    return m_socket ? __atomic_load_n(m_socket, __ATOMIC_ACQUIRE) : -1;
}

void CRtpObj_tcp::closeSocket()
{
    const int fd = currentSocket();
    if (fd >= 0) {
        ::close(fd);
        __atomic_store_n(m_socket, -1, __ATOMIC_RELEASE);
    }
}

int CRtpObj_tcp::Open(rtspcli_t* /*handle*/, Rtsp_inArg_t* args)
{
    m_stop = false;
    m_ended = false;
    m_begin = m_end = 0;
    m_userData = args->userData;
    m_socket = args->socket;
    const int fd = currentSocket();
    if (fd < 0)
        return -1;

    // Both are wishes: the kernel caps the buffer, and reads wait in poll anyway.
    int size = 0x40000000;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    timeval timeout{0, 3000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    if (!m_demuxer.open()) {
        closeSocket();
        return -1;
    }
    m_rawCallback = args->rawCallback;
    m_dataCallback = args->dataCallback;
    m_eventCallback = args->eventCallback;
    try {
        m_thread = std::thread(&CRtpObj_tcp::run, this);
    } catch (const std::system_error&) {
        closeSocket();
        m_demuxer.close();
        return -1;
    }
    return 0;
}

int CRtpObj_tcp::Close()
{
    m_stop = true;
    // The thread notices the stop flag within one 10 ms wait, also in the
    // middle of a frame, so it is always joined.
    if (m_thread.joinable())
        m_thread.join();
    closeSocket();
    m_demuxer.close();
    return 0;
}

int CRtpObj_tcp::fill(int fd, int n)
{
    if (fd < 0)
        return -1;
    if (m_end - m_begin >= size_t(n))
        return n;
    if (m_begin > 0) {
        std::memmove(m_in.data(), m_in.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    int calls = 0;
    int failures = 0;
    while (m_end < size_t(n)) {
        if (m_stop)
            return -1;
        if (!waitReadable(fd, 10))
            continue;
        // Whatever is waiting, up to the buffer's room: often many packets.
        const ssize_t r = recv(fd, m_in.data() + m_end, m_in.size() - m_end, 0);
        ++calls;
        if (r < 0) {
            trace("recv err:%d,len:%d,socket:%d,recvlen:%d\r\n", errno, n, fd, static_cast<int>(r));
            if (++failures >= 7)
                return -1;
        } else {
            m_end += size_t(r);
        }
        if (m_end < size_t(n) && calls >= 11) {
            trace("-----recv out---\r\n");
            return -1;
        }
    }
    return n;
}

void CRtpObj_tcp::drain(int fd)
{
    // What has come in after the bad head, up to a packet's size, is
    // dropped: from the buffer when it is there, else from the socket.
    const size_t waiting = m_end - m_begin;
    if (waiting > 0) {
        m_begin += std::min(waiting, size_t(VideoFrameHead::kMaxData));
        return;
    }
    uint8_t scratch[VideoFrameHead::kMaxData];
    if (fd >= 0 && waitReadable(fd, 100))
        (void)recv(fd, scratch, sizeof scratch, 0);
}

int CRtpObj_tcp::readFrame(uint8_t* buffer, int capacity)
{
    const int fd = currentSocket();
    if (fill(fd, VideoFrameHead::kSize) < 0) {
        trace("recv video head err -1\r\n");
        return -1;
    }
    const uint8_t* head = m_in.data() + m_begin;
    if (head[0] != 1 || head[1] != 2 || head[2] != 3 || head[3] != 4) {
        trace("  recv video head not 1234 \r\n");
        m_begin += VideoFrameHead::kSize;
        drain(fd);
        return 0;
    }
    const uint32_t length = uint32_t(head[4]) | (uint32_t(head[5]) << 8)
                            | (uint32_t(head[6]) << 16) | (uint32_t(head[7]) << 24);
    // A length that leaves no packet, or one larger than the buffer, is as
    // unusable as a wrong magic and is resynchronised the same way.
    if (length <= VideoFrameHead::kSize
        || length - VideoFrameHead::kSize > static_cast<uint32_t>(capacity)) {
        trace("  recv video head bad length %u \r\n", length);
        m_begin += VideoFrameHead::kSize;
        drain(fd);
        return 0;
    }
    const int dataLength = static_cast<int>(length - VideoFrameHead::kSize);
    // The head stays in the buffer until its packet is whole.
    if (fill(fd, int(length)) < 0) {
        trace("recv video data err -1\r\n");
        return -1;
    }
    std::memcpy(buffer, m_in.data() + m_begin + VideoFrameHead::kSize, size_t(dataLength));
    m_begin += length;
    return dataLength;
}

void CRtpObj_tcp::run()
{
    streamclient::SessionThreadMark mark(this);
    std::vector<uint8_t> buffer(VideoFrameHead::kMaxData + 1);
    int failures = 0;
    bool failed = false;
    while (!m_stop) {
        std::fill(buffer.begin(), buffer.end(), 0);
        const int n = readFrame(buffer.data(), VideoFrameHead::kMaxData);
        if (m_stop)
            break;
        if (n == 0)
            continue;
        if (n > 0) {
            failures = 0;
            if (m_rawCallback) {
                m_rawCallback(reinterpret_cast<char*>(buffer.data()), n, m_userData);
                continue;
            }
            uint8_t* unit = nullptr;
            int unitLength = 0, isKey = 0, delta = 0;
            if (m_demuxer.parse(buffer.data(), n, &unit, &unitLength, &isKey, &delta,
                                kPayloadType, kClockRate)
                && m_dataCallback)
                m_dataCallback(reinterpret_cast<const char*>(unit), unitLength, m_userData,
                               static_cast<float>(delta / double(kClockRate)));
            continue;
        }
        trace("ReadN < 0 [%d]\r\n", failures);
        if (failures > 6) {
            failed = true;
            break;
        }
        ++failures;
        usleep(10000);
    }
    if (!failed) {
        trace("-----exit\r\n");
        m_ended = true;
        return;
    }
    trace("fail-----exit\r\n");
    m_ended = true;
    if (!m_stop && m_eventCallback)
        m_eventCallback(RTSP_EVENT_STREAM_ENDED, m_userData);
}
