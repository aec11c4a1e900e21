// CRtpObj_udp: plain RTP datagrams on the local address "rtp://host:port".
#pragma once

#include "CBaseRtspcli.h"
#include "streamclient/CRtpDemuxer.h"

#include <atomic>
#include <stdint.h>
#include <system_error>
#include <thread>

class CRtpObj_udp : public CBaseRtspcli {
public:
    CRtpObj_udp();
    ~CRtpObj_udp() override;

    int Open(rtspcli_t* handle, Rtsp_inArg_t* args) override;
    int Close() override;
    int Invite(char*, char*, int) override { return 0; }
    int Bye(char*) override { return 0; }

    // Splits "rtp://host:port"; false unless the host has 7 to 31 characters
    // and the port is 1 to 65535.
    static bool parseUrl(const char* url, char* host, int hostSize, int* port);

private:
    void run();

    char m_host[32] = {};
    int m_port = 0;
    int m_socket = -1;
    void* m_userData = nullptr;
    RtspRawCallback m_rawCallback = nullptr;
    RtspDataCallback m_dataCallback = nullptr;
    RtspEventCallback m_eventCallback = nullptr;
    CRtpDemuxer m_demuxer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
};
