// Window ids and messages: HWND is an opaque id; SendMessageA reaches the
// receiver registered for it (same thread: called directly; other thread:
// queued to the receiver's thread and waited for). CWnd, CProgressCtrl and
// CListBox are thin proxies that speak these messages.
#pragma once

#include "compat/cstring.h"

#include <cstdint>
#include <functional>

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

namespace compat {

using MessageReceiver = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

// Registers a receiver owned by the calling thread and returns its new id.
COMPAT_EXPORT HWND RegisterReceiver(MessageReceiver receiver);
COMPAT_EXPORT void UnregisterReceiver(HWND hwnd);

// Runs the messages that other threads queued for receivers of this thread.
// A receiver's thread calls it from its loop; returns how many ran.
COMPAT_EXPORT int ProcessPendingMessages();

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
