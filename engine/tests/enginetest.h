// Recording tools and a console listener shared by the Engine tests.
#pragma once

#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/Gizmo.h>
#include <engine/MessageCenter.h>

#include <QStringList>

#include <string>
#include <vector>

namespace enginetest {

// Calls of Active, Deactive, Execute and the input handlers, in order.
inline std::vector<std::string>& journal()
{
    // A static in an inline function is one object for the whole program, so tools and tests in
    // different source files share this list. It keeps growing until a test clears it.
    static std::vector<std::string> calls;
    return calls;
}

// Writes a line for each call it gets, made of the call's name and the tool's key, so a test can
// compare order and receiver at once. The events themselves are not looked at.
class RecTool : public e3d::Gizmo
{
public:
    explicit RecTool(const std::string& key, const std::string& display = std::string()) : Gizmo(key)
    {
        name = display;
        // The key "1 t" gives the tool tip "tip of 1 t".
        toolTip = "tip of " + key;
    }
    // Lets a test see when, and in which order, tools are deleted.
    ~RecTool() override { journal().push_back("destroyed " + key); }
    void Active() override { journal().push_back("Active " + key); }
    void Deactive() override { journal().push_back("Deactive " + key); }
    void Execute() override { journal().push_back("Execute " + key); }
    void OnKeyPress(QKeyEvent*) override { journal().push_back("KeyPress " + key); }
    void OnKeyRelease(QKeyEvent*) override { journal().push_back("KeyRelease " + key); }
    void OnMouseMove(QMouseEvent*) override { journal().push_back("MouseMove " + key); }
    void OnMousePress(QMouseEvent*) override { journal().push_back("MousePress " + key); }
    void OnMouseRelease(QMouseEvent*) override { journal().push_back("MouseRelease " + key); }
    void OnMouseDoubleClick(QMouseEvent*) override { journal().push_back("MouseDoubleClick " + key); }
    // Opens the inherited toolButton to the tests.
    QToolButton* button() const { return toolButton; }
};

// The counterpart of RecTool for plain commands: it records only Execute and its own destruction.
class RecCommand : public e3d::CommandPlugin
{
public:
    explicit RecCommand(const std::string& key, const std::string& display = std::string()) : CommandPlugin(key)
    {
        name = display;
    }
    ~RecCommand() override { journal().push_back("destroyed " + key); }
    void Execute() override { journal().push_back("Execute " + key); }
};

// Every console line while it lives, as "<signal>|<line>".
class ConsoleLines : public QObject
{
public:
    ConsoleLines()
    {
        e3d::Console* c = e3d::Console::Instance();
        // Passing this as the context object ends the connection when the listener is destroyed,
        // so the lambda cannot run on a dead object.
        connect(c, &e3d::Console::message, this, [this](QString l) { lines << "message|" + l; });
        connect(c, &e3d::Console::prompt, this, [this](QString l) { lines << "prompt|" + l; });
        connect(c, &e3d::Console::warning, this, [this](QString l) { lines << "warning|" + l; });
        connect(c, &e3d::Console::error, this, [this](QString l) { lines << "error|" + l; });
        connect(c, &e3d::Console::command, this, [this](QString l) { lines << "command|" + l; });
    }
    QStringList lines;
};

// Leaves the message centre as a fresh process has it.
inline void resetMessageCenter()
{
    // Comes before the journal is cleared, because recorders deleted here add their "destroyed"
    // lines to it.
    e3d::MessageCenter::DestroyAllCommands();
    e3d::MessageCenter::hotKeys.clear();
    journal().clear();
}

} // namespace enginetest
