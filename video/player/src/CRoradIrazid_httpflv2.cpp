#include "CRoradIrazid_httpflv2.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using reelview::say;

namespace {

const int kFlvVideo = 9;
const int kFlvAudio = 8;
const int kFlvScript = 18;
const size_t kMaxResponseHeader = 8192;
const uint32_t kMaxMetadata = 2033;

uint32_t be(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

CRoradIrazid_httpflv2::CRoradIrazid_httpflv2() = default;

CRoradIrazid_httpflv2::~CRoradIrazid_httpflv2()
{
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
    m_arg.url[sizeof m_arg.url - 1] = '\0';
    if (m_arg.channel < 0)
        m_arg.channel = 0;
    m_arg.timeoutMs = m_arg.timeoutMs < 100 ? 100 : (m_arg.timeoutMs > 10000 ? 10000 : m_arg.timeoutMs);
    m_arg.outputMode = 1; // this player always presents
    m_stop = false;

    const std::string base = Reelview_BaseFolder();
    m_logEnabled =
        ReadIniUInt((base + "/RoradIrazid.ini").c_str(), "LOG", "ENABLE", 0) != 0;
    char name[64];
    snprintf(name, sizeof name, "/channel_%d.log", m_arg.channel);
    m_channelLog.open((base + name).c_str());
    m_tag.assign(0x80000, 0);

    LiveStream::Config config;
    config.netcacheMs = 0;
    config.paced = false;
    m_live.configure(m_arg, config);
    if (!parseUrl(m_arg.url, &m_host, &m_port, &m_path) || !connectServer() || !m_live.initFFmpeg()
        || !m_live.initD3d() || !m_live.startThread()) {
        releaseConnection();
        return -1;
    }
    try {
        m_receiver = std::thread(&CRoradIrazid_httpflv2::receiveThread, this);
    } catch (const std::system_error&) {
        releaseConnection();
        return -1;
    }
    m_open = true;
    return 0;
}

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
        ok = ::connect(m_socket, list->ai_addr, list->ai_addrlen) == 0 || errno == EINPROGRESS;
    }
    freeaddrinfo(list);
    if (ok) {
        pollfd p{m_socket, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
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

bool CRoradIrazid_httpflv2::readExact(void* buffer, size_t n, int tries)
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

bool CRoradIrazid_httpflv2::skip(size_t n)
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

bool CRoradIrazid_httpflv2::sendRequest()
{
    std::string request = "GET " + m_path
                          + " HTTP/1.1\r\nUser-Agent: Reelview20170602\r\nAccept: */*\r\nRange: "
                            "bytes=0-\r\nConnection: close\r\nHost: "
                          + m_host + "\r\nIcy-MetaData: 1\r\n\r\n";
    size_t sent = 0;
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

bool CRoradIrazid_httpflv2::readResponseHeader()
{
    // One byte at a time, so that no FLV byte is taken with the header.
    std::string header;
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
    for (char c : header)
        lower += char(tolower(static_cast<unsigned char>(c)));
    if (lower.find("transfer-encoding:") != std::string::npos) {
        say("httpflv: transfer encoding not supported\r\n");
        return false;
    }
    return true;
}

bool CRoradIrazid_httpflv2::readFlvHeader()
{
    uint8_t head[9];
    if (!readExact(head, 9) || memcmp(head, "FLV\x01", 4) != 0 || !(head[4] & 1))
        return false;
    const uint32_t length = be(head + 5, 4);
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
    return be(previous, 4) == size + 11;
}

void CRoradIrazid_httpflv2::queueVideo(const uint8_t* payload, size_t length, bool key)
{
    // AVCC lengths become start codes; a length running past the payload ends it.
    m_annexB.clear();
    if (key && m_parameterSetsDue) {
        m_annexB.insert(m_annexB.end(), m_sps.begin(), m_sps.end());
        m_annexB.insert(m_annexB.end(), m_pps.begin(), m_pps.end());
        m_parameterSetsDue = false;
    }
    size_t pos = 0;
    static const uint8_t startCode[4] = {0, 0, 0, 1};
    while (pos + 4 <= length) {
        const uint32_t n = be(payload + pos, 4);
        if (n > length - pos - 4)
            break;
        m_annexB.insert(m_annexB.end(), startCode, startCode + 4);
        m_annexB.insert(m_annexB.end(), payload + pos + 4, payload + pos + 4 + n);
        pos += 4 + n;
    }
    if (m_annexB.empty())
        return;
    m_live.push(reinterpret_cast<const char*>(m_annexB.data()), int(m_annexB.size()), 0.04f);
    reelview::raise(m_arg.callback, REELVIEW_EVENT_PACKET, m_arg.userData, nullptr, 0, 0);
}

bool CRoradIrazid_httpflv2::readTag()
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
    if (!avc && !aac)
        return false;
    if (size < (avc ? 5u : 2u) || !readExact(head + 12, 1))
        return false;
    const int packetType = head[12];
    uint8_t trailer[4];
    if (avc && (packetType == 0 || packetType == 1)) {
        uint8_t composition[3];
        const size_t length = size - 5;
        if (m_tag.size() < length)
            m_tag.assign(length, 0);
        if (!readExact(composition, 3) || !readExact(m_tag.data(), length) || !readExact(trailer, 4))
            return false;
        if (be(trailer, 4) != size + 11)
            return true; // a damaged tag is dropped; the next one is read
        if (packetType == 1) {
            queueVideo(m_tag.data(), length, (first >> 4) == 1);
            return true;
        }
        // AVCDecoderConfigurationRecord: keep the last SPS and PPS.
        const uint8_t* c = m_tag.data();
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

void CRoradIrazid_httpflv2::receiveThread()
{
    log("开始发送http get 请求!");
    if (sendRequest() && readResponseHeader() && readFlvHeader()) {
        log("接收到flv metadata信息!");
        while (!m_stop && readTag()) {
        }
    }
    say("httpflv: receiving ended\r\n");
}

int32_t CRoradIrazid_httpflv2::CloseUrl()
{
    if (!m_open)
        return 0;
    m_stop = true;
    if (m_receiver.joinable())
        m_receiver.join();
    releaseConnection();
    m_open = false;
    return 0;
}
