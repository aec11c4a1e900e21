// CBaseRtspcli: the abstract session behind a Streamclient handle.
#pragma once

#include "streamclient/Streamclient.h"

class CBaseRtspcli {
public:
    virtual ~CBaseRtspcli() = default;

    // 0 when the session runs; -1 when it failed to start (and released what it took).
    virtual int Open(rtspcli_t* handle, Rtsp_inArg_t* args) = 0;
    // Stops and waits for the session's threads, releases sockets and buffers;
    // no callback comes after it returns.
    virtual int Close() = 0;
    virtual int Invite(char* id, char* ip, int port) = 0;
    virtual int Bye(char* id) = 0;
};
