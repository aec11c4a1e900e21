// CRoradIrazid_httpflv2: plays a live FLV stream served over HTTP ("http://"
// URLs). A receive thread sends the request and reads the answer with
// FlvReader, which hands over the H.264 packets; LiveStream decodes them and
// presents every picture in the caller's window. Audio is read and dropped.
#pragma once

#include "CRoradIrazid_Base.h"
#include "LiveStream.h"

#include <atomic>
#include <stdint.h>
#include <string>
#include <thread>

class CRoradIrazid_httpflv2 : public CRoradIrazid_Base {
public:
    CRoradIrazid_httpflv2();
    ~CRoradIrazid_httpflv2() override;

    int32_t OpenUrl(inArg_t arg) override;
    int32_t CloseUrl() override;
    void ChangeHandle(void*) override {}
    int32_t ScreenShot(const char*, int32_t) override { return 0; }
    int32_t Record(int32_t, const char*, int32_t) override { return 1; }
    int32_t ResetandPause(int32_t) override { return 0; }
    int32_t SeekFile(double) override { return 0; }

    // Splits "http://host[:port]/path"; false for a URL without a path, a
    // port text of six or more characters or a port outside 1..65535.
    static bool parseUrl(const char* url, std::string* host, int* port, std::string* path);

private:
    bool connectServer();
    // Stops decoding and closes the socket and the channel log; used by a
    // failed open and by the close.
    void releaseConnection();
    void receiveThread();
    bool sendRequest();
    void log(const char* text);

    inArg_t m_arg;
    LiveStream m_live;
    std::string m_host;
    int m_port = 80;
    std::string m_path;
    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_receiver;
    bool m_open = false;
    bool m_logEnabled = false;
    CLogFile m_channelLog;
};
