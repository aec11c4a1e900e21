// The command and tool interfaces every tool plug-in derives from.
//
// ICommand is an abstract command with a display name, a tool tip, a
// registration key ("550 p_DrawPoint": a number, one blank and an internal
// name; trailing blanks belong to it), a group, an icon and a cursor. It can
// build its own tool button and runs through one entry point, OnAction().
// ITool adds the input handlers and the Active/Deactive pair of an
// interactive tool. Texts held as std::string are UTF-8.
//
// The order of the virtual operations is part of the interface: plug-ins
// are compiled against it. Everything runs on the GUI thread.
#pragma once

#include <engine/EngineExport.h>

#include <QCursor>
#include <QIcon>
#include <QObject>
#include <QString>

#include <string>

class QHBoxLayout;
class QKeyEvent;
class QMouseEvent;
class QToolButton;
class QWheelEvent;
class QWidget;

namespace e3d {

class ENGINE_EXPORT ICommand : public QObject
{
    Q_OBJECT
public:
    ICommand();
    // Does not delete the tool button: it belongs to the widget given to
    // createselfUI.
    ~ICommand() override;

    virtual void Destroy() = 0;
    virtual void Execute() = 0;
    virtual std::string Name() = 0;
    virtual std::string ToolTip() = 0;
    virtual std::string Key() = 0;
    virtual bool IsTool() = 0;
    virtual std::string CommandType() = 0;
    virtual QIcon GetIcon() = 0;
    virtual QCursor GetCursor() = 0;
    virtual void OnBeforeExcute() = 0;
    // Emits statbarTip(text) for the host's status bar.
    virtual void setStatbarTip(QString text);
    // Builds a checkable 60 x 60 tool button (icon 32 x 32, text under it)
    // as a child of `parent`, adds it to `layout`, connects its clicked() to
    // OnAction() and isrun(bool) to its setChecked(bool), and keeps it in
    // toolButton (an earlier button is left to its parent).
    virtual void createselfUI(QWidget* parent, QHBoxLayout* layout);

signals:
    // The tool button follows it; tools emit isrun(false) when deactivated.
    void isrun(bool running);
    void statbarTip(QString text);

public slots:
    // Writes "命令：<key> <name>" to the console, then OnBeforeExcute() and
    // Execute(). Does not change MessageCenter's current command.
    void OnAction();

protected:
    QToolButton* toolButton = nullptr;
};

class ENGINE_EXPORT ITool : public ICommand
{
    Q_OBJECT
public:
    ITool();
    ~ITool() override;

    bool IsTool() override;

    virtual void OnKeyPress(QKeyEvent* event) = 0;
    virtual void OnKeyRelease(QKeyEvent* event) = 0;
    virtual void OnMouseMove(QMouseEvent* event) = 0;
    virtual void OnMousePress(QMouseEvent* event) = 0;
    virtual void OnMouseRelease(QMouseEvent* event) = 0;
    virtual void OnMouseDoubleClick(QMouseEvent* event) = 0;
    virtual void OnMouseWheel(QWheelEvent* event) = 0;
    virtual int MessageEvent(int message, long long wParam, long long lParam) = 0;
    virtual void Active() = 0;
    virtual void Deactive() = 0;
};

} // namespace e3d
