// CRtpObj_tcp: camera video over a TCP socket the caller already holds. Every
// RTP packet travels behind an 8-byte head (VideoFrameHead).
#pragma once

#include "CBaseRtspcli.h"
#include "streamclient/CRtpDemuxer.h"

#include <atomic>
#include <stdint.h>
#include <system_error>
#include <thread>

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
    int readN(int fd, uint8_t* buffer, int n);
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
};
