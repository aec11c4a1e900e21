// The seven exports: handle bookkeeping and the choice of player by URL.
#include "reelview/Reelview.h"

#include "CRoradIrazid_Base.h"
#include "CH264EsPlay.h"
#include "CRoradIrazid_httpflv2.h"
#include "LivePlayers.h"

#include <cstring>
#include <mutex>
#include <new>
#include <set>

using reelview::say;

namespace {

// Guards g_handles, the handles open now: Reelview_OpenUrl adds one, Reelview_CloseUrl takes it
// out.
std::mutex g_handlesLock;
std::set<Reelview_t*> g_handles;

// The handle's player when the handle is one of ours and still open.
CRoradIrazid_Base* playerOf(Reelview_t* handle)
{
    std::lock_guard<std::mutex> guard(g_handlesLock);
    // The address is looked up before anything is read through it, so a pointer to a handle
    // already closed and freed gives null.
    return handle && g_handles.count(handle) ? handle->player : nullptr;
}

bool endsWith(const char* text, size_t length, const char* suffix)
{
    const size_t n = strlen(suffix);
    // The length test comes first, as a shorter text would make memcmp start before its beginning.
    return length >= n && memcmp(text + length - n, suffix, n) == 0;
}

// The player for a URL; null when no player of this build serves it.
CRoradIrazid_Base* createPlayer(const char* url)
{
    const size_t length = strlen(url);
    if (strncmp(url, "http://", 7) == 0) {
        say("------http----------\r\n");
        return new (std::nothrow) CRoradIrazid_httpflv2;
    }
    if (strncmp(url, "rtsp://", 7) == 0) {
        say("------rtsp----------\r\n");
        return new (std::nothrow) CRtspPlayer;
    }
    if (strncmp(url, "rtp://", 6) == 0 || length == 0) {
        say("------rtp----------\r\n");
        return new (std::nothrow) CRtpPlayer;
    }
    if (strncmp(url, "rtmp://", 7) == 0)
        return nullptr;
    // Case counts here, and ".h264" needs its own test because it does not end in ".264".
    if (endsWith(url, length, ".264") || endsWith(url, length, ".h264")
        || endsWith(url, length, ".H264")) {
        say("------h264----------\r\n");
        return new (std::nothrow) CH264EsPlay;
    }
    say("------delete newPlayer----------\r\n");
    return nullptr;
}

} // namespace

Reelview_t* Reelview_OpenUrl(inArg_t arg)
{
    say("------Reelview_OpenUrl----------\r\n");
    if (!arg.hwnd || !arg.callback) {
        say("Reelview_OpenUrl nullptr\r\n");
        return nullptr;
    }
    // arg is a copy, so the caller's record stays as it was. createPlayer's strlen relies on this
    // terminator.
    arg.url[sizeof arg.url - 1] = '\0';
    arg.user[sizeof arg.user - 1] = '\0';
    arg.password[sizeof arg.password - 1] = '\0';

    CRoradIrazid_Base* player = createPlayer(arg.url);
    if (!player)
        return nullptr;
    say("------OpenUrl start----------\r\n");
    if (player->OpenUrl(arg) < 0) {
        delete player;
        return nullptr;
    }
    auto* handle = new (std::nothrow) Reelview_t{player};
    if (!handle) {
        // The player is already open here, so it is closed before it is deleted, unlike one whose
        // OpenUrl failed.
        player->CloseUrl();
        delete player;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_handlesLock);
    g_handles.insert(handle);
    return handle;
}

// On success the caller's variable becomes null. A refused call leaves the handle open, to be
// closed later from outside the callback.
void Reelview_CloseUrl(Reelview_t*& handle)
{
    say("-----------Reelview_CloseUrl----------------\r\n");
    Reelview_t* h = handle;
    {
        std::lock_guard<std::mutex> guard(g_handlesLock);
        if (!h || !g_handles.count(h)) {
            say("-----------Reelview_CloseUrl NULL----------------\r\n");
            return;
        }
        // The close waits for the threads the callback runs on.
        if (reelview::insideCallback()) {
            say("-----------Reelview_CloseUrl refused inside the callback----------------\r\n");
            return;
        }
        // Erasing under the lock lets only one of two simultaneous closes go on. The lock is
        // released before CloseUrl, since a callback may call another export that needs it while
        // the close waits for that callback's thread.
        g_handles.erase(h);
    }
    say("-----------Reelview_CloseUrl begin----------------\r\n");
    h->player->CloseUrl();
    delete h->player;
    delete h;
    handle = nullptr;
}

void Reelview_ChangeHandle(Reelview_t*& handle, void* hwnd)
{
    // A null window is ignored, as is a handle that is not open.
    if (CRoradIrazid_Base* player = playerOf(handle); player && hwnd)
        player->ChangeHandle(hwnd);
}

roradIrazIdrorCodeType Reelview_ScreenShot(Reelview_t*& handle, const char* path,
                                           flashPlayScreenshotType type)
{
    CRoradIrazid_Base* player = playerOf(handle);
    if (!player)
        return RORADIRAZID_ERROR;
    // Each nonzero result of the player becomes the same error code as a handle that is not open.
    return player->ScreenShot(path, type) == 0 ? RORADIRAZID_OK : RORADIRAZID_ERROR;
}

roradIrazIdrorCodeType Reelview_Record(int32_t id, Reelview_t*& handle, const char* path,
                                       int32_t on)
{
    CRoradIrazid_Base* player = playerOf(handle);
    if (!player)
        return RORADIRAZID_ERROR;
    return player->Record(id, path, on) == 0 ? RORADIRAZID_OK : RORADIRAZID_ERROR;
}

int32_t Reelview_ResetandPause(Reelview_t*& handle, int32_t command)
{
    CRoradIrazid_Base* player = playerOf(handle);
    // 1 stands for a handle that is not open; otherwise the player's own result is passed on.
    return player ? player->ResetandPause(command) : 1;
}

int32_t Reelview_SeekFile(Reelview_t*& handle, double position)
{
    CRoradIrazid_Base* player = playerOf(handle);
    // The position is a fraction of the file: the file player accepts 0.5 and refuses 1.0 and -0.1
    // with -1.
    return player ? player->SeekFile(position) : 1;
}
