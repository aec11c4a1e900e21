/*
 * Connects to an HTTP server, asks it for an FLV stream and feeds the H.264 packets that come back
 * to a LiveStream. OpenUrl does everything up to the connected socket on the caller's thread, then
 * starts the decode thread and last the receive thread, which sends the request and reads tags
 * until the stream ends or m_stop is set. CloseUrl runs the other way round: it sets m_stop, joins
 * the receiver, and only then frees the stream and the socket that the receiver was using.
 */
#include "CRoradIrazid_httpflv2.h"

#include "FlvReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using reelview::say;

CRoradIrazid_httpflv2::CRoradIrazid_httpflv2() = default;

CRoradIrazid_httpflv2::~CRoradIrazid_httpflv2()
{
    // The receiver must be joined while the members it uses still exist; destroying a std::thread
    // that is still joinable would also end the process.
    if (m_open)
        CloseUrl();
}

bool CRoradIrazid_httpflv2::parseUrl(const char* url, std::string* host, int* port,
                                     std::string* path)
{
    if (!url || strncmp(url, "http://", 7) != 0 || strlen(url) >= 1024)
        return false;
    // The URL goes into the request: control characters or spaces would change it.
    for (const char* c = url; *c; ++c)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7f)
            return false;
    const char* start = url + 7;
    const char* slash = strchr(start, '/');
    if (!slash || slash == start)
        return false;
    std::string hostPort(start, size_t(slash - start));
    *port = 80;
    const size_t colon = hostPort.find(':');
    if (colon != std::string::npos) {
        const std::string digits = hostPort.substr(colon + 1);
        // Five digits at most keep atoi from overflowing; 99999 still gets through here and is
        // caught by the range check.
        if (digits.empty() || digits.size() >= 6
            || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *port = atoi(digits.c_str());
        if (*port < 1 || *port > 65535)
            return false;
        hostPort.resize(colon);
    }
    if (hostPort.empty())
        return false;
    *host = hostPort;
    *path = slash;
    return true;
}

void CRoradIrazid_httpflv2::log(const char* text) { m_channelLog.write(text, m_logEnabled); }

int32_t CRoradIrazid_httpflv2::OpenUrl(inArg_t arg)
{
    m_arg = arg;
    // Ends the text inside the array, so that the string functions in parseUrl cannot run past it.
    m_arg.url[sizeof m_arg.url - 1] = '\0';
    if (m_arg.channel < 0)
        m_arg.channel = 0;
    // Bounds the connect wait: 0 becomes 100 ms and 60000 becomes 10000 ms.
    m_arg.timeoutMs = m_arg.timeoutMs < 100 ? 100 : (m_arg.timeoutMs > 10000 ? 10000 : m_arg.timeoutMs);
    m_arg.outputMode = 1; // this player always presents
    // An earlier CloseUrl leaves this set, and a receiver started with it set would stop at once.
    m_stop = false;

    const std::string base = Reelview_BaseFolder();
    m_logEnabled =
        ReadIniUInt((base + "/RoradIrazid.ini").c_str(), "LOG", "ENABLE", 0) != 0;
    char name[64];
    snprintf(name, sizeof name, "/channel_%d.log", m_arg.channel);
    m_channelLog.open((base + name).c_str());

    LiveStream::Config config;
    config.netcacheMs = 0;
    config.paced = false;
    m_live.configure(m_arg, config);
    // The order matters: a step runs only when those before it succeeded, and releaseConnection
    // copes with whichever of them were reached.
    if (!parseUrl(m_arg.url, &m_host, &m_port, &m_path) || !connectServer() || !m_live.initFFmpeg()
        || !m_live.initD3d() || !m_live.startThread()) {
        releaseConnection();
        return -1;
    }
    try {
        // Started last, because it may push into m_live as soon as it runs.
        m_receiver = std::thread(&CRoradIrazid_httpflv2::receiveThread, this);
    } catch (const std::system_error&) {
        releaseConnection();
        return -1;
    }
    m_open = true;
    return 0;
}

// Works from a partly opened state: a decode thread that never started is not joined and a socket
// of -1 is not closed. The receive thread must have ended or never have started.
void CRoradIrazid_httpflv2::releaseConnection()
{
    m_live.stopThread();
    m_live.release();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_channelLog.close();
}

bool CRoradIrazid_httpflv2::connectServer()
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    char port[8];
    snprintf(port, sizeof port, "%d", m_port);
    if (getaddrinfo(m_host.c_str(), port, &hints, &list) != 0 || !list)
        return false;
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ok = m_socket >= 0;
    if (ok) {
        for (int size : {2097152, 1048576, 524288, 262144, 131072})
            if (setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0)
                break;
        // The socket is non-blocking, so connect usually returns at once with EINPROGRESS and the
        // poll below does the waiting, limited by timeoutMs.
        ok = ::connect(m_socket, list->ai_addr, list->ai_addrlen) == 0 || errno == EINPROGRESS;
    }
    freeaddrinfo(list);
    if (ok) {
        pollfd p{m_socket, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        // A refused connection wakes poll as well, so writable is not enough: SO_ERROR has to be 0
        // too.
        ok = poll(&p, 1, m_arg.timeoutMs) > 0
             && getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
    if (!ok) {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }
    return ok;
}

bool CRoradIrazid_httpflv2::sendRequest()
{
    std::string request = "GET " + m_path
                          + " HTTP/1.1\r\nUser-Agent: Reelview20170602\r\nAccept: */*\r\nRange: "
                            "bytes=0-\r\nConnection: close\r\nHost: "
                          + m_host + "\r\nIcy-MetaData: 1\r\n\r\n";
    size_t sent = 0;
    // A partial send goes on from where it stopped. With 20 ms between tries, 100 tries give up
    // after about two seconds.
    for (int i = 0; i < 100 && sent < request.size() && !m_stop; ++i) {
        const ssize_t r = ::send(m_socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (r < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (r > 0)
            sent += size_t(r);
        if (sent < request.size())
            usleep(20000);
    }
    return sent == request.size();
}

void CRoradIrazid_httpflv2::receiveThread()
{
    log("开始发送http get 请求!");
    // The sink runs on this thread, inside readTag. Each packet is timed 40 ms after the one
    // before it, whatever timestamp its tag carries.
    FlvReader reader(m_socket, m_stop, [this](const uint8_t* annexB, size_t length) {
        m_live.push(reinterpret_cast<const char*>(annexB), int(length), 0.04f);
        reelview::raise(m_arg.callback, REELVIEW_EVENT_PACKET, m_arg.userData, nullptr, 0, 0);
    });
    if (sendRequest() && reader.readResponseHeader() && reader.readFlvHeader()) {
        log("接收到flv metadata信息!");
        while (!m_stop && reader.readTag()) {
        }
    }
    say("httpflv: receiving ended\r\n");
}

int32_t CRoradIrazid_httpflv2::CloseUrl()
{
    if (!m_open)
        return 0;
    // Set before the join: readExact looks at it between polls of 10 ms, so a silent server does
    // not hold up the close.
    m_stop = true;
    if (m_receiver.joinable())
        m_receiver.join();
    releaseConnection();
    m_open = false;
    return 0;
}
