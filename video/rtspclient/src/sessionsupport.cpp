/*
 * Trace output is flushed on each call, so a line is not left in the stdio buffer. Marks share one
 * thread-local pointer; each saves and restores it, so nested marks unwind.
 */
#include "sessionsupport.h"

#include <cstdarg>
#include <cstdio>

namespace streamclient {

namespace {
thread_local const void* t_session = nullptr;
}

void trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}

SessionThreadMark::SessionThreadMark(const void* session) : m_previous(t_session)
{
    t_session = session;
}

SessionThreadMark::~SessionThreadMark() { t_session = m_previous; }

bool SessionThreadMark::isOn(const void* session) { return session && t_session == session; }

} // namespace streamclient
