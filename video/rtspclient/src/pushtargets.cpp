/*
 * Keeps a list of TCP connections to media servers and copies each pushed packet to them behind a
 * length head. A target is connected and greeted by invite, fed by push, and removed by bye or
 * clear. One mutex guards the list and the shared frame buffer, while connecting and greeting
 * happen outside it. A socket that is closed while its target stays listed is marked with fd -1,
 * and the other methods rely on that mark to skip it.
 */
#include "pushtargets.h"

#include "sessionsupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace streamclient {

int connectMedia(const char* ip, int port, int timeoutMs)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (!ip || port < 1 || port > 65535 || inet_pton(AF_INET, ip, &a.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // On a non-blocking socket EINPROGRESS only means that the connection is still being set up;
    // the poll below waits for its outcome.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    // A failed connection also makes the socket writable, so SO_ERROR has to be read to tell
    // success from refusal.
    if (poll(&p, 1, timeoutMs) <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0
        || error != 0) {
        ::close(fd);
        return -1;
    }
    int size = 262144;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    return fd;
}

bool sendWithin(int fd, const uint8_t* data, int length, int timeoutMs,
                const std::atomic<bool>* stop, int* sent)
{
    int done = 0;
    bool ok = true;
    while (done < length) {
        // The flag is looked at between sends, so a stop can take up to one timeoutMs to be
        // noticed.
        if (stop && *stop) {
            ok = false;
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            ok = false;
            break;
        }
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE that would end the process.
        const ssize_t r = ::send(fd, data + done, size_t(length - done), MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += int(r);
    }
    // Reported on failure too: pushTo needs to know whether part of a frame went out.
    if (sent)
        *sent = done;
    return ok;
}

PushTargets::PushTargets(const std::atomic<bool>* stop) : m_stop(stop) {}

PushTargets::~PushTargets() { clear(); }

void PushTargets::header(uint8_t out[kPushHeaderSize], int length)
{
    // One byte more than the head, for the terminator of snprintf. A length of 1500 gives
    // ZUNK00001500; push refuses lengths of more than eight digits, which would be cut off.
    char text[kPushHeaderSize + 1];
    snprintf(text, sizeof text, "ZUNK%08d", length);
    memcpy(out, text, kPushHeaderSize);
}

int PushTargets::invite(const char* id, const char* ip, int port)
{
    if (!id || !ip)
        return 0;
    const size_t idLength = strlen(id);
    if (idLength == 0 || idLength > size_t(kPushMaxId)) {
        trace("Invite: id of %zu characters refused\r\n", idLength);
        return 0;
    }
    {
        // An early look that saves a connection for a known id; the list can change once the lock
        // is released, so it is searched again before the insertion.
        std::lock_guard<std::mutex> guard(m_lock);
        for (const PushTarget& t : m_targets)
            if (t.id == id)
                return 0;
    }
    // The connection may take seconds: it is made without the lock so that
    // the stream keeps flowing to the other targets meanwhile.
    const int fd = connectMedia(ip, port, 6000);
    if (fd < 0) {
        trace("Invite connect_media err\r\n");
        return 0;
    }
    // The rest of the array is zero, which pads a short id. An id of the full 36 characters fills
    // the hello without a terminator.
    uint8_t hello[kPushHelloSize] = {'Z', 'U', 'N', 'K'};
    memcpy(hello + 4, id, idLength);
    int sent = 0;
    if (sendWithin(fd, hello, kPushHelloSize, 2000, m_stop, &sent))
        trace("send:%d-%d\r\n", sent, kPushHelloSize);

    std::lock_guard<std::mutex> guard(m_lock);
    for (const PushTarget& t : m_targets)
        if (t.id == id) { // invited twice at once: the first one wins
            ::close(fd);
            return 0;
        }
    PushTarget t;
    t.id = id;
    t.ip = ip;
    t.port = port;
    t.fd = fd;
    m_targets.push_back(t);
    return int(m_targets.size());
}

int PushTargets::bye(const char* id)
{
    if (!id)
        return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_targets.begin(); it != m_targets.end(); ++it)
        if (it->id == id) {
            if (it->fd >= 0)
                ::close(it->fd);
            m_targets.erase(it);
            return int(m_targets.size());
        }
    return 0;
}

int PushTargets::pushTo(PushTarget& target, int frameLength)
{
    // A dropped target stays listed until bye or clear, and is passed over here.
    if (target.fd < 0)
        return 1;
    // Four failures in a row bring the count to 4, so the fifth push drops the target without
    // trying to send.
    if (target.errors > 3)
        return -1;
    int sent = 0;
    if (sendWithin(target.fd, m_frame.data(), frameLength, 2000, m_stop, &sent)) {
        target.errors = 0;
        return 0;
    }
    if (m_stop && *m_stop)
        return -1;
    // Part of a frame on the wire leaves the server out of step for good.
    if (sent > 0)
        return -1;
    ++target.errors;
    trace("send err break\r\n");
    return 1;
}

PushTargets::PushResult PushTargets::push(const uint8_t* packet, int length)
{
    PushResult result = Pushed;
    // Held during all sends, so that neither the sockets nor m_frame change under them.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_targets.empty() || length <= 0 || length > 99999999)
        return result;
    // Head and packet are put together once and sent as one run of bytes to every target.
    m_frame.resize(size_t(kPushHeaderSize + length));
    header(m_frame.data(), length);
    memcpy(m_frame.data() + kPushHeaderSize, packet, size_t(length));
    for (PushTarget& t : m_targets) {
        if (pushTo(t, kPushHeaderSize + length) < 0) {
            trace("send err\r\n");
            ::close(t.fd);
            t.fd = -1;
            result = TargetDropped;
        }
    }
    return result;
}

void PushTargets::closeSockets()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (PushTarget& t : m_targets) {
        if (t.fd >= 0)
            ::close(t.fd);
        // Without this mark a later bye or clear would close the same descriptor number again,
        // which may by then belong to another connection.
        t.fd = -1;
    }
}

void PushTargets::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (PushTarget& t : m_targets)
        if (t.fd >= 0)
            ::close(t.fd);
    m_targets.clear();
}

int PushTargets::count()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_targets.size());
}

} // namespace streamclient
