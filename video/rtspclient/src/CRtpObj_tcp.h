// CRtpObj_tcp: camera video over a TCP socket the caller already holds. Every
// RTP packet travels behind an 8-byte head (VideoFrameHead).
#pragma once

#include "CBaseRtspcli.h"
#include "streamclient/CRtpDemuxer.h"

#include <atomic>
#include <stdint.h>
#include <system_error>
#include <thread>
#include <vector>

// The camera video framing: magic 01 02 03 04, then the frame's whole length
// (head included) as unsigned 32-bit little endian, then one RTP packet.
struct VideoFrameHead {
    static constexpr int kSize = 8;
    static constexpr int kMaxData = 1500;
    uint8_t magic[4];
    uint8_t length[4];
};

class CRtpObj_tcp : public CBaseRtspcli {
public:
    CRtpObj_tcp();
    ~CRtpObj_tcp() override;

    int Open(rtspcli_t* handle, Rtsp_inArg_t* args) override;
    int Close() override;
    int Invite(char*, char*, int) override { return 0; }
    int Bye(char*) override { return 0; }

private:
    void run();
    int currentSocket() const;
    void closeSocket();
    // Receives until at least n bytes wait in the buffer: -1 on a stop, on
    // seven failed receives, or when eleven receives did not bring them.
    int fill(int fd, int n);
    int readFrame(uint8_t* buffer, int capacity);
    void drain(int fd);

    int32_t* m_socket = nullptr;
    void* m_userData = nullptr;
    RtspRawCallback m_rawCallback = nullptr;
    RtspDataCallback m_dataCallback = nullptr;
    RtspEventCallback m_eventCallback = nullptr;
    CRtpDemuxer m_demuxer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    // Received bytes not yet taken, [m_begin, m_end): one receive takes
    // whatever the socket holds, often a whole picture's packets.
    std::vector<uint8_t> m_in = std::vector<uint8_t>(size_t(1) << 16);
    size_t m_begin = 0, m_end = 0;
};
