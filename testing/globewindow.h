// For test and benchmark programs that host the embedded globe: a plain X
// window mapped on the screen, and calls run on the globe's frame thread.
// Header only; link X11, Globecore and Compat.
#pragma once

#include <compat/winmsg.h>
#include <globe/CXViewer.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <future>

namespace suitetest {

// A window of width x height at the top left of the screen, returned once
// the server has mapped it.
inline Window openMappedWindow(Display* display, unsigned width, unsigned height)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent ev;;) {
        XNextEvent(display, &ev);
        if (ev.type == MapNotify)
            break;
    }
    return window;
}

// Runs f on the globe's frame thread (the viewer's frame-command queue) and
// waits for it, running the host's queued messages meanwhile (the frame
// thread may be sending one). False when it did not run within timeoutMs.
inline bool runOnFrame(const std::function<void()>& f, int timeoutMs = 30000)
{
    struct Call : FrameCommand
    {
        std::function<void()> f;
        std::promise<void> done;
        void execute() override
        {
            f();
            done.set_value();
        }
    };
    osg::ref_ptr<Call> call = new Call();
    call->f = f;
    std::future<void> done = call->done.get_future();
    g_pCXviewer->getFrameQueue().push(call.get());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (done.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        compat::WaitPendingMessages(1);
    }
    return true;
}

} // namespace suitetest
