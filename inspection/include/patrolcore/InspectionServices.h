// What the data core asks of the windows and the host, each behind one
// replaceable hook, so that the core runs headless and tests answer at once:
// message boxes, the parameter dialog, events for the scene host, and the
// notices that a node's scene objects are to be closed.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <functional>
#include <string>

class QWidget;
class ParaSet;
class Ko_BasicNode;

namespace ptrl {

// Icons and buttons of the styled message box.
enum MessageType { Information = 0, Warning = 1, Question = 2, Critical = 3 };
enum MessageButtonType { OkButton = 0, OkCancelButtons = 1, SaveCancelDiscardButtons = 3 };

// Returns 0 for "确定"/"保存", 1 for "取消" or a closed box, 2 for "不保存".
using MessageBoxHandler = std::function<int(QWidget* parent, const std::string& title, const std::string& text,
                                            MessageType type, MessageButtonType buttons)>;
// Installs a handler and returns the one it replaces. Without one, a
// program with widgets on a screen shows Framekit's modal box and returns
// the person's answer; a headless run goes through the platform's
// message-box service (compat), which answers on standard error.
PATROL_EXPORT MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// Shows a modal box; called only on the GUI thread: from any other thread
// the text goes to standard output and the answer is 1 (as if cancelled).
PATROL_EXPORT int ShowMessageBox(QWidget* parent, const std::string& title, const std::string& text,
                                 MessageType type, MessageButtonType buttons);

// Shows the parameter dialog of a parameter set (not modal). Without a
// handler nothing is shown.
using ParameterDialogHandler = std::function<void(ParaSet& parameters)>;
PATROL_EXPORT ParameterDialogHandler SetParameterDialogHandler(ParameterDialogHandler handler);
PATROL_EXPORT void ShowParameterDialog(ParaSet& parameters);

// Scene hub events (command text, argument text, object), as the scene host
// takes them from CXPlayerManager::OnCallback. Without a handler they are
// dropped.
using SceneEventHandler = std::function<void(const std::string& command, const std::string& argument, void* object)>;
PATROL_EXPORT SceneEventHandler SetSceneEventHandler(SceneEventHandler handler);
PATROL_EXPORT void PostSceneEvent(const std::string& command, const std::string& argument, void* object);

// A node asks the long-pipeline window to close its scene objects (table
// code of the node, the node, 1 = remove).
using NodeCloseHandler = std::function<void(int code, const Ko_BasicNode& node, int mode)>;
PATROL_EXPORT NodeCloseHandler SetNodeCloseHandler(NodeCloseHandler handler);
PATROL_EXPORT void NotifyNodeClose(int code, const Ko_BasicNode& node, int mode);

// True on the thread of the Qt application (or when there is none).
PATROL_EXPORT bool OnGuiThread();

} // namespace ptrl
