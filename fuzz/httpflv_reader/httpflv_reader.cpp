// The HTTP-FLV player's stream reader (FlvReader): the input is what the
// server sends on the connection, written into one end of a socket pair that
// is then shut. Every packet handed over must be an Annex B stream: it
// begins with a start code.
#include "FlvReader.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("httpflv_reader socketpair");
        std::abort();
    }
    // The whole answer waits in the pair's buffer (a larger one is fed from
    // a thread, as a server would).
    int buffer = 1 << 20;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    auto serve = [&] {
        for (size_t sent = 0; sent < size;) {
            const ssize_t n = send(pair[1], data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break; // the reader gave up and closed its end
            sent += size_t(n);
        }
        shutdown(pair[1], SHUT_WR);
    };
    std::thread server;
    if (size <= 65536)
        serve();
    else
        server = std::thread(serve);
    static const uint8_t startCode[4] = {0, 0, 0, 1};
    std::atomic<bool> stop{false};
    FlvReader reader(pair[0], stop, [](const uint8_t* annexB, size_t length) {
        if (length < 4 || std::memcmp(annexB, startCode, 4) != 0)
            __builtin_trap();
    });
    if (reader.readResponseHeader() && reader.readFlvHeader())
        while (reader.readTag()) {
        }
    shutdown(pair[0], SHUT_RDWR);
    if (server.joinable())
        server.join();
    close(pair[0]);
    close(pair[1]);
    return 0;
}
