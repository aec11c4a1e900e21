/*
 * Holds one replaceable handler each for message boxes, the parameter dialog, scene events and
 * node closing, so that other code can ask for these without knowing who answers. Each setter
 * swaps its handler under a shared mutex and returns the former one, which a caller can put back
 * later. Only message boxes have a fallback; the other requests do nothing while no handler is
 * set.
 */
#include "patrolcore/InspectionServices.h"

#include "compat/messagebox.h"

#include <framekit/myMessageBox.h>

#include <QApplication>
#include <QCoreApplication>
#include <QThread>

#include <iostream>
#include <mutex>

namespace ptrl {

namespace {

std::mutex g_mutex;
MessageBoxHandler g_box;
ParameterDialogHandler g_para;
SceneEventHandler g_scene;
NodeCloseHandler g_close;

template <typename H>
H swapHandler(H& slot, H handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    H old = std::move(slot);
    slot = std::move(handler);
    return old;
}

// Returns a copy so that the lock is free before the handler runs. A handler may therefore call a
// setter without deadlock, but one just replaced can still be running on another thread.
template <typename H>
H current(const H& slot)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return slot;
}

} // namespace

// Without an application object each thread counts as the GUI thread.
bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return swapHandler(g_box, std::move(handler));
}

// Returns 0 for OK or yes, 2 for no and 1 for cancel or any other answer on the console path.
int ShowMessageBox(QWidget* parent, const std::string& title, const std::string& text, MessageType type,
                   MessageButtonType buttons)
{
    if (!OnGuiThread()) {
        // Worker threads never open a window.
        std::cout << title << ": " << text << std::endl;
        // 1 is also the cancel answer, so a question raised on a worker is never taken as agreed.
        // The installed handler is not asked either.
        return 1;
    }
    if (MessageBoxHandler h = current(g_box))
        return h(parent, title, text, type, buttons);
    // A program with windows on a screen shows the desktop's Framekit box
    // and waits for the person's answer; without one (no widgets, or a
    // platform nobody sees) the platform's service answers on the console.
    const QString platform = QGuiApplication::platformName();
    // The cast gives null for a console application or none at all.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen") &&
        platform != QLatin1String("minimal"))
        return myMessageBox::showMyMessageBox(parent, QString::fromStdString(title), QString::fromStdString(text),
                                              ::MessageType(type), ::MessageButtonType(buttons), true);
    unsigned flags = buttons == OkButton ? MB_OK : (buttons == OkCancelButtons ? MB_OKCANCEL : MB_YESNOCANCEL);
    flags |= type == Critical ? MB_ICONERROR
                              : (type == Question ? MB_ICONQUESTION : (type == Warning ? MB_ICONWARNING : MB_ICONINFORMATION));
    const int answer = AfxMessageBox(text, flags);
    if (answer == IDOK || answer == IDYES)
        return 0;
    return answer == IDNO ? 2 : 1;
}

ParameterDialogHandler SetParameterDialogHandler(ParameterDialogHandler handler)
{
    return swapHandler(g_para, std::move(handler));
}

void ShowParameterDialog(ParaSet& parameters)
{
    if (ParameterDialogHandler h = current(g_para))
        h(parameters);
}

SceneEventHandler SetSceneEventHandler(SceneEventHandler handler)
{
    return swapHandler(g_scene, std::move(handler));
}

// The handler runs at once on the calling thread; nothing is queued here, so it has to cope with
// calls from workers.
void PostSceneEvent(const std::string& command, const std::string& argument, void* object)
{
    if (SceneEventHandler h = current(g_scene))
        h(command, argument, object);
}

NodeCloseHandler SetNodeCloseHandler(NodeCloseHandler handler)
{
    return swapHandler(g_close, std::move(handler));
}

void NotifyNodeClose(int code, const Ko_BasicNode& node, int mode)
{
    if (NodeCloseHandler h = current(g_close))
        h(code, node, mode);
}

} // namespace ptrl
