/*
 * Passes message boxes to one handler shared by the process, guarded by a mutex.
 */
#include "compat/messagebox.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_mutex;
compat::MessageBoxHandler g_handler;
} // namespace

namespace compat {

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    MessageBoxHandler old = std::move(g_handler);
    g_handler = std::move(handler);
    return old;
}

} // namespace compat

int AfxMessageBox(const char* text, unsigned type)
{
    compat::MessageBoxHandler handler;
    {
        // Copied under the lock and called after it, so a handler may itself show a box or install
        // another handler without deadlock.
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
    }
    const std::string t = text ? text : "";
    if (handler)
        return handler(t, type);
    std::fprintf(stderr, "%s\n", t.c_str());
    // The low four bits hold the buttons: MB_YESNO | MB_ICONQUESTION is 0x24, which leaves 4.
    const unsigned buttons = type & 0xF;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}
