// Small helpers shared by the sessions: diagnostics and thread marking.
#pragma once

namespace streamclient {

// Writes a diagnostic line to standard output (printf format).
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Marks the calling thread as a thread of `session` for its lifetime, so that
// a close asked from inside one of the session's callbacks is recognised.
class SessionThreadMark {
public:
    explicit SessionThreadMark(const void* session);
    ~SessionThreadMark();
    SessionThreadMark(const SessionThreadMark&) = delete;
    SessionThreadMark& operator=(const SessionThreadMark&) = delete;

    // True on a thread marked for `session`.
    static bool isOn(const void* session);

private:
    const void* m_previous;
};

} // namespace streamclient
