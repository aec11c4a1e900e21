// The four exports: handle bookkeeping and the choice of session by mode.
#include "streamclient/Streamclient.h"

#include "CBaseRtspcli.h"
#include "CH264_To_Rtp.h"
#include "CRtpObj_tcp.h"
#include "CRtpObj_udp.h"
#include "CRtspObj_tcp.h"
#include "CRtspObj_udp.h"
#include "sessionsupport.h"

#include <mutex>
#include <new>
#include <set>

using streamclient::trace;

namespace {

// Handles given out by OpenRtspUrl and not yet closed. The lock guards this set; a session's Open,
// Close, Invite and Bye run outside it.
std::mutex g_handlesLock;
std::set<rtspcli_t*> g_handles;

// The session class for a mode; null for a kind this build does not serve.
CBaseRtspcli* createSession(int mode)
{
    switch (mode) {
    case RTSP_MODE_RTSP_TCP:
        return new (std::nothrow) CRtspObj_tcp;
    case RTSP_MODE_RTSP_UDP:
        return new (std::nothrow) CRtspObj_udp;
    case RTSP_MODE_RTP_UDP:
        return new (std::nothrow) CRtpObj_udp;
    case RTSP_MODE_CAMERA_TCP:
        return new (std::nothrow) CRtpObj_tcp;
    // Any other mode value ends here too, so a null result means that the allocation failed.
    default:
        return new (std::nothrow) CH264_To_Rtp;
    }
}

bool isOpenHandle(rtspcli_t* handle)
{
    // The pointer is only compared, not read, so a handle already closed is recognised without
    // touching its memory.
    std::lock_guard<std::mutex> guard(g_handlesLock);
    return handle && g_handles.count(handle) != 0;
}

} // namespace

rtspcli_t* OpenRtspUrl(Rtsp_inArg_t args)
{
    if (!args.eventCallback)
        return nullptr;
    // Texts from the caller may lack their terminator.
    args.url[sizeof args.url - 1] = '\0';
    args.user[sizeof args.user - 1] = '\0';
    args.password[sizeof args.password - 1] = '\0';
    args.localIp[sizeof args.localIp - 1] = '\0';

    auto* handle = new (std::nothrow) rtspcli_t{};
    if (!handle)
        return nullptr;
    CBaseRtspcli* session = createSession(args.mode);
    // Deleting null does nothing, so a failed allocation and a failed Open share this path. The
    // handle joins the set only after Open returned 0.
    if (!session || session->Open(handle, &args) != 0) {
        delete session;
        delete handle;
        return nullptr;
    }
    handle->session = session;
    std::lock_guard<std::mutex> guard(g_handlesLock);
    g_handles.insert(handle);
    return handle;
}

int Close_Rtsp(rtspcli_t*& handle)
{
    rtspcli_t* h = handle;
    {
        std::lock_guard<std::mutex> guard(g_handlesLock);
        if (!h || !g_handles.count(h))
            return -1;
        // Tested before the erase, so a refused handle stays registered and can still be closed
        // from outside the callback.
        if (streamclient::SessionThreadMark::isOn(h->session)) {
            trace("Close_Rtsp refused inside a callback\r\n");
            return -1;
        }
        // Erasing under the lock lets one of two simultaneous calls go on; the other finds no
        // handle and returns -1.
        g_handles.erase(h);
    }
    if (h->session) {
        h->session->Close();
        delete h->session;
    }
    delete h;
    handle = nullptr;
    return 0;
}

int Invite(rtspcli_t* handle, char* id, char* ip, int port)
{
    if (!isOpenHandle(handle) || !handle->session)
        return -1;
    return handle->session->Invite(id, ip, port);
}

int Bye(rtspcli_t* handle, char* id)
{
    if (!isOpenHandle(handle) || !handle->session)
        return -1;
    return handle->session->Bye(id);
}
