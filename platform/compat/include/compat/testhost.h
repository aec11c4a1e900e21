// A recording host for tests and headless callers: a window that answers the
// progress bar, list box and window-text messages like the real controls and
// logs every message; and a message-box recorder that answers at once.
#pragma once

#include "compat/messagebox.h"
#include "compat/winmsg.h"

#include <mutex>
#include <string>
#include <vector>

namespace compat {

class COMPAT_EXPORT RecordingWindow
{
public:
    struct Message
    {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;   // for text messages: 0 (the text is in `text`)
        std::string text;
    };

    RecordingWindow();
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }

    std::vector<Message> messages() const;
    std::vector<std::string> texts() const;   // every WM_SETTEXT, in order
    std::vector<std::string> lines() const;   // list box content
    std::string text() const;
    bool visible() const;
    int lower() const;
    int upper() const;
    int pos() const;
    int step() const;
    int stepCount() const;                    // PBM_STEPIT received
    int currentSelection() const;

private:
    LRESULT receive(UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
    mutable std::mutex m_mutex;
    std::vector<Message> m_log;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_lines;
    std::string m_text;
    bool m_visible = false;
    int m_lower = 0, m_upper = 100, m_pos = 0, m_step = 10, m_steps = 0, m_sel = -1;
};

// Installs itself as the message-box handler for its lifetime.
class COMPAT_EXPORT RecordingMessageBoxes
{
public:
    explicit RecordingMessageBoxes(int answer = IDOK);
    ~RecordingMessageBoxes();
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    std::vector<std::string> texts() const;
    std::vector<unsigned> types() const;
    void clear();
    void setAnswer(int answer);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::vector<unsigned> m_types;
    int m_answer;
    MessageBoxHandler m_previous;
};

} // namespace compat
