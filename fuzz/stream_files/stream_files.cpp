// The stream client's readers of RTP over TCP and of H.264 files; the first
// byte picks one, the rest is its input:
//   0  RTP and RTCP interleaved on an RTSP connection ("$", channel, length,
//      packet; RTSP messages among them): a loopback server of this process
//      answers DESCRIBE, SETUP and PLAY, then sends the input
//   1  camera video on the caller's TCP socket (8-byte head, RTP packet):
//      the input arrives on the other end of a socket pair
//   2  the push sender's H.264 Annex-B file reader, unit by unit, with a
//      unit buffer of 4 kB (the sender's is 8 MB)
#include "annexbreader.h"
#include "streamclient/Streamclient.h"

#include "fuzzsupport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

const char kReplies[] = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Base: rtsp://127.0.0.1/live/\r\n"
                        "Content-Type: application/sdp\r\nContent-Length: 173\r\n\r\n"
                        "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=live\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
                        "a=control:*\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                        "a=fmtp:96 packetization-mode=1\r\na=control:track1\r\n"
                        "RTSP/1.0 200 OK\r\nCSeq: 2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"
                        "Session: 12345678;timeout=60\r\n\r\n"
                        "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 12345678\r\n\r\n";

// The session ends by itself when the input is used up; the wait is bounded
// all the same.
struct Ending {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    static int onEvent(int, void* user)
    {
        auto* e = static_cast<Ending*>(user);
        std::lock_guard<std::mutex> l(e->lock);
        e->ended = true;
        e->changed.notify_all();
        return 0;
    }
    static void onData(const char*, int, void*, float) {}
    void wait()
    {
        std::unique_lock<std::mutex> l(lock);
        changed.wait_for(l, std::chrono::seconds(5), [this] { return ended; });
    }
};

void run(Rtsp_inArg_t& args, Ending& ending)
{
    args.eventCallback = &Ending::onEvent;
    args.dataCallback = &Ending::onData;
    args.userData = &ending;
    rtspcli_t* session = OpenRtspUrl(args);
    if (!session)
        return;
    ending.wait();
    Close_Rtsp(session);
}

void interleaved(const uint8_t* data, size_t size)
{
    static int port = 0;
    static const int server = fuzzsupport::loopbackListener(&port);
    if (size > 200000)
        return;
    std::thread peer([&] {
        const int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        fuzzsupport::writeAll(fd, reinterpret_cast<const uint8_t*>(kReplies), sizeof kReplies - 1);
        fuzzsupport::writeAll(fd, data, size);
        shutdown(fd, SHUT_WR);
        char sink[4096];
        while (read(fd, sink, sizeof sink) > 0) {
        }
        close(fd);
    });
    Rtsp_inArg_t args{};
    snprintf(args.url, sizeof args.url, "rtsp://127.0.0.1:%d/live", port);
    args.mode = RTSP_MODE_RTSP_TCP;
    Ending ending;
    run(args, ending);
    peer.join();
}

void cameraFraming(const uint8_t* data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    std::thread peer([&] {
        fuzzsupport::writeAll(pair[1], data, size);
        shutdown(pair[1], SHUT_WR);
        char sink[4096];
        while (read(pair[1], sink, sizeof sink) > 0) {
        }
    });
    int32_t socketFd = pair[0];
    Rtsp_inArg_t args{};
    strcpy(args.url, "camera");
    args.mode = RTSP_MODE_CAMERA_TCP;
    args.socket = &socketFd;
    Ending ending;
    run(args, ending);
    // The session closes the socket it was given (and says so in socketFd).
    if (socketFd >= 0)
        close(socketFd);
    peer.join();
    close(pair[1]);
}

void annexbFile(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::writeScratch("push.264", data, size);
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        std::abort();
    streamclient::AnnexbUnit unit;
    unit.buf.assign(4096 + 4, 0);
    long before = 0;
    for (int r; (r = streamclient::readAnnexbUnit(file, unit, nullptr)) > 0;) {
        const long at = ftell(file);
        // Every unit moves on, fits its buffer and its header reads as the sender reads it.
        if (at - before != r || unit.length > int(unit.buf.size()) || unit.length + unit.startCodeLength > r)
            __builtin_trap();
        before = at;
        if (feof(file))
            break;
    }
    fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0: interleaved(data + 1, size - 1); break;
    case 1: cameraFraming(data + 1, size - 1); break;
    default: annexbFile(data + 1, size - 1);
    }
    return 0;
}
