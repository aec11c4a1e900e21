// CRtspObj_udp: an RTSP session whose RTP and RTCP arrive on a local UDP
// port pair. Three threads: RTP reception, receiver reports every 16 s, and
// GET_PARAMETER keep-alives. Invited media servers get the video as MPEG-PS
// in RTP packets over UDP.
#pragma once

#include "CBaseRtspcli.h"
#include "CRtpMuxer.h"
#include "rtspsignal.h"
#include "streamclient/CPSPackaging.h"
#include "streamclient/CRtpDemuxer.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

class CRtspObj_udp : public CBaseRtspcli {
public:
    static constexpr int kFirstPort = 25000;
    static constexpr int kLastPort = 65000;

    CRtspObj_udp();
    ~CRtspObj_udp() override;

    int Open(rtspcli_t* handle, Rtsp_inArg_t* args) override;
    int Close() override;
    int Invite(char* id, char* ip, int port) override;
    int Bye(char* id) override;

    // The local RTP port taken by Open (RTCP is the next one).
    int rtpPort() const { return m_rtpPort; }

private:
    struct Target {
        std::string id;
        int fd = -1;
        sockaddr_in address{};
    };

    bool createUdpSockets(const char* localIp);
    bool signal();
    void release();
    void stopThreads();
    void rtpThread();
    void rtcpThread();
    void keepaliveThread();
    void forward(const uint8_t* unit, int length, bool key, int delta);
    bool waitStop(int ms);

    std::atomic<bool> m_stop{false};
    streamclient::RtspSignalling m_rtsp;
    streamclient::RtpReceptionStats m_stats;
    std::string m_session;
    int m_timeout = 10;
    sockaddr_in m_serverRtcp{};
    bool m_hasServerRtcp = false;

    int m_rtpSocket = -1;
    int m_rtcpSocket = -1;
    int m_rtpPort = 0;

    CRtpDemuxer m_demuxer;
    CPSPackaging m_packager;
    CRtpMuxer m_muxer;
    std::vector<uint8_t> m_psBuffer;
    uint8_t m_timestamp[4] = {}; // of the last RTP packet, as received
    uint8_t m_ssrc[4] = {};

    std::mutex m_targetLock;
    std::vector<Target> m_targets;

    RtspRawCallback m_rawCallback = nullptr;
    RtspDataCallback m_dataCallback = nullptr;
    void* m_userData = nullptr;
    std::thread m_rtp, m_rtcp, m_keepalive;
};
