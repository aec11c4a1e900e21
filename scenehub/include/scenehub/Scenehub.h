// The scene hub: owns the globe's frame loop and carries requests into it.
//
// osgInit makes the process's one globe viewer (CXViewer) on a host window
// (null: an off-screen pbuffer) with a data folder; osgRun runs frames on
// the calling thread until osgStop. Requests posted from any thread with
// g_playerManager.OnCallback are handed, in posting order, to the one
// callback registered with osgRegisterCallback, on the frame thread between
// frames; requests posted before the registration wait for it.
//
// Threads: osgInit on the host's thread before the frame thread starts;
// OnCallback, osgCmd, osgPush and osgStop from any thread; everything that
// touches the scene (the callback, command handlers, picking) on the frame
// thread only.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#define SCENEHUB_EXPORT __attribute__((visibility("default")))

struct HWND__;
using HWND = HWND__*;

// Receives (command, argument, object) of a posted request.
typedef void (*HubRequestCallback)(const char* command, const char* argument, void* object);

extern "C" {
// Once per process; a second call is ignored. Afterwards g_pCXviewer is
// the viewer, with its view, earth manipulator and map node.
SCENEHUB_EXPORT void osgInit(HWND window, const char* dataFolder);
// The frame loop; returns once osgStop was called or the viewer is done.
SCENEHUB_EXPORT void osgRun();
// Asks the frame loop to end after its current frame.
SCENEHUB_EXPORT void osgStop();
// One pass of the loop (requests, pushed texts, window input, one frame),
// for hosts that drive frames from their own loop.
SCENEHUB_EXPORT void osgFrame();
SCENEHUB_EXPORT void osgRegisterCallback(HubRequestCallback callback);
// Frames drawn so far (any thread).
SCENEHUB_EXPORT unsigned osgFrameCount();
// Shortest time between frame starts in osgRun (10 ms by default; 0 runs
// frames back to back).
SCENEHUB_EXPORT void osgSetFramePeriod(int milliseconds);
// Makes the command handler registered under `name` the one that gets the
// view's events (an unknown name: none).
SCENEHUB_EXPORT void osgCmd(const char* name);
// Hands a text to every registered command handler, in registration order.
SCENEHUB_EXPORT void osgPush(const char* text);
}

class SCENEHUB_EXPORT CXPlayerManager
{
public:
    // Any thread; returns at once. `object` travels as it is: the poster
    // keeps it alive until the callback has handled it.
    void OnCallback(std::string command, std::string argument, void* object);
    // Frame thread: hands the queued requests to the callback; none while
    // no callback is registered. Returns how many were handed over.
    int drain();
    void setCallback(HubRequestCallback callback);
    size_t pending() const;

private:
    struct Request
    {
        std::string command, argument;
        void* object;
    };
    mutable std::mutex m_mutex;
    std::deque<Request> m_requests;
    std::atomic<HubRequestCallback> m_callback{nullptr};
};

SCENEHUB_EXPORT extern CXPlayerManager g_playerManager;
