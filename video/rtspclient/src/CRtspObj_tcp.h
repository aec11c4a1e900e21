// CRtspObj_tcp: an RTSP session whose RTP and RTCP travel interleaved on the
// RTSP connection (channels 0 and 1). Sender reports are answered with
// receiver reports; RTP packets can be forwarded to invited media servers.
#pragma once

#include "CBaseRtspcli.h"
#include "pushtargets.h"
#include "rtspsignal.h"
#include "streamclient/CRtpDemuxer.h"

#include <atomic>
#include <thread>
#include <vector>

class CRtspObj_tcp : public CBaseRtspcli {
public:
    CRtspObj_tcp();
    ~CRtspObj_tcp() override;

    int Open(rtspcli_t* handle, Rtsp_inArg_t* args) override;
    int Close() override;
    int Invite(char* id, char* ip, int port) override;
    int Bye(char* id) override;

private:
    bool signal();
    void taskthread();
    bool readInterleaved(std::vector<uint8_t>& packet, int* channel, int* length);
    bool answerSenderReport(const uint8_t* packet, int length);

    std::atomic<bool> m_stop{false};
    streamclient::RtspSignalling m_rtsp;
    streamclient::RtpReceptionStats m_stats;
    streamclient::PushTargets m_targets;
    CRtpDemuxer m_rtpDemuxer;
    std::string m_rtsprecvBuffer; // RTSP messages met while playing
    RtspRawCallback m_rawCallback = nullptr;
    RtspEventCallback m_eventCallback = nullptr;
    RtspDataCallback m_dataCallback = nullptr;
    void* m_userData = nullptr;
    std::thread m_thread;
};
