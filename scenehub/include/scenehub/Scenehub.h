// The scene hub: owns the globe's frame loop and carries requests into it.
//
// Two ways to run it:
// - the embedded globe: osgInit makes the process's one globe viewer
//   (CXViewer) on a host window (null: an off-screen pbuffer) with a data
//   folder; osgRun runs frames on the calling thread until osgStop;
// - a host that makes the viewer and drives its frames itself (the platform
//   host, on its GUI thread): Scenehub::attach(viewer) once the viewer
//   exists, Scenehub::serve() before each of its frames, Scenehub::detach()
//   before the tools and the viewer go.
//
// Requests posted from any thread with g_playerManager.OnCallback are
// handed, in posting order, to every callback registered with
// osgRegisterCallback (in registration order), on the frame thread between
// frames; requests posted before the first registration wait for it.
//
// Threads: osgInit and attach on the host's thread before frames run;
// OnCallback, osgCmd, osgPush, osgStop and getHeight from any thread;
// everything that touches the scene (the callbacks, command handlers,
// picking, the controls' set-up) on the frame thread only.
#pragma once

#include <scenehub/Control.h>

#include <osg/ref_ptr>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifndef SCENEHUB_EXPORT
#define SCENEHUB_EXPORT __attribute__((visibility("default")))
#endif

class CXViewer;
namespace earth {
class ElevationQuery;
class Map;
class SpatialReference;
}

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
// Adds a callback to the list that every request goes to (a callback
// already in the list is not added twice).
SCENEHUB_EXPORT void osgRegisterCallback(HubRequestCallback callback);
// Takes a callback out of the list (a host that goes before the process
// ends).
SCENEHUB_EXPORT void osgUnregisterCallback(HubRequestCallback callback);
// Frames drawn so far (any thread).
SCENEHUB_EXPORT unsigned osgFrameCount();
// Shortest time between frame starts in osgRun (10 ms by default; 0 runs
// frames back to back).
SCENEHUB_EXPORT void osgSetFramePeriod(int milliseconds);
// Makes the command handler registered under `name` the one that gets the
// view's events: on the frame thread, ExitInstance of the current handler,
// then InitInstance of the named one, before the next event; naming the
// current handler runs both again. An unknown name changes nothing.
SCENEHUB_EXPORT void osgCmd(const char* name);
// Hands a text to every registered command handler, in registration order,
// on the frame thread after the call has returned; osgCmd and osgPush calls
// are served in the order they were made.
SCENEHUB_EXPORT void osgPush(const char* text);
}

class SCENEHUB_EXPORT CXPlayerManager
{
public:
    CXPlayerManager();
    ~CXPlayerManager();
    CXPlayerManager(const CXPlayerManager&) = delete;
    CXPlayerManager& operator=(const CXPlayerManager&) = delete;

    // Any thread; returns at once. `object` travels as it is: the poster
    // keeps it alive until the callbacks have handled it.
    void OnCallback(std::string command, std::string argument, void* object);
    // The same with a null object.
    void OnCallback(std::string command, std::string argument);
    // Frame thread: hands the queued requests to the callbacks; none while
    // no callback is registered. Returns how many requests were handed over.
    int drain();
    void addCallback(HubRequestCallback callback);
    void removeCallback(HubRequestCallback callback);
    size_t pending() const;

    // Keeps a control for good, in registration order (null and a control
    // already kept are ignored); its set-up runs at once when the hub has a
    // viewer, else when it gets one. Host thread.
    void RegisterCtrl(CXControl* control);
    // Host thread: runs the set-up of the controls that have not had it.
    void setUpControls();
    std::vector<CXControl*> m_controls;

    // The ground height (metres, as the map's elevation layers give it) at
    // a point (x, y) of the height system (the pipe database's planimetric
    // reference); 0 where there is no elevation data, no map or the point
    // does not convert. Any thread: the elevation data is read under a lock.
    double getHeight(double x, double y) const;
    // The map whose elevation getHeight reads (null: none); the hub sets the
    // viewer's map when it meets the viewer.
    void setHeightMap(const earth::Map* map);
    // The reference system of getHeight's points (null: the map's own).
    void setHeightSRS(const earth::SpatialReference* srs);
    // The system getHeight reads its points in: the one set, else the
    // height map's; null with neither. Any thread.
    osg::ref_ptr<const earth::SpatialReference> heightSRS() const;

private:
    struct Request
    {
        std::string command, argument;
        void* object;
    };
    mutable std::mutex m_mutex;
    std::deque<Request> m_requests;
    std::vector<HubRequestCallback> m_callbacks;
    size_t m_controlsSetUp = 0;

    mutable std::mutex m_heightMutex;
    osg::ref_ptr<const earth::Map> m_heightMap;
    osg::ref_ptr<const earth::SpatialReference> m_heightSrs;
    std::unique_ptr<earth::ElevationQuery> m_heightQuery;
};

SCENEHUB_EXPORT extern CXPlayerManager g_playerManager;

namespace Scenehub {

// For a host that owns the viewer and runs its frames: puts the hub's
// dispatcher (events to the current command handler) on the viewer's main
// view, installs the engine's SceneHubLink, gives getHeight the viewer's
// map and sets up the registered controls. Host thread; once per viewer (a
// second call for the same viewer is ignored). False without a main view.
SCENEHUB_EXPORT bool attach(CXViewer* viewer);
// Frame thread: the hub's work between frames without a frame: requests to
// the callbacks, then osgCmd and osgPush calls to the handlers.
SCENEHUB_EXPORT void serve();
// Host thread, before the tools and the viewer go: ExitInstance of the
// current handler, the dispatcher off the view, the link and the map
// released. Queued osgCmd/osgPush calls are dropped.
SCENEHUB_EXPORT void detach();

} // namespace Scenehub
