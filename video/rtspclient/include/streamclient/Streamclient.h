// Streamclient: receives live H.264 video over RTSP or RTP and pushes H.264
// to media servers, behind four flat functions.
//
// A caller fills an Rtsp_inArg_t, opens it with OpenRtspUrl and gets a handle;
// the session then calls back on threads of its own until Close_Rtsp.
#pragma once

#include "streamclient/StreamclientExport.h"

#include <stdint.h>

// Session events (first argument of RtspEventCallback).
enum {
    RTSP_EVENT_STREAM_ENDED = 3, // receiving ended on its own; no more data comes
    RTSP_EVENT_FILE_SENT = 4,    // the push sender reached the end of its file
};

// Session kinds (Rtsp_inArg_t::mode). Any other value opens the H.264 file
// push sender.
enum {
    RTSP_MODE_RTSP_TCP = 0,   // RTSP, RTP interleaved on the RTSP connection
    RTSP_MODE_RTSP_UDP = 1,   // RTSP, RTP and RTCP over UDP
    RTSP_MODE_RTP_UDP = 2,    // plain RTP on the UDP address "rtp://host:port"
    RTSP_MODE_CAMERA_TCP = 3, // camera video framing on the caller's TCP socket
};

// Session event; the result is ignored.
typedef int (*RtspEventCallback)(int event, void* userData);
// One access unit in Annex-B form, valid only during the call. timeDelta is
// the time in seconds from this unit to the next one.
typedef void (*RtspDataCallback)(const char* data, int length, void* userData, float timeDelta);
// One RTP packet as received (header included).
typedef void (*RtspRawCallback)(char* packet, int length, void* userData);

// The open record, passed by value. Texts are copied; callbacks, `socket` and
// `userData` must stay valid until the session is closed.
struct Rtsp_inArg_t {
    char url[1024];
    char user[64];
    char password[64];
    char localIp[32];
    RtspRawCallback rawCallback;     // may be null; replaces dataCallback in modes 0, 2, 3
    void* reserved1;
    RtspEventCallback eventCallback; // required
    void* reserved2;
    RtspDataCallback dataCallback;   // may be null
    int32_t mode;
    int32_t* socket;                 // mode 3: the caller's variable holding a connected socket
    void* userData;
};

class CBaseRtspcli;

// The handle: allocated and freed by the library.
struct rtspcli_t {
    void* reserved;
    CBaseRtspcli* session;
};

// Opens a session; null on failure (no event callback, bad address, socket).
STREAMCLIENT_API rtspcli_t* OpenRtspUrl(Rtsp_inArg_t args);

// Stops the session's threads, frees it and nulls `handle`. Returns 0, or -1
// for a handle that is null or not open, and when called from one of the
// session's own callbacks (which run on the thread Close_Rtsp would wait for).
STREAMCLIENT_API int Close_Rtsp(rtspcli_t*& handle);

// Starts (Invite) or stops (Bye) pushing the session's video to a media
// server known by `id`; -1 for a bad handle.
STREAMCLIENT_API int Invite(rtspcli_t* handle, char* id, char* ip, int port);
STREAMCLIENT_API int Bye(rtspcli_t* handle, char* id);
