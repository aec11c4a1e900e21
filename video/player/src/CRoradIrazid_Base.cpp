/*
 * Sets the defaults of the open record, gives each player a log file named after its creation
 * time, and passes events to the caller's callback while counting callback depth per thread.
 */
#include "CRoradIrazid_Base.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/time.h>

inArg_t::inArg_t()
{
    // Also clears the pointers and strings that get no default below.
    memset(static_cast<void*>(this), 0, sizeof *this);
    strcpy(localIp, "0.0.0.0");
    displayMode = 1;
    outputMode = 1;
    timeoutMs = 500;
    reserved = 1000;
    socket = nullptr;
    transport = 2;
}

CRoradIrazid_Base::CRoradIrazid_Base() : m_log(new CLogFile)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char path[1024];
    snprintf(path, sizeof path, "%s/Log/dll_%04d-%02d-%02d_%02d_%02d_%02d_%03d.txt",
             Reelview_BaseFolder(), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
    m_log->open(path); // a missing Log folder leaves the log closed
}

CRoradIrazid_Base::~CRoradIrazid_Base()
{
    m_log->close();
    delete m_log;
}

namespace reelview {

namespace {
// Per thread, so insideCallback answers only for the thread that asks.
thread_local int t_callbackDepth = 0;
}

void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}

void raise(PlayEventCallback callback, int32_t event, void* userData, char* data, int32_t a,
           int32_t b)
{
    if (!callback)
        return;
    // A counter, not a flag, so leaving a nested callback does not end the outer one.
    ++t_callbackDepth;
    callback(event, userData, data, 0, a, b, 0.0f, 0.0f);
    --t_callbackDepth;
}

bool insideCallback() { return t_callbackDepth > 0; }

} // namespace reelview
