// The live players: CRtspPlayer plays "rtsp://" URLs, CRtpPlayer RTP from an
// "rtp://" UDP address or a camera's TCP video socket. Both receive through
// Streamclient and share LiveStream for queueing, decoding and delivery.
#pragma once

#include "CRoradIrazid_Base.h"
#include "LiveStream.h"

#include <map>
#include <mutex>

struct rtspcli_t;
struct Rtsp_inArg_t;

// What the two live players have in common: the stream and its session, and
// the calls that only pass through to the stream. They differ in how they
// open the session and in how they record.
class LivePlayer : public CRoradIrazid_Base {
public:
    void ChangeHandle(void* hwnd) override;
    int32_t ScreenShot(const char* path, int32_t type) override;
    int32_t ResetandPause(int32_t) override { return 0; }
    int32_t SeekFile(double) override { return 0; }

protected:
    // Opens the session and starts decoding, or undoes what was done and
    // returns -1. Each failure is logged as its step's message and `tail`.
    int32_t startSession(const Rtsp_inArg_t& rtsp, const char* tail);

    inArg_t m_arg;
    LiveStream m_live;
    rtspcli_t* m_session = nullptr;
    bool m_open = false;
};

class CRtspPlayer : public LivePlayer {
public:
    CRtspPlayer();
    ~CRtspPlayer() override;

    int32_t OpenUrl(inArg_t arg) override;
    int32_t CloseUrl() override;
    int32_t Record(int32_t id, const char* path, int32_t on) override;
    // Releases everything once the session and the decode thread have ended.
    virtual int32_t Release();

private:
    static void onData(const char* data, int length, void* user, float timeDelta);
    static int onEvent(int event, void* user);
    void releaseAll();

    std::mutex m_recordLock;
    struct Recording {
        FILE* file = nullptr;
        bool written = false; // something was written: later units go in whole
    };
    std::map<int32_t, Recording> m_recordings;
};

class CRtpPlayer : public LivePlayer {
public:
    CRtpPlayer();
    ~CRtpPlayer() override;

    int32_t OpenUrl(inArg_t arg) override;
    int32_t CloseUrl() override;
    int32_t Record(int32_t id, const char* path, int32_t on) override;
    virtual int32_t Release();

private:
    static void onData(const char* data, int length, void* user, float timeDelta);
    static int onEvent(int event, void* user);
    void releaseAll();
    void stopRecording();

    bool m_recording = false;  // guarded by the library's recording lock
    bool m_waitingSps = false;
};
