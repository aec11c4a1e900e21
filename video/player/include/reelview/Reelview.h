// Reelview: opens a video source by URL, decodes its H.264 with FFmpeg and
// shows it in the caller's window or hands each picture to the caller.
//
// Seven flat functions. A handle comes from Reelview_OpenUrl and goes back by
// reference to the others; Reelview_CloseUrl frees it and nulls it.
#pragma once

#include "reelview/ReelviewExport.h"

#include <stdint.h>

// Events raised through PlayEventCallback.
enum {
    REELVIEW_EVENT_PICTURE_SAVED = 3,   // data: picture path
    REELVIEW_EVENT_PICTURE_FAILED = 4,  // data: picture path
    REELVIEW_EVENT_STREAM_FAILED = 5,   // the stream ended or failed
    REELVIEW_EVENT_PACKET = 6,          // HTTP-FLV: one video packet queued
    REELVIEW_EVENT_PICTURE = 7,         // data: packed pixels; a, b: width, height
    REELVIEW_EVENT_PICTURE_BUFFER = 8,  // data: a uint8_t* slot; a, b: width, height (see below)
    REELVIEW_EVENT_FILE_END = 100,      // file play reached its last frame
    REELVIEW_EVENT_FILE_POSITION = 101, // a, b: position and length in seconds
    REELVIEW_EVENT_FILE_INDEXED = 404,  // the file has been indexed to its end
};

// callback(event, userData, data, 0, a, b, x, y); the result is ignored.
// Runs on the player's threads; must not close the handle.
//
// Event 8 comes before each event 7 of 4-byte (BGRA) pictures: the callback
// may put into the slot a buffer of its own of a x b x 4 bytes, rows a x 4
// apart, which it leaves alone until the next event 7 or 8; the picture is
// then scaled straight into it and event 7 hands that buffer back. Left
// null, the player uses its own buffer, which it reuses once event 7 returns.
typedef int (*PlayEventCallback)(int32_t event, void* userData, char* data, int32_t zero,
                                 int32_t a, int32_t b, float x, float y);

// The open record, passed by value.
struct REELVIEW_API inArg_t {
    char url[1024];            // URL or file path; decides the player
    char localIp[16];          // not read
    PlayEventCallback callback; // required
    int32_t displayMode;       // 1 stretch to the window, 2 keep the aspect ratio
    int32_t outputMode;        // 1 present in the window, 2 event 7 fitted, 3 event 7 decoded size
    void* userData;            // handed back to the callback
    void* hwnd;                // required: window the pictures are fitted to and shown in
    int32_t channel;           // HTTP-FLV: number of its log file
    char user[128];            // RTSP user name
    char password[128];        // RTSP password
    int32_t timeoutMs;         // HTTP-FLV connect wait
    int32_t reserved;
    int32_t* socket;           // RTP with transport 1: the caller's connected camera socket
    int32_t transport;         // RTP: 1 the socket above, otherwise UDP at `url`

    inArg_t(); // defaults: "0.0.0.0", modes 1, timeout 500, reserved 1000, transport 2
};

// The handle.
class CRoradIrazid_Base;
struct Reelview_t {
    CRoradIrazid_Base* player;
};

// Result of Reelview_ScreenShot and Reelview_Record.
enum roradIrazIdrorCodeType {
    RORADIRAZID_OK = 0,    // the player's operation returned 0
    RORADIRAZID_ERROR = 1, // any other result, or a bad handle
};

// Picture format of Reelview_ScreenShot; any other value is PNG.
enum flashPlayScreenshotType {
    SCREENSHOT_JPEG = 0,
    SCREENSHOT_BMP = 1,
    SCREENSHOT_PNG = 2,
};

// Opens a player for the URL; null for a missing window or callback, a URL
// no player serves, or a failed open.
REELVIEW_API Reelview_t* Reelview_OpenUrl(inArg_t arg);

// Closes the player, waits for its threads, frees the handle and nulls it.
// Refused (nothing happens) for a bad handle and from inside the callback.
REELVIEW_API void Reelview_CloseUrl(Reelview_t*& handle);

// Moves presentation to another window.
REELVIEW_API void Reelview_ChangeHandle(Reelview_t*& handle, void* hwnd);

// Asks for the next decoded picture to be saved at `path`; event 3 or 4 follows.
REELVIEW_API roradIrazIdrorCodeType Reelview_ScreenShot(Reelview_t*& handle, const char* path,
                                                        flashPlayScreenshotType type);

// Starts or stops recording the received stream into an H.264 file.
REELVIEW_API roradIrazIdrorCodeType Reelview_Record(int32_t id, Reelview_t*& handle,
                                                    const char* path, int32_t on);

// Play, reverse or pause (file player); 1 for a bad handle.
REELVIEW_API int32_t Reelview_ResetandPause(Reelview_t*& handle, int32_t command);

// Seeks to a fraction of the file (file player); 1 for a bad handle.
REELVIEW_API int32_t Reelview_SeekFile(Reelview_t*& handle, double position);
