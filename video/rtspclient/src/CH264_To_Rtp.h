// CH264_To_Rtp: pushes an H.264 Annex-B file to invited media servers. One
// thread reads the file's NAL units from start to end at 25 units a second,
// packs each into RTP (single packet or FU-A fragments of 1400 bytes) and
// sends every packet to all targets in the push framing.
#pragma once

#include "CBaseRtspcli.h"
#include "annexbreader.h"
#include "pushtargets.h"

#include <atomic>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <thread>
#include <vector>

class CH264_To_Rtp : public CBaseRtspcli {
public:
    static constexpr int kMaxUnit = 8000000;
    static constexpr int kMaxPiece = 1400;
    static constexpr int kMaxPath = 255;

    CH264_To_Rtp();
    ~CH264_To_Rtp() override;

    // The file path is `url`; -1 for an empty or over-long path.
    int Open(rtspcli_t* handle, Rtsp_inArg_t* args) override;
    // Stops the file thread and drops all targets; returns 1.
    int Close() override;
    int Invite(char* id, char* ip, int port) override;
    int Bye(char* id) override;

private:
    using Nalu = streamclient::AnnexbUnit;

    void fileThread();
    void sendUnit(const Nalu& nalu);
    void sendPacket(const uint8_t* packet, int length);
    void sleepUnit();

    std::atomic<bool> m_stop{false};
    std::string m_path;
    RtspEventCallback m_eventCallback = nullptr;
    void* m_userData = nullptr;
    streamclient::PushTargets m_targets;
    std::thread m_thread;
    uint16_t m_sequence = 0;
    uint32_t m_timestamp = 0;
};
