// The process-wide registry and dispatcher of commands, and the one piece
// of interaction state: the current tool, and the tool that waits while
// another runs in its place (a pause).
//
// Commands are kept in the unsigned byte order of their whole keys, shorter
// first when one key is a prefix of the other ("10 a" < "10 a " < "1000 x" <
// "101 y" < "2 z"); tool bars built with Reset() and Next() follow it.
// Registration never deletes: a replaced entry leaves its object alive.
// DestroyAllCommands() is the one place where registered commands end.
// All members are static and exported; GUI thread only.
#pragma once

#include <engine/EngineExport.h>

#include <QKeySequence>

#include <map>
#include <string>

namespace e3d {

class ICommand;
class ITool;

class ENGINE_EXPORT MessageCenter
{
public:
    static void RegistCommand(const std::string& key, ICommand* command);
    static void RegistHotKey(const std::string& key, QKeySequence sequence);
    // The first key, in key order, whose sequence equals `sequence`; "" when none.
    static std::string GetCmdByHotKey(QKeySequence sequence);
    // Runs the command under `key` (it becomes the current command) and
    // returns true; otherwise writes `错误：无效的命令 "<key>"` and returns false.
    static bool OnCommand(const std::string& key);
    static ICommand* getCommandFromName(std::string key);
    // Makes `tool` current without calling Active/Deactive; the pause stays.
    static void SetActiveTool(ITool* tool);
    static ITool* GetActiveTool();
    static ICommand* GetCurrentCommand();
    // Starts the tool under `key` in place of the current one, which keeps
    // running underneath; nothing for an unknown key, a command that is no
    // tool, or the current tool.
    static void PauseCurrentTool(const std::string& key);
    // Ends a pause: deactivates the pausing tool and makes the paused one
    // current again (without activating it: it never stopped).
    static void ResumeCurrentTool();
    static bool IsCurrentToolPausing();
    static void Reset();
    // Null at the end; callers call Reset() first.
    static ICommand* Next();
    // Destroy()s every registered command in key order and empties the map.
    // The current, paused and last tool and the current command are cleared
    // too, so nothing points at a deleted command afterwards. Hot keys stay.
    static void DestroyAllCommands();

    static std::map<std::string, ICommand*> commandMap;
    static std::map<std::string, QKeySequence> hotKeys;
    static std::map<std::string, ICommand*>::iterator indexItr;
    static std::map<std::string, QKeySequence>::iterator indexhotkey;
    static ITool* currentTool;
    static ITool* lastTool;      // for plug-ins; the library never uses it
    static ITool* pauseTool;
    static bool isPauseTool;
    static ICommand* currentComand;
};

} // namespace e3d
