// Window ids and messages: HWND is an opaque id; SendMessageA reaches the
// receiver registered for it (same thread: called directly; other thread:
// queued to the receiver's thread and waited for). CWnd, CProgressCtrl and
// CListBox are thin proxies that speak these messages.
#pragma once

#include "compat/cstring.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

struct HWND__;
using HWND = HWND__*;
using UINT = unsigned int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;        // lParam: CString* to fill
constexpr UINT WM_SHOWWINDOW = 0x0018;     // wParam: the SW_* command
constexpr UINT PBM_SETRANGE = 0x0401;
constexpr UINT PBM_SETPOS = 0x0402;
constexpr UINT PBM_DELTAPOS = 0x0403;
constexpr UINT PBM_SETSTEP = 0x0404;
constexpr UINT PBM_STEPIT = 0x0405;
constexpr UINT PBM_SETRANGE32 = 0x0406;
constexpr UINT PBM_GETRANGE = 0x0407;      // wParam: nonzero for the low bound
constexpr UINT PBM_GETPOS = 0x0408;
constexpr UINT LB_ADDSTRING = 0x0180;      // lParam: const char*
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETTEXT = 0x0189;        // wParam: index, lParam: CString* to fill
constexpr UINT LB_GETCOUNT = 0x018B;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Text notifications of the embedded globe (2024..2027) and of the mosaic
// library's status (the 21x4 family): the long parameter points at a
// COPYDATASTRUCT-shaped record {dwData 0, cbData byte length without the
// terminating zero, lpData the GBK text with its zero}. The record lives on
// the sender's stack for the duration of the send only.
constexpr UINT WM_NOTIFY_AREA = 2024;         // code 1, "绘制航域"
constexpr UINT WM_NOTIFY_AIRLINE = 2025;      // code 2, "绘制航迹"
constexpr UINT WM_NOTIFY_MARKPOINT = 2026;    // code 3, "绘制标记点"
constexpr UINT WM_NOTIFY_FRAME = 2027;        // code 4, "返回边框编号"
constexpr UINT WM_STITCH_STATUS = 2124;       // and 2224, 2324, 2424

struct COPYDATASTRUCT
{
    uintptr_t dwData;
    uint32_t cbData;
    void* lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

namespace compat {

using MessageReceiver = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

// Registers a receiver owned by the calling thread and returns its new id.
COMPAT_EXPORT HWND RegisterReceiver(MessageReceiver receiver);
COMPAT_EXPORT void UnregisterReceiver(HWND hwnd);
// True while a receiver is registered under `hwnd`.
COMPAT_EXPORT bool IsReceiver(HWND hwnd);

// Runs the messages that other threads queued for receivers of this thread.
// A receiver's thread calls it from its loop; returns how many ran.
COMPAT_EXPORT int ProcessPendingMessages();

// Waits up to timeoutMs for a message queued for a receiver of this thread,
// then runs every queued one; returns how many ran (0 on timeout). For
// hosts whose loop has nothing else to wait on.
COMPAT_EXPORT int WaitPendingMessages(int timeoutMs);

// Called on the sending thread each time a message is queued for a receiver
// of another thread, with that thread's id, so that an event loop can run
// ProcessPendingMessages at once instead of polling. One for the process;
// null removes it.
using QueuedNotifier = std::function<void(std::thread::id owner)>;
COMPAT_EXPORT void SetQueuedNotifier(QueuedNotifier notify);

// Sends `message` with `code` and a text record (see COPYDATASTRUCT) that
// carries `gbkText` as it stands (the caller converts to GBK); blocks until
// the receiver returned. 0 for an unknown window.
COMPAT_EXPORT LRESULT SendTextRecord(HWND hwnd, UINT message, WPARAM code, const std::string& gbkText);

// The text of a record received with such a message (empty for null).
COMPAT_EXPORT std::string RecordText(LPARAM lParam);

} // namespace compat

// 0 for an unknown window.
COMPAT_EXPORT LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

inline LPARAM MAKELPARAM(int low, int high)
{
    return LPARAM((uint32_t(uint16_t(low))) | (uint32_t(uint16_t(high)) << 16));
}

class COMPAT_EXPORT CWnd
{
public:
    CWnd() = default;
    explicit CWnd(HWND hwnd) : m_hWnd(hwnd) {}
    virtual ~CWnd() = default;

    HWND GetSafeHwnd() const { return m_hWnd; }
    void SetWindowText(const char* text);
    void GetWindowText(CString& text) const;
    bool ShowWindow(int command);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return SendMessageA(m_hWnd, msg, wParam, lParam);
    }

    HWND m_hWnd = nullptr;
};

class COMPAT_EXPORT CProgressCtrl : public CWnd
{
public:
    using CWnd::CWnd;
    void SetRange(short lower, short upper);
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;
    int SetStep(int step);
    int StepIt();
};

class COMPAT_EXPORT CListBox : public CWnd
{
public:
    using CWnd::CWnd;
    int AddString(const char* text);
    int GetCount() const;
    int SetCurSel(int index);
    void ResetContent();
};
