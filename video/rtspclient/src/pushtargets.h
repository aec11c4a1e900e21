// Media servers that receive pushed video over TCP in the push framing:
// a 40-byte hello ("ZUNK" and the target's id, zero padded), then every RTP
// packet behind a 12-byte head "ZUNK" and its length as 8 decimal digits.
#pragma once

#include <atomic>
#include <mutex>
#include <stdint.h>
#include <string>
#include <vector>

namespace streamclient {

struct PushTarget {
    std::string id;
    std::string ip;
    int port = 0;
    int fd = -1;   // -1 once closed
    int errors = 0; // failed pushes in a row
};

// PushFrameHeader: "ZUNK%08d".
constexpr int kPushHeaderSize = 12;
constexpr int kPushHelloSize = 40;
constexpr int kPushMaxId = kPushHelloSize - 4;

class PushTargets {
public:
    explicit PushTargets(const std::atomic<bool>* stop);
    ~PushTargets();
    PushTargets(const PushTargets&) = delete;
    PushTargets& operator=(const PushTargets&) = delete;

    // Connects (within 6 s, outside the list lock), sends the hello and adds
    // the target. The number of targets, or 0 when the id is present already,
    // does not fit the hello, or the server cannot be reached.
    int invite(const char* id, const char* ip, int port);
    // The number of targets left, or 0 when there was no such id.
    int bye(const char* id);

    enum PushResult { Pushed, TargetDropped };
    // Sends one packet to every target in order. A target whose pushes failed
    // more than three times in a row, or that broke off inside a frame, has its
    // socket closed and stays listed; the result then is TargetDropped.
    PushResult push(const uint8_t* packet, int length);

    // Closes every target's socket; the targets stay listed.
    void closeSockets();
    // Closes and removes every target.
    void clear();
    int count();

    // Writes the push head for a packet of `length` bytes (12 bytes).
    static void header(uint8_t out[kPushHeaderSize], int length);

private:
    // 0 sent, 1 lost for this target, -1 drop the target.
    int pushTo(PushTarget& target, int frameLength);

    const std::atomic<bool>* m_stop;
    std::mutex m_lock;
    std::vector<PushTarget> m_targets;
    std::vector<uint8_t> m_frame;
};

// Connects a non-blocking TCP socket to ip:port within timeoutMs; -1 on failure.
int connectMedia(const char* ip, int port, int timeoutMs);
// Sends all bytes, waiting at most timeoutMs for room before each send; false
// on a timeout, an error or the stop flag. `sent` receives what went out.
bool sendWithin(int fd, const uint8_t* data, int length, int timeoutMs,
                const std::atomic<bool>* stop, int* sent = nullptr);

} // namespace streamclient
