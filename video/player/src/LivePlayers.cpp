/*
 * Connects Streamclient sessions to a LiveStream for two kinds of player. OpenUrl configures the
 * stream, fills in the session's arguments and leaves the rest to startSession; from then on
 * onData pushes the received units into the stream's queue and appends them to a running
 * recording. A close ends the session first, because its callbacks use the stream, then the decode
 * thread, and frees things last. CRtspPlayer keeps its own recordings by id under its own lock,
 * while the CRtpPlayer objects share one file under a global lock.
 */
#include "LivePlayers.h"

#include <streamclient/Streamclient.h>

#include <cstring>
#include <string>

using reelview::say;

namespace {

const char kSettingsFile[] = "Nuvplayer20170124.ini";

// Gives the delay in milliseconds before the first picture; the fallback differs by player, 100
// for RTSP and 1000 for RTP.
float readNetcache(uint32_t fallback)
{
    const std::string path = std::string(Reelview_BaseFolder()) + "/" + kSettingsFile;
    return static_cast<float>(ReadIniUInt(path.c_str(), "cache", "netcache", fallback));
}

// Position of the first 00 00 00 01 67 (start code and SPS header), or -1.
int findSps(const char* data, int length)
{
    // Data shorter than five bytes fails the condition at once and gives -1.
    for (int p = 0; p + 5 <= length; ++p)
        if (data[p] == 0 && data[p + 1] == 0 && data[p + 2] == 0 && data[p + 3] == 1
            && data[p + 4] == 0x67)
            return p;
    return -1;
}

// The RTP players' one recording file, shared by the whole library.
struct RtpRecording {
    // Guards the file and the owner as well as the players' own recording flags. The owner is set
    // exactly while that player's m_recording is true.
    std::mutex lock;
    FILE* file = nullptr;
    const CRtpPlayer* owner = nullptr;
};
RtpRecording g_rtpRecording;

} // namespace

// --- LivePlayer ---------------------------------------------------------------

int32_t LivePlayer::startSession(const Rtsp_inArg_t& rtsp, const char* tail)
{
    // A step is tried only when the one before it succeeded. The session comes first, so units may
    // arrive before the decoder exists; they wait in the queue, which is why configure must have
    // run already.
    m_session = OpenRtspUrl(rtsp);
    if (!m_session) {
        say("OpenRtspUrl err%s", tail);
    } else if (!m_live.initFFmpeg()) {
        say("InitFFmpeg err%s", tail);
    } else if (!m_live.initD3d()) {
        say("InitD3d err%s", tail);
    } else if (!m_live.startThread()) {
        say("video_read_decode_render_thread err%s", tail);
    } else {
        m_open = true;
        return 0;
    }
    // The session goes before the stream, since its data callback pushes into it.
    if (m_session)
        Close_Rtsp(m_session);
    m_live.release();
    return -1;
}

void LivePlayer::ChangeHandle(void* hwnd) { m_live.changeWindow(hwnd); }

// The 0 only says that the request was noted. The outcome comes later through the callback, once a
// frame has been decoded and saved.
int32_t LivePlayer::ScreenShot(const char* path, int32_t type)
{
    m_live.requestPicture(path, type);
    return 0;
}

// --- CRtspPlayer --------------------------------------------------------------

CRtspPlayer::CRtspPlayer() = default;

CRtspPlayer::~CRtspPlayer()
{
    // Done here because the recordings, which onData uses, are destroyed right after this body.
    if (m_open)
        CloseUrl();
}

int32_t CRtspPlayer::OpenUrl(inArg_t arg)
{
    LiveStream::Config config;
    config.netcacheMs = readNetcache(100);
    // A push that finds more than 50 units waiting empties the queue. Without pacing, pictures go
    // out as soon as they are decoded.
    config.queueLimit = 50;
    config.paced = false;
    m_arg = arg;
    m_live.configure(arg, config);

    Rtsp_inArg_t rtsp{};
    // Streamclient's fields hold 63 characters; longer ones would be cut, so
    // they are refused rather than sent wrong.
    if (strnlen(arg.user, sizeof arg.user) >= sizeof rtsp.user
        || strnlen(arg.password, sizeof arg.password) >= sizeof rtsp.password) {
        say("OpenRtspUrl err! user or password too long\r\n");
        return -1;
    }
    // The precision keeps the read inside arg.url even when that array holds no terminator.
    snprintf(rtsp.url, sizeof rtsp.url, "%.*s", int(sizeof arg.url - 1), arg.url);
    // rtsp starts zeroed and at most size - 1 bytes are copied, so both texts stay terminated.
    memcpy(rtsp.user, arg.user, strnlen(arg.user, sizeof rtsp.user - 1));
    memcpy(rtsp.password, arg.password, strnlen(arg.password, sizeof rtsp.password - 1));
    strcpy(rtsp.localIp, "0.0.0.0");
    rtsp.eventCallback = onEvent;
    rtsp.dataCallback = onData;
    rtsp.mode = RTSP_MODE_RTSP_TCP;
    rtsp.userData = this;
    return startSession(rtsp, "!\r\n");
}

void CRtspPlayer::onData(const char* data, int length, void* user, float timeDelta)
{
    auto* self = static_cast<CRtspPlayer*>(user);
    // A unit that the stream refuses is not recorded either.
    if (!self->m_live.push(data, length, timeDelta))
        return;
    std::lock_guard<std::mutex> guard(self->m_recordLock);
    for (auto& entry : self->m_recordings) {
        Recording& recording = entry.second;
        if (!recording.file)
            continue;
        // A recording begins at the first SPS, since nothing before it could be decoded. When that
        // is at byte 6 of a 500-byte unit, 494 bytes are written; later units go in whole.
        const int from = recording.written ? 0 : findSps(data, length);
        if (from >= 0) {
            fwrite(data + from, 1, static_cast<size_t>(length - from), recording.file);
            recording.written = true;
        }
        fflush(recording.file);
    }
}

int CRtspPlayer::onEvent(int event, void* user)
{
    // The end of the stream is only reported to the player's callback; the player stays open until
    // it is closed.
    if (event == RTSP_EVENT_STREAM_ENDED)
        static_cast<CRtspPlayer*>(user)->m_live.streamFailed();
    return 0;
}

int32_t CRtspPlayer::CloseUrl()
{
    say("-----------CloseUrl----------------\r\n");
    if (!m_open)
        return 0;
    if (m_session)
        Close_Rtsp(m_session);
    say("-----------Close_Rtsp end----------------\r\n");
    m_live.stopThread();
    say("-----------WaitForMultipleObjects end----------------\r\n");
    releaseAll();
    say("-----------CloseUrl 0 end----------------\r\n");
    return 0;
}

int32_t CRtspPlayer::Release()
{
    if (m_session)
        Close_Rtsp(m_session);
    m_live.stopThread();
    releaseAll();
    return 0;
}

// The decode thread must have ended, because the decoder it uses is freed here. The lock keeps a
// Record call on another thread away from the files being closed.
void CRtspPlayer::releaseAll()
{
    m_live.release();
    std::lock_guard<std::mutex> guard(m_recordLock);
    for (auto& entry : m_recordings)
        if (entry.second.file)
            fclose(entry.second.file);
    m_recordings.clear();
    m_open = false;
}

// Keeps one recording per id. An `on` of 1 starts one, or gives -1 when the id is already known;
// any other value stops it, or gives -2 for an unknown id.
int32_t CRtspPlayer::Record(int32_t id, const char* path, int32_t on)
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    auto it = m_recordings.find(id);
    if (it != m_recordings.end()) {
        if (on == 1)
            return -1;
        if (!it->second.file)
            return 0;
        fclose(it->second.file);
        m_recordings.erase(it);
        return 1;
    }
    if (on != 1)
        return -2;
    // Append mode keeps what an existing file already holds.
    m_recordings[id].file = path ? fopen(path, "ab+") : nullptr;
    return 1;
}

// --- CRtpPlayer ---------------------------------------------------------------

CRtpPlayer::CRtpPlayer() = default;

CRtpPlayer::~CRtpPlayer()
{
    if (m_open)
        CloseUrl();
}

int32_t CRtpPlayer::OpenUrl(inArg_t arg)
{
    say("-----------OpenUrl--------\r\n");
    LiveStream::Config config;
    config.netcacheMs = readNetcache(1000);
    // A limit of 0 turns dropping off, and pacing holds pictures for their display time. With a
    // cache of 1000 ms, a first unit arriving at 10.0 s with a delta of 0.04 is due at 11.04 s.
    config.queueLimit = 0;
    config.paced = true;
    m_arg = arg;
    m_live.configure(arg, config);

    Rtsp_inArg_t rtsp{};
    strcpy(rtsp.localIp, "0.0.0.0");
    rtsp.eventCallback = onEvent;
    rtsp.dataCallback = onData;
    rtsp.userData = this;
    // Transport 1 plays from a socket the caller supplies, and the session gets the pointer itself
    // rather than the descriptor; the URL then stays empty.
    if (arg.transport == 1) {
        if (!arg.socket) {
            say("OpenRtspUrl err------------ no socket\r\n");
            return -1;
        }
        say("OpenUrl------------%d\r\n", *arg.socket);
        rtsp.mode = RTSP_MODE_CAMERA_TCP;
        rtsp.socket = arg.socket;
    } else {
        rtsp.mode = RTSP_MODE_RTP_UDP;
        snprintf(rtsp.url, sizeof rtsp.url, "%.*s", int(sizeof arg.url - 1), arg.url);
    }
    return startSession(rtsp, "------------\r\n");
}

void CRtpPlayer::onData(const char* data, int length, void* user, float timeDelta)
{
    auto* self = static_cast<CRtpPlayer*>(user);
    if (!self->m_live.push(data, length, timeDelta))
        return;
    // Taken after the push, so a slow file write by another player does not delay queueing this
    // unit. The flags below may be read only under this lock.
    std::lock_guard<std::mutex> guard(g_rtpRecording.lock);
    if (!self->m_recording || g_rtpRecording.owner != self || !g_rtpRecording.file)
        return;
    int from = 0;
    if (self->m_waitingSps) {
        from = findSps(data, length);
        if (from < 0)
            return;
        self->m_waitingSps = false;
    }
    fwrite(data + from, 1, static_cast<size_t>(length - from), g_rtpRecording.file);
    fflush(g_rtpRecording.file);
}

int CRtpPlayer::onEvent(int event, void* user)
{
    if (event == RTSP_EVENT_STREAM_ENDED)
        static_cast<CRtpPlayer*>(user)->m_live.streamFailed();
    return 0;
}

int32_t CRtpPlayer::CloseUrl()
{
    if (!m_open)
        return 0;
    if (m_session)
        Close_Rtsp(m_session);
    // The decode thread is always waited for: what it uses is freed next.
    m_live.stopThread();
    releaseAll();
    return 0;
}

int32_t CRtpPlayer::Release() { return CloseUrl(); }

// The caller must hold g_rtpRecording.lock. Taking it here again would deadlock, as std::mutex is
// not recursive.
void CRtpPlayer::stopRecording()
{
    if (m_recording && g_rtpRecording.owner == this) {
        if (g_rtpRecording.file)
            fclose(g_rtpRecording.file);
        g_rtpRecording.file = nullptr;
        g_rtpRecording.owner = nullptr;
    }
    m_recording = false;
    m_waitingSps = false;
}

void CRtpPlayer::releaseAll()
{
    m_live.release();
    {
        std::lock_guard<std::mutex> guard(g_rtpRecording.lock);
        stopRecording();
    }
    m_open = false;
}

// Works as a switch and ignores id and on: while recording, any call stops it, even one with a
// path. Starting and stopping both return 1, a start without a path 0.
int32_t CRtpPlayer::Record(int32_t /*id*/, const char* path, int32_t /*on*/)
{
    std::lock_guard<std::mutex> guard(g_rtpRecording.lock);
    if (m_recording) {
        stopRecording();
        return 1;
    }
    if (!path)
        return 0;
    // One recording file for all RTP players: a second one is refused while
    // another player records, instead of taking the file from it.
    if (g_rtpRecording.owner && g_rtpRecording.owner != this)
        return -1;
    g_rtpRecording.file = fopen(path, "ab+");
    g_rtpRecording.owner = this;
    // Makes onData skip units until one contains an SPS, where the recording then begins.
    m_waitingSps = true;
    m_recording = true;
    return 1;
}
