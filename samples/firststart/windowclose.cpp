/*
 * Sends a window the request to close over a connection of its own, and watches a caller's
 * connection for a window's end.
 */
#include "windowclose.h"

#include <X11/Xlib.h>

#include <poll.h>

bool closeLikeAWindowManager(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &ev);
    // XSendEvent only queues the request; the sync sends it out and waits until the server has
    // handled it.
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

bool waitForDestroy(Display* display, unsigned long window, int timeoutMs)
{
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        // Emptied before poll: events Xlib has already read no longer make the socket readable.
        while (XPending(display)) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.type == DestroyNotify && ev.xdestroywindow.window == window)
                return true;
        }
        poll(&fd, 1, 5);
    }
    return false;
}
