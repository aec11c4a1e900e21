/*
 * Finds commands by key or hot key, runs them, and tracks which tool receives input. OnCommand()
 * looks up the key and calls OnAction(), which for a Gizmo updates currentTool. PauseCurrentTool()
 * puts another tool on top and ResumeCurrentTool() returns to the waiting one. All state is static
 * and the maps hold raw pointers, so DestroyAllCommands() must clear both together.
 */
#include <engine/Console.h>
#include <engine/ICommand.h>
#include <engine/MessageCenter.h>

#include <set>

namespace e3d {

std::map<std::string, ICommand*> MessageCenter::commandMap;
std::map<std::string, QKeySequence> MessageCenter::hotKeys;
// Relies on commandMap being defined above: statics in one source file are initialised in order.
// Until Reset(), Next() returns null.
std::map<std::string, ICommand*>::iterator MessageCenter::indexItr = MessageCenter::commandMap.end();
std::map<std::string, QKeySequence>::iterator MessageCenter::indexhotkey = MessageCenter::hotKeys.end();
ITool* MessageCenter::currentTool = nullptr;
ITool* MessageCenter::lastTool = nullptr;
ITool* MessageCenter::pauseTool = nullptr;
bool MessageCenter::isPauseTool = false;
ICommand* MessageCenter::currentComand = nullptr;

void MessageCenter::RegistCommand(const std::string& key, ICommand* command)
{
    // A repeated key replaces the entry; the earlier object is neither deleted nor reachable
    // through the map any more.
    commandMap[key] = command;
}

void MessageCenter::RegistHotKey(const std::string& key, QKeySequence sequence)
{
    hotKeys[key] = sequence;
}

std::string MessageCenter::GetCmdByHotKey(QKeySequence sequence)
{
    // A linear search in key order, so the smallest key wins when two share a sequence. An empty
    // string means no match.
    for (indexhotkey = hotKeys.begin(); indexhotkey != hotKeys.end(); ++indexhotkey)
        if (indexhotkey->second == sequence)
            return indexhotkey->first;
    return std::string();
}

bool MessageCenter::OnCommand(const std::string& key)
{
    auto it = commandMap.find(key);
    if (it == commandMap.end()) {
        Console::Instance()->Error("无效的命令 \"" + key + "\"");
        return false;
    }
    // Set before the command runs, so the command can already read it. Calling OnAction()
    // directly, as a button does, leaves it unchanged.
    currentComand = it->second;
    it->second->OnAction();
    return true;
}

ICommand* MessageCenter::getCommandFromName(std::string key)
{
    auto it = commandMap.find(key);
    return it == commandMap.end() ? nullptr : it->second;
}

void MessageCenter::SetActiveTool(ITool* tool)
{
    currentTool = tool;
}

ITool* MessageCenter::GetActiveTool()
{
    return currentTool;
}

ICommand* MessageCenter::GetCurrentCommand()
{
    return currentComand;
}

void MessageCenter::PauseCurrentTool(const std::string& key)
{
    ICommand* command = getCommandFromName(key);
    // The IsTool() test is what permits the downcast below, so a class returning true there must
    // derive from ITool.
    if (!command || !command->IsTool())
        return;
    ITool* tool = static_cast<ITool*>(command);
    if (tool == currentTool)
        return;
    pauseTool = currentTool;
    isPauseTool = true;
    // Set before OnAction(), together with isPauseTool, so that the new tool's start does not
    // deactivate the waiting one.
    currentTool = tool;
    tool->OnAction();
}

void MessageCenter::ResumeCurrentTool()
{
    if (!isPauseTool)
        return;
    isPauseTool = false;
    if (currentTool)
        currentTool->Deactive();
    // The waiting tool was never deactivated, so it is not activated again. After a pause from
    // idle this is null.
    currentTool = pauseTool;
}

bool MessageCenter::IsCurrentToolPausing()
{
    return isPauseTool;
}

void MessageCenter::Reset()
{
    indexItr = commandMap.begin();
}

ICommand* MessageCenter::Next()
{
    if (indexItr == commandMap.end())
        return nullptr;
    ICommand* command = indexItr->second;
    ++indexItr;
    return command;
}

void MessageCenter::DestroyAllCommands()
{
    // An object registered under two keys is destroyed once.
    std::set<ICommand*> destroyed;
    // insert() reports true only for a pointer not met before.
    for (auto& entry : commandMap)
        if (entry.second && destroyed.insert(entry.second).second)
            entry.second->Destroy();
    commandMap.clear();
    // clear() invalidated any position inside the map, so the walk is put back at the end.
    indexItr = commandMap.end();
    // They named destroyed objects now.
    currentTool = nullptr;
    lastTool = nullptr;
    pauseTool = nullptr;
    isPauseTool = false;
    currentComand = nullptr;
}

} // namespace e3d
