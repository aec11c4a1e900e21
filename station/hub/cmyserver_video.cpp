// CMyServer: the live video connection of the camera being played.
#include "skylookhub/cmyserver.h"

#include "catalogtext.h"

#include <QDebug>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace catalogtext;

// ---------------------------------------------------------------- live video

int CMyServer::createVideoServer()
{
    qDebug() << "--createVideoServer--------";
    // Address and port must be set beforehand. The result is 0 on success and 1 on failure, and
    // each failure after the socket is opened closes it first.
    if (m_LocalIP[0] == '\0' || m_MediaPort <= 0)
        return 1;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        qDebug() << "--createVideoServer--socket err--";
        return 1;
    }
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(m_MediaPort));
    if (::inet_pton(AF_INET, m_LocalIP, &addr.sin_addr) != 1
        || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        qDebug() << "--createVideoServer--socket  bind err--" << m_LocalIP << m_MediaPort;
        ::close(s);
        return 1;
    }
    if (::listen(s, SOMAXCONN) != 0) {
        qDebug() << "--createVideoServer--socket  listen err--";
        ::close(s);
        return 1;
    }
    // Stored only once the socket is listening, so videoAcceptLoop never polls one that is half
    // set up.
    m_VideoListenSocket = s;
    qDebug() << QStringLiteral("--createVideoServer--------%1:%2").arg(text(m_LocalIP)).arg(m_MediaPort);
    return 0;
}

void CMyServer::closeVideoSocket()
{
    // Cleared before the close, so that getVideoSocket stops handing out the pointer first.
    pVideoSocket = nullptr;
    // The swap gives each descriptor to exactly one closer. videoAcceptLoop replaces the socket
    // the same way, so the two cannot both close one number, which the system may already have
    // reused.
    const int old = __atomic_exchange_n(&m_VideoSocket, -1, __ATOMIC_SEQ_CST);
    if (old >= 0) {
        ::shutdown(old, SHUT_RDWR);
        ::close(old);
    }
}

void CMyServer::videoAcceptLoop()
{
    while (m_bVideoServerRun == 1) {
        const int ls = m_VideoListenSocket;
        if (ls < 0) {
            qDebug() << "select error:" << "no listening socket";
            break;
        }
        pollfd pfd{ls, POLLIN, 0};
        // The wait is limited to 100 ms so that a cleared m_bVideoServerRun is noticed even when
        // no one connects.
        const int n = ::poll(&pfd, 1, 100);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            qDebug() << "select error:" << strerror(errno);
            break;
        }
        if (n == 0)
            continue;
        qDebug() << "accpet clint proc is called.";
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int s = ::accept4(ls, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (s < 0) {
            fprintf(stderr, "accept fail,error:%s\n", strerror(errno));
            continue;
        }
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        // Only the camera being played may hand in its stream.
        bool wanted = false;
        {
            QMutexLocker l(&m_lock);
            if (const CameraCatalogRecord* r = m_videoSn.isEmpty() ? nullptr : findLocked(m_videoSn))
                wanted = qstrcmp(r->CamIP, address) == 0;
        }
        if (!wanted) {
            qDebug() << "video tcp connection refused, not the camera being played:" << address;
            ::close(s);
            continue;
        }
        qDebug() << "video tcp accept a new client: " << address << ntohs(peer.sin_port) << s;
        // A new connection from the played camera replaces the previous one, whose shutdown also
        // wakes a reader blocked on it.
        const int old = __atomic_exchange_n(&m_VideoSocket, s, __ATOMIC_SEQ_CST);
        if (old >= 0) {
            ::shutdown(old, SHUT_RDWR);
            ::close(old);
        }
        // Set after m_VideoSocket holds the new descriptor, because getVideoSocket takes a
        // non-null pointer as the sign that the stream is there.
        pVideoSocket = &m_VideoSocket;
        emit signalVideoSocketReady();
    }
    if (m_VideoListenSocket >= 0) {
        ::close(m_VideoListenSocket);
        m_VideoListenSocket = -1;
    }
    qDebug() << "videoServer_thread end";
}

int* CMyServer::getVideoSocket(QString)
{
    if (m_NetIP[0] == '\0')
        return nullptr;
    // Blocks the caller for up to 601 rounds of 10 ms, about 6 seconds, before giving up with
    // nullptr. The pointer leads to m_VideoSocket itself, so its value can later turn to -1 or to
    // a newer descriptor.
    for (int i = 0; i < 601; ++i) {
        if (int* p = pVideoSocket.load()) {
            qDebug() << "pVideoSocket ----";
            return p;
        }
        qDebug() << "pVideoSocket nullptr";
        QThread::msleep(10);
    }
    return nullptr;
}
