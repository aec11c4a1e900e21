/*
 * Stands in for a real window and for message boxes, so that tests can look at what was sent to
 * them. RecordingWindow registers a callback with the message layer; receive() answers from the
 * state it keeps and logs the message, and the accessors return copies of that state.
 * RecordingMessageBoxes installs its own handler, which notes each box and returns a preset answer
 * until the destructor puts the kept handler back. Each class guards its records with a mutex, so
 * reading from another thread is possible.
 */
#include "compat/testhost.h"

#include <algorithm>

namespace compat {

RecordingWindow::RecordingWindow()
{
    // The callback captures this, so the object must stay at one address while registered. The
    // constructing thread becomes the owner: sends from other threads wait until that thread
    // processes its pending messages.
    m_hwnd = RegisterReceiver([this](UINT msg, WPARAM w, LPARAM l) { return receive(msg, w, l); });
}

RecordingWindow::~RecordingWindow() { UnregisterReceiver(m_hwnd); }

LRESULT RecordingWindow::receive(UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The log entry keeps the raw parameters. Cases whose lParam is a pointer set it to 0, because
    // the caller's buffer need not outlive the call; text is copied into m.text instead.
    Message m{msg, wParam, lParam, {}};
    LRESULT result = 0;
    switch (msg) {
    case WM_SETTEXT:
        m.text = reinterpret_cast<const char*>(lParam);
        m.lParam = 0;
        m_text = m.text;
        m_texts.push_back(m.text);
        result = 1;
        break;
    case WM_GETTEXT:
        *reinterpret_cast<CString*>(lParam) = m_text;
        m.lParam = 0;
        result = LRESULT(m_text.size());
        break;
    case WM_SHOWWINDOW:
        result = m_visible ? 1 : 0;
        m_visible = int(wParam) != SW_HIDE;
        break;
    case PBM_SETRANGE:
        result = MAKELPARAM(m_lower, m_upper);
        // The low word is the lower bound and the high word the upper. The sign added here is
        // taken off again below: 40000 arrives as 0x9C40, reads as -25536 and ends as 40000.
        m_lower = int(int16_t(lParam & 0xFFFF));
        m_upper = int(int16_t((lParam >> 16) & 0xFFFF));
        // The control's bounds are unsigned 16-bit values.
        m_lower = int(uint16_t(m_lower));
        m_upper = int(uint16_t(m_upper));
        break;
    case PBM_SETRANGE32:
        m_lower = int(wParam);
        m_upper = int(lParam);
        break;
    case PBM_GETRANGE:
        result = wParam ? m_lower : m_upper;
        break;
    case PBM_SETPOS:
        result = m_pos;
        // std::clamp needs its low bound not above its high one, hence the max. With a reversed
        // range of 5 to 2, any position becomes 5.
        m_pos = std::clamp(int(wParam), m_lower, std::max(m_lower, m_upper));
        break;
    case PBM_DELTAPOS:
        result = m_pos;
        m_pos = std::clamp(m_pos + int(wParam), m_lower, std::max(m_lower, m_upper));
        break;
    case PBM_SETSTEP:
        result = m_step;
        m_step = int(wParam);
        break;
    case PBM_STEPIT:
        // Like the real control: stepping past the top wraps to the bottom.
        result = m_pos;
        ++m_steps;
        m_pos += m_step;
        if (m_pos > m_upper)
            m_pos = m_lower + (m_pos - m_upper);
        break;
    case PBM_GETPOS:
        result = m_pos;
        break;
    case LB_ADDSTRING:
        m.text = reinterpret_cast<const char*>(lParam);
        m.lParam = 0;
        m_lines.push_back(m.text);
        result = LRESULT(m_lines.size() - 1);
        break;
    case LB_RESETCONTENT:
        m_lines.clear();
        break;
    case LB_GETCOUNT:
        result = LRESULT(m_lines.size());
        break;
    case LB_SETCURSEL:
        m_sel = int(wParam);
        result = m_sel;
        break;
    default:
        break;
    }
    // Logging comes after the switch, so unhandled messages are recorded too, with an answer of 0.
    m_log.push_back(std::move(m));
    return result;
}

std::vector<RecordingWindow::Message> RecordingWindow::messages() const { std::lock_guard<std::mutex> l(m_mutex); return m_log; }
std::vector<std::string> RecordingWindow::texts() const { std::lock_guard<std::mutex> l(m_mutex); return m_texts; }
std::vector<std::string> RecordingWindow::lines() const { std::lock_guard<std::mutex> l(m_mutex); return m_lines; }
std::string RecordingWindow::text() const { std::lock_guard<std::mutex> l(m_mutex); return m_text; }
bool RecordingWindow::visible() const { std::lock_guard<std::mutex> l(m_mutex); return m_visible; }
int RecordingWindow::lower() const { std::lock_guard<std::mutex> l(m_mutex); return m_lower; }
int RecordingWindow::upper() const { std::lock_guard<std::mutex> l(m_mutex); return m_upper; }
int RecordingWindow::pos() const { std::lock_guard<std::mutex> l(m_mutex); return m_pos; }
int RecordingWindow::step() const { std::lock_guard<std::mutex> l(m_mutex); return m_step; }
int RecordingWindow::stepCount() const { std::lock_guard<std::mutex> l(m_mutex); return m_steps; }
int RecordingWindow::currentSelection() const { std::lock_guard<std::mutex> l(m_mutex); return m_sel; }

RecordingMessageBoxes::RecordingMessageBoxes(int answer)
    : m_answer(answer)
{
    // The handler kept here is reinstalled by the destructor, so nested recorders must be
    // destroyed in reverse order of construction.
    m_previous = SetMessageBoxHandler([this](const std::string& text, unsigned type) {
        std::lock_guard<std::mutex> l(m_mutex);
        m_texts.push_back(text);
        m_types.push_back(type);
        return m_answer;
    });
}

RecordingMessageBoxes::~RecordingMessageBoxes() { SetMessageBoxHandler(std::move(m_previous)); }

std::vector<std::string> RecordingMessageBoxes::texts() const { std::lock_guard<std::mutex> l(m_mutex); return m_texts; }
std::vector<unsigned> RecordingMessageBoxes::types() const { std::lock_guard<std::mutex> l(m_mutex); return m_types; }
void RecordingMessageBoxes::clear() { std::lock_guard<std::mutex> l(m_mutex); m_texts.clear(); m_types.clear(); }
void RecordingMessageBoxes::setAnswer(int answer) { std::lock_guard<std::mutex> l(m_mutex); m_answer = answer; }

} // namespace compat
