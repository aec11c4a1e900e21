// RTSP signalling of the stream client: the input is what a server answers
// on the connection. RtspSignalling sends DESCRIBE to a loopback socket of
// this process and reads the reply (header, Content-Length body, stale
// replies, authentication challenges, a description without a length); the
// reply then goes through the SDP and SETUP readers as the sessions use
// them, and the input through the URL reader.
#include "rtspsignal.h"

#include "fuzzsupport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int port = 0;
    static const int server = fuzzsupport::loopbackListener(&port);
    // The reply must fit the socket buffers: the server side writes it whole first.
    if (size > 100000)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);

    streamclient::RtspUrl parsed;
    streamclient::parseRtspUrl(input.c_str(), &parsed);

    streamclient::RtspSignalling rtsp("fuzz", 1, nullptr);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
    if (!rtsp.setUrl(url.c_str(), "user", "secret") || !rtsp.connectTo(2000, 512 * 1024))
        std::abort();
    const int peer = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        std::abort();
    const int bufferSize = 512 * 1024;
    setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    if (size && write(peer, data, size) != ssize_t(size))
        std::abort();
    shutdown(peer, SHUT_WR);

    std::string reply;
    const int code = rtsp.request("DESCRIBE", rtsp.url().requestUrl, "Accept: application/sdp\r\n", &reply, 500);
    streamclient::SdpResult sdp;
    streamclient::SetupResult setup;
    if (code == 200) {
        streamclient::parseSdp(reply, rtsp.url().requestUrl, false, &sdp);
        streamclient::parseSdp(reply, rtsp.url().requestUrl, true, &sdp);
        streamclient::parseSetupReply(reply, &setup);
    }
    streamclient::parseSdp(input, "rtsp://127.0.0.1/live", false, &sdp);
    streamclient::parseSetupReply(input, &setup);
    close(peer);
    return 0;
}
