/*
 * Delivers window messages to registered callbacks, running each callback on the thread that
 * registered it. A send from the owner thread calls straight through; a send from another thread
 * puts a task in a shared queue and blocks on a future until the owner runs the task or the
 * receiver is unregistered. Owner threads therefore have to call ProcessPendingMessages or
 * WaitPendingMessages regularly. One mutex guards the receivers, the queue and the notifier, and
 * it is released before callbacks run. The control classes at the end turn their methods into such
 * messages.
 */
#include "compat/winmsg.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Receiver
{
    compat::MessageReceiver fn;
    std::thread::id owner;
};

struct Pending
{
    std::thread::id owner;
    HWND hwnd;
    std::function<void()> task;
    // Shared by the queued task and by UnregisterReceiver. Whichever takes the entry out of the
    // queue under g_mutex fulfils the promise, so it is not set twice.
    std::shared_ptr<std::promise<LRESULT>> done;
};

std::mutex g_mutex;
// One condition serves the owners of all receivers, which is why senders use notify_all: waking a
// single thread could wake the wrong one.
std::condition_variable g_queued;
// Shared pointers let a call in progress keep its callback alive after the entry is erased.
std::map<HWND, std::shared_ptr<Receiver>> g_receivers;
std::deque<Pending> g_pending;
uintptr_t g_nextId = 0x1000;
compat::QueuedNotifier g_notifier;

} // namespace

namespace compat {

HWND RegisterReceiver(MessageReceiver receiver)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    HWND id = reinterpret_cast<HWND>(g_nextId);
    // Handles run 0x1000, 0x1010 and so on, never null; erasing a receiver does not free its
    // number for reuse.
    g_nextId += 0x10;
    g_receivers[id] = std::make_shared<Receiver>(Receiver{std::move(receiver), std::this_thread::get_id()});
    return id;
}

void UnregisterReceiver(HWND hwnd)
{
    std::vector<std::shared_ptr<std::promise<LRESULT>>> abandoned;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_receivers.erase(hwnd);
        // Senders still waiting for this window get 0 rather than waiting
        // for a receiver that will never run their call.
        for (auto it = g_pending.begin(); it != g_pending.end();) {
            if (it->hwnd == hwnd) {
                abandoned.push_back(it->done);
                it = g_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The promises are fulfilled after the lock is released, so woken senders do not run into
    // g_mutex.
    for (auto& done : abandoned)
        done->set_value(0);
}

bool IsReceiver(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_receivers.count(hwnd) != 0;
}

int ProcessPendingMessages()
{
    const auto self = std::this_thread::get_id();
    int count = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            auto it = g_pending.begin();
            while (it != g_pending.end() && it->owner != self)
                ++it;
            if (it == g_pending.end())
                break;
            // The task leaves the queue before it runs, and runs unlocked, so a callback may send
            // messages, unregister receivers or process pending messages itself without deadlock.
            task = std::move(it->task);
            g_pending.erase(it);
        }
        task();
        ++count;
    }
    return count;
}

int WaitPendingMessages(int timeoutMs)
{
    const auto self = std::this_thread::get_id();
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        // The predicate looks for work owned by this thread, so entries for other owners do not
        // end the wait. On timeout the call below normally finds nothing and returns 0.
        g_queued.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const Pending& p : g_pending)
                if (p.owner == self)
                    return true;
            return false;
        });
    }
    return ProcessPendingMessages();
}

void SetQueuedNotifier(QueuedNotifier notify)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_notifier = std::move(notify);
}

LRESULT SendTextRecord(HWND hwnd, UINT message, WPARAM code, const std::string& gbkText)
{
    std::string text = gbkText; // lpData must stay valid and writable for the call
    // cbData leaves out the terminating zero, though the string still holds one just past the end.
    // The local copy lives long enough because SendMessageA does not return while the receiver is
    // using it.
    COPYDATASTRUCT record{0, uint32_t(text.size()), &text[0]};
    return SendMessageA(hwnd, message, code, reinterpret_cast<LPARAM>(&record));
}

std::string RecordText(LPARAM lParam)
{
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!record || !record->lpData)
        return std::string();
    // The length comes from cbData and not from a terminator, so embedded zero bytes survive.
    return std::string(static_cast<const char*>(record->lpData), record->cbData);
}

} // namespace compat

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<Receiver> r;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_receivers.find(hwnd);
        if (it == g_receivers.end())
            return 0;
        r = it->second;
    }
    // Queueing here would deadlock, since the thread would wait for itself. The direct call can
    // overtake messages already queued by other threads.
    if (r->owner == std::this_thread::get_id())
        return r->fn(msg, wParam, lParam);

    // Another thread owns the receiver: queue the call and wait for it.
    auto done = std::make_shared<std::promise<LRESULT>>();
    std::future<LRESULT> result = done->get_future();
    compat::QueuedNotifier notify;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_pending.push_back(
            {r->owner, hwnd, [r, msg, wParam, lParam, done] { done->set_value(r->fn(msg, wParam, lParam)); }, done});
        // Copied under the lock but called outside it, so the notifier may use this message layer
        // itself.
        notify = g_notifier;
    }
    g_queued.notify_all();
    if (notify)
        notify(r->owner);
    return result.get();
}

void CWnd::SetWindowText(const char* text)
{
    SendMessageA(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

void CWnd::GetWindowText(CString& text) const
{
    // Cleared first, so an unregistered window, whose send returns 0 without touching the buffer,
    // yields empty text.
    text.Empty();
    SendMessageA(m_hWnd, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&text));
}

bool CWnd::ShowWindow(int command) { return SendMessageA(m_hWnd, WM_SHOWWINDOW, WPARAM(command), 0) != 0; }

void CProgressCtrl::SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }

void CProgressCtrl::SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, WPARAM(lower), LPARAM(upper)); }

void CProgressCtrl::GetRange(int& lower, int& upper) const
{
    // A wParam of 1 asks for the lower bound and 0 for the upper.
    lower = int(SendMessage(PBM_GETRANGE, 1, 0));
    upper = int(SendMessage(PBM_GETRANGE, 0, 0));
}

int CProgressCtrl::SetPos(int pos) { return int(SendMessage(PBM_SETPOS, WPARAM(pos), 0)); }
int CProgressCtrl::GetPos() const { return int(SendMessage(PBM_GETPOS, 0, 0)); }
int CProgressCtrl::SetStep(int step) { return int(SendMessage(PBM_SETSTEP, WPARAM(step), 0)); }
int CProgressCtrl::StepIt() { return int(SendMessage(PBM_STEPIT, 0, 0)); }

int CListBox::AddString(const char* text) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : ""))); }
int CListBox::GetCount() const { return int(SendMessage(LB_GETCOUNT, 0, 0)); }
int CListBox::SetCurSel(int index) { return int(SendMessage(LB_SETCURSEL, WPARAM(index), 0)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT, 0, 0); }
