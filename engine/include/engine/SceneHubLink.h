// What tools ask of the scene hub, behind one small seam until the hub
// exists: Cmd() makes the hub's handler registered under a name current (the
// hub's osgCmd), Push() hands a text message to the handlers in the frame
// loop (the hub's osgPush). Without an installed hub both do nothing.
//
// The scene hub installs its link once at start-up (before plug-ins load)
// and removes it at shut-down; tools call the static functions from
// Active()/Deactive() on the GUI thread.
#pragma once

#include <engine/EngineExport.h>

#include <string>

namespace e3d {

class ENGINE_EXPORT ISceneHubLink
{
public:
    virtual ~ISceneHubLink();
    virtual void Cmd(const std::string& name) = 0;
    virtual void Push(const std::string& text) = 0;
};

class ENGINE_EXPORT SceneHubLink
{
public:
    // Installs `link` (null removes it) and returns the one it replaces.
    // The caller keeps ownership.
    static ISceneHubLink* Install(ISceneHubLink* link);
    static ISceneHubLink* Installed();
    static void Cmd(const std::string& name);
    static void Push(const std::string& text);
};

} // namespace e3d
