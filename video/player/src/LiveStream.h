// LiveStream: what the two live players share. Units from Streamclient are
// queued with a display time; one thread decodes them, saves requested
// pictures, converts and presents or hands over each picture.
#pragma once

#include "reelview/PlayerRoutines.h"
#include "reelview/Reelview.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <stdint.h>
#include <string>
#include <thread>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class LiveStream {
public:
    struct Config {
        float netcacheMs = 100.0f; // delay of the first picture after the first unit
        int queueLimit = 0;        // more queued units than this: backlog dropped (0: no limit)
        bool paced = false;        // wait for each unit's display time before delivering
    };

    LiveStream();
    ~LiveStream();

    // Takes the caller's record (modes, window, callback) and the player's settings.
    void configure(const inArg_t& arg, const Config& config);

    bool initFFmpeg();
    bool initD3d();
    bool startThread();
    // Sets the stop flag and waits for the decode thread.
    void stopThread();
    // Frees decoder, device, scaler, picture buffer and queued units.
    void release();

    // Queues one unit (Streamclient's thread). False when it was dropped.
    bool push(const char* data, int length, float timeDelta);

    // Saves the next decoded picture at `path` (event 3 or 4 follows).
    void requestPicture(const char* path, int32_t type);

    // Re-creates the device on another window.
    void changeWindow(void* hwnd);

    // Raises event 5 (the stream failed).
    void streamFailed();

    // Buffer capacity for a unit: 131072 x 2^k, the smallest that holds it; 0 when none does.
    static int64_t unitCapacity(int64_t length);
    size_t queued();
    double firstDisplayTime() const { return m_firstDisplay; }
    static double now();

private:
    struct Unit {
        std::unique_ptr<uint8_t[]> data;
        int64_t capacity = 0;
        int length = 0;
        double arrival = 0;
        double display = 0;
    };

    void run();
    void deliver(AVFrame* frame, double displayTime);
    // Scales the frame to width x height into the planes (output format).
    bool scale(AVFrame* frame, int width, int height, uint8_t* const planes[], const int strides[]);
    bool waitUntil(double displayTime);
    void savePending(AVFrame* frame);
    void clearQueue();

    inArg_t m_arg;
    Config m_config;

    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    std::mutex m_listLock;
    std::deque<std::unique_ptr<Unit>> m_queue;
    std::atomic<double> m_lastDisplay{-1.0};
    std::atomic<double> m_firstDisplay{0.0};

    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;

    std::mutex m_deviceLock; // presentation against ChangeHandle
    Dxrender_t* m_device = nullptr;
    int m_outputFormat = 0;  // AVPixelFormat of the pictures handed on
    int m_bytesPerPixel = 4;
    FitState m_fit;
    SwsContext* m_scaler = nullptr;
    uint8_t* m_picture[4] = {};
    int m_pictureStrides[4] = {};
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;

    std::mutex m_pictureLock;
    bool m_picturePending = false;
    std::string m_picturePath;
    int32_t m_pictureType = 0;
};
