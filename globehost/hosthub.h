// The scene hub on the host's own viewer. The host makes the viewer and runs
// its frames from a GUI-thread timer; the hub serves it there: its
// dispatcher on the main view hands the view's events to the current
// command handler, osgCmd/osgPush calls and the plug-ins' requests are
// served before each frame, so handlers run on the GUI thread in call
// order, and Engine's SceneHubLink reaches the hub.
#pragma once

class CXViewer;
struct HostConfig;

namespace hosthub {

// Once the viewer exists, before the plug-ins load. The hub's ground
// heights (getHeight) read the viewer's map, with points in the pipe
// reference system of the settings ([pipe] srs; the map's [map] srs when
// unset; a console warning and the map's own system when it is invalid).
void start(CXViewer* viewer, const HostConfig& config);
// Before each frame, on the GUI thread.
void serve();
// Before the commands end and the viewer stops: the current handler's
// ExitInstance, the hub off the view.
void stop();

} // namespace hosthub
