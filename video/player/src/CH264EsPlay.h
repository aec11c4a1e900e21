// CH264EsPlay: plays a raw H.264 file (Annex-B, ".264", ".h264", ".H264")
// at 25 pictures a second, forward or backward, with pause and seek, and
// reports the position through the event callback. An indexer thread finds
// the frames while a render thread decodes and presents them; in backward
// play a worker decodes the next group down while the current one is shown.
// Frame numbers count pictures in display order.
#pragma once

#include "CRoradIrazid_Base.h"
#include "H264Index.h"

#include <atomic>
#include <deque>
#include <memory>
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

    using Frame = H264Index::Frame;

private:
    // One decoder fed with the file's frames in order from a key frame. It
    // gives the pictures in display order: frames are sent while the decoder
    // needs more input (B-frames hold pictures back), and at the end of the
    // index it is drained.
    struct Feed {
        AVCodecContext* decoder = nullptr;
        AVPacket* packet = nullptr;
        FILE* file = nullptr;
        bool ownFile = false;
        std::vector<uint8_t> buffer;
        int next = 0;          // next frame to send
        bool draining = false; // the end of the file was sent
    };
    enum Outcome { Picture, NotYet, Ended };

    // Reverse play: the pictures of frames first..last of one group, decoded
    // on a thread of its own while the group above is being shown.
    struct Worker {
        int first = 0, last = 0;
        std::vector<AVFrame*> pictures; // frame first + i
        std::atomic<bool> done{false};
        std::atomic<bool> abort{false};
        std::thread thread;
    };

    void indexThread();
    void renderThread();
    void takeCommands(bool* reset);
    int chooseNext();
    int chooseBackward();
    bool openFeed(Feed& feed, FILE* file);
    void closeFeed(Feed& feed);
    void restartFeed(Feed& feed, int keyFrame);
    Outcome nextPicture(Feed& feed, AVFrame* out);
    bool readFrame(Feed& feed, int n);
    bool showNext(int n);
    void decodeGroup(Worker* worker);
    void scheduleWorkers();
    void stopWorkers();
    void present(AVFrame* frame);
    void pace();
    void positionEvent(int n, bool forced);
    int keyBefore(int n);

    inArg_t m_arg;
    std::string m_path;
    FILE* m_file = nullptr; // read by the main feed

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

    Feed m_main;                       // forward play, seek and reset
    AVFrame* m_frame = nullptr;        // the picture shown last (display frame m_current)
    AVFrame* m_decoded = nullptr;      // scratch picture of the main feed
    std::deque<std::unique_ptr<Worker>> m_workers; // front: the group being shown backwards
    int m_lowest = -1;                 // lowest frame handed to a worker, -1 when none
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
