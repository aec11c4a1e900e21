// CH264EsPlay: plays a raw H.264 file (Annex-B, ".264", ".h264", ".H264")
// at 25 pictures a second, forward or backward, with pause and seek, and
// reports the position through the event callback. An indexer thread finds
// the frames while a render thread decodes and presents them.
#pragma once

#include "CRoradIrazid_Base.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <stdint.h>
#include <stdio.h>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class CH264EsPlay : public CRoradIrazid_Base {
public:
    CH264EsPlay();
    ~CH264EsPlay() override;

    // 0, -10 when the file does not exist, -1 on another failure.
    int32_t OpenUrl(inArg_t arg) override;
    int32_t CloseUrl() override;
    void ChangeHandle(void*) override {}
    int32_t ScreenShot(const char*, int32_t) override { return 0; }
    int32_t Record(int32_t, const char*, int32_t) override { return 0; }
    // 0 play forward, 1 backward, -1 pause; -1 while the last command waits.
    int32_t ResetandPause(int32_t command) override;
    // Seeks to a fraction 0 <= position < 1 of the frames; -1 outside.
    int32_t SeekFile(double position) override;

    struct Frame {
        int64_t start = 0; // file offsets: files beyond 2 GiB are fine
        int64_t length = 0;
        bool key = false;
    };

private:
    void indexThread();
    void renderThread();
    void takeCommands(bool* reset);
    int chooseNext();
    bool readFrame(int n, std::vector<uint8_t>& out);
    bool decodeForward(int n);
    bool decodeGroupBackward(int n);
    void decodeQuietly(int from, int to);
    void present(AVFrame* frame);
    void pace();
    void positionEvent(int n, bool forced);
    void clearCache();
    int keyBefore(int n);

    inArg_t m_arg;
    std::string m_path;
    FILE* m_file = nullptr;
    std::vector<uint8_t> m_packetBuffer;

    std::mutex m_indexLock;
    std::vector<Frame> m_index;
    std::atomic<bool> m_indexComplete{false};
    std::atomic<int> m_totalFrames{0}; // stored once indexing is complete

    std::mutex m_commandLock;
    std::deque<int32_t> m_commands;
    bool m_commandSlotFree = false;
    bool m_seekPending = false;
    double m_seekFraction = 1.0;
    bool m_resumePausedAfterSeek = false;

    std::atomic<bool> m_stop{false};
    bool m_paused = false;
    int m_direction = 0;
    int m_current = -1;

    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;    // the picture shown last
    std::map<int, AVFrame*> m_cache; // backward play: decoded group
    Dxrender_t* m_device = nullptr;
    int m_outputFormat = 0;
    FitState m_fit;
    SwsContext* m_scaler = nullptr;
    uint8_t* m_picture[4] = {};
    int m_pictureStrides[4] = {};
    int m_pictureWidth = 0, m_pictureHeight = 0;
    int64_t m_lastPresent = -1;

    std::thread m_indexer, m_renderer;
    bool m_open = false;
};
