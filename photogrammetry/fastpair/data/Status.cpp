/*
 * Shows progress and status messages in window controls, doing nothing when the control is null.
 * ProgressBegin hands back the range limits, which the caller passes to each ProgressStep until
 * ProgressEnd hides the bar.
 */
#include "fastpair/Status.h"

#include "compat/winmsg.h"

namespace fastpair {

void ProgressBegin(CProgressCtrl* bar, int count, int& lower, int& upper)
{
    lower = upper = 0;
    if (!bar)
        return;
    bar->ShowWindow(SW_SHOWNORMAL);
    bar->SetRange(0, short(count));
    bar->SetStep(1);
    bar->SetPos(0);
    bar->GetRange(lower, upper);
}

void ProgressStep(CProgressCtrl* bar, int lower, int upper)
{
    if (!bar)
        return;
    // A full bar starts again from lower, so taking more steps than count is harmless.
    if (bar->GetPos() == upper)
        bar->SetPos(lower);
    bar->StepIt();
}

void ProgressEnd(CProgressCtrl* bar)
{
    if (bar)
        bar->ShowWindow(SW_HIDE);
}

void StatusLine(CWnd* listBox, const char* text, bool showNewest)
{
    if (!listBox)
        return;
    listBox->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    if (showNewest) {
        const LRESULT count = listBox->SendMessage(LB_GETCOUNT, 0, 0);
        // List box indexes start at 0, hence count - 1.
        listBox->SendMessage(LB_SETCURSEL, WPARAM(count - 1), 0);
    }
}

void StatusText(CWnd* window, const char* text)
{
    if (window)
        window->SetWindowText(text);
}

} // namespace fastpair
