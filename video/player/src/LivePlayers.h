// The live players: CRtspPlayer plays "rtsp://" URLs, CRtpPlayer RTP from an
// "rtp://" UDP address or a camera's TCP video socket. Both receive through
// Streamclient and share LiveStream for queueing, decoding and delivery.
#pragma once

#include "CRoradIrazid_Base.h"
#include "LiveStream.h"

#include <map>
#include <mutex>

struct rtspcli_t;

class CRtspPlayer : public CRoradIrazid_Base {
public:
    CRtspPlayer();
    ~CRtspPlayer() override;

    int32_t OpenUrl(inArg_t arg) override;
    int32_t CloseUrl() override;
    void ChangeHandle(void* hwnd) override;
    int32_t ScreenShot(const char* path, int32_t type) override;
    int32_t Record(int32_t id, const char* path, int32_t on) override;
    int32_t ResetandPause(int32_t) override { return 0; }
    int32_t SeekFile(double) override { return 0; }
    // Releases everything once the session and the decode thread have ended.
    virtual int32_t Release();

private:
    static void onData(const char* data, int length, void* user, float timeDelta);
    static int onEvent(int event, void* user);
    void releaseAll();

    inArg_t m_arg;
    LiveStream m_live;
    rtspcli_t* m_session = nullptr;
    bool m_open = false;
    std::mutex m_recordLock;
    struct Recording {
        FILE* file = nullptr;
        bool written = false; // something was written: later units go in whole
    };
    std::map<int32_t, Recording> m_recordings;
};

class CRtpPlayer : public CRoradIrazid_Base {
public:
    CRtpPlayer();
    ~CRtpPlayer() override;

    int32_t OpenUrl(inArg_t arg) override;
    int32_t CloseUrl() override;
    void ChangeHandle(void* hwnd) override;
    int32_t ScreenShot(const char* path, int32_t type) override;
    int32_t Record(int32_t id, const char* path, int32_t on) override;
    int32_t ResetandPause(int32_t) override { return 0; }
    int32_t SeekFile(double) override { return 0; }
    virtual int32_t Release();

private:
    static void onData(const char* data, int length, void* user, float timeDelta);
    static int onEvent(int event, void* user);
    void releaseAll();
    void stopRecording();

    inArg_t m_arg;
    LiveStream m_live;
    rtspcli_t* m_session = nullptr;
    bool m_open = false;
    bool m_recording = false;  // guarded by the library's recording lock
    bool m_waitingSps = false;
};
