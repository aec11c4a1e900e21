// Closing a window as a window manager does when its close button is
// clicked: WM_DELETE_WINDOW sent to it (Xvfb has no window manager). Apart
// from the test's Qt code, whose names X11's macros would clash with.
#pragma once

struct _XDisplay; // Xlib's Display

// The X window id as xdotool gives it; false when no display could be had.
bool closeLikeAWindowManager(unsigned long window);

// Waits up to timeoutMs for the DestroyNotify of `window` on `display`,
// whose StructureNotifyMask the caller selected before the window could go.
bool waitForDestroy(_XDisplay* display, unsigned long window, int timeoutMs);
