/*
 * Tests the compat layer from strings, text encoding and file access up to message boxes and
 * window messages. File tests work in a folder that tempDir empties first, and tests that need a
 * special host condition skip themselves when it cannot be set up. The window tests use either a
 * RecordingWindow or a bare receiver registered on the test's thread. Where a second thread sends,
 * the test thread must process the queue, or unregister the receiver, before it joins, because the
 * sender is blocked until then.
 */
#include "compat/cstring.h"
#include "compat/files.h"
#include "compat/messagebox.h"
#include "compat/testhost.h"
#include "compat/textcodec.h"
#include "compat/winmsg.h"

#include "hostconditions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::string tempDir(const std::string& name)
{
    const char* base = std::getenv("SUITE_TEST_TMP");
    std::string d = std::string(base ? base : "/tmp") + "/" + name;
    // Leftovers of an earlier run are removed first, so tests can compare whole folder listings.
    std::string cmd = "rm -rf '" + d + "' && mkdir -p '" + d + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return d;
}

std::string readAll(const std::string& path)
{
    std::ifstream i(path, std::ios::binary);
    std::stringstream s;
    s << i.rdbuf();
    return s.str();
}

std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    CFileFind ff;
    bool more = ff.FindFile((dir + "/*").c_str());
    while (more) {
        // FindNextFile loads the next entry and reports whether more follow. The name is therefore
        // read after the call, even when it returned false, or the last entry would be lost.
        more = ff.FindNextFile();
        if (!ff.IsDots())
            names.push_back(ff.GetFileName().str());
    }
    return names;
}

} // namespace

TEST(CString, NumbersUseAPointWhateverTheLocale)
{
    // Under a locale with a decimal comma, plain printf formatting would give 1,50. Format,
    // AppendFormat and FormatC are each checked to keep the point.
    suitetest::CommaLocale german(tempDir("locale"));
    if (!german.ready())
        GTEST_SKIP() << german.why();
    CString f;
    f.Format("%.2f", 1.5);
    f.AppendFormat(" %g", 0.25);
    EXPECT_EQ(f, "1.50 0.25");
    EXPECT_EQ(compat::FormatC("%lf", 2.0), "2.000000");
}

TEST(CString, MembersBehaveAsMfc)
{
    // Counting from 0, the last backslash is at 7, the file name starts at 8 and the dot is at 14;
    // the expectations below rest on these positions.
    CString s("D:\\data\\img 01.tif");
    EXPECT_EQ(s.ReverseFind('\\'), 7);
    EXPECT_EQ(s.Left(7), "D:\\data");
    EXPECT_EQ(s.Mid(8), "img 01.tif");
    EXPECT_EQ(s.Mid(8, 3), "img");
    EXPECT_EQ(s.Right(3), "tif");
    EXPECT_EQ(s.Find(".tif"), 14);
    EXPECT_EQ(s.Find("zz"), -1);
    CString t = "  a b\t";
    t.Trim();
    EXPECT_EQ(t, "a b");
    EXPECT_EQ(t.Remove(' '), 1);
    EXPECT_EQ(t, "ab");
    CString f;
    f.Format("%s-%d-%.2f", "x", 7, 1.5);
    EXPECT_EQ(f, "x-7-1.50");
    // The comparison goes by character and not by numeric value: '1' sorts before '3', so "12"
    // comes before "3".
    EXPECT_LT(CString("12").Compare("3"), 0);
    EXPECT_EQ(CString("a") + "b" + CString("c"), "abc");
}

TEST(TextCodec, GbkBecomesUtf8AndPathsUseSlash)
{
    const std::string gbk = "\xd6\xd0\xce\xc4";   // 中文 in GBK
    // 0xD6 looks like the lead of a two-byte UTF-8 character, but the 0xD0 after it is not a
    // continuation byte, so the check fails there.
    EXPECT_FALSE(compat::IsValidUtf8(gbk));
    EXPECT_EQ(compat::LocalToUtf8(gbk), "中文");
    EXPECT_EQ(compat::LocalToUtf8("中文"), "中文");
    EXPECT_EQ(compat::Utf8ToLocal("中文"), gbk);
    EXPECT_EQ(compat::NativePath("a\\b/c"), "a/b/c");
}

TEST(Files, LinesStripLfAndCrLfAndWritesAreAtomic)
{
    const std::string d = tempDir("files");
    {
        std::ofstream o(d + "/in.txt", std::ios::binary);
        // Covers a CRLF ending, an LF ending, an empty line and a last line without any ending.
        // The empty line must be returned as "" and not taken for the end of the file.
        o << "one\r\ntwo\n\nthree";
    }
    CStdioFile f;
    // The backslash is deliberate: Open has to accept Windows separators.
    ASSERT_TRUE(f.Open((d + "\\in.txt").c_str(), CFile::modeRead | CFile::typeText));
    std::vector<std::string> lines;
    CString line;
    while (f.ReadString(line))
        lines.push_back(line.str());
    f.Close();
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));

    CStdioFile w;
    ASSERT_TRUE(w.Open((d + "/out.txt").c_str(), CFile::modeCreate | CFile::modeWrite));
    w.WriteString("half");
    // The target name must not exist while writing is under way; it appears after Close, and Abort
    // leaves nothing behind. The same object can be opened again after Abort.
    EXPECT_FALSE(compat::FileExists((d + "/out.txt").c_str()));
    w.Abort();
    EXPECT_FALSE(compat::FileExists((d + "/out.txt").c_str()));
    ASSERT_TRUE(w.Open((d + "/out.txt").c_str(), CFile::modeCreate | CFile::modeWrite));
    w.WriteString("whole\n");
    w.Close();
    EXPECT_TRUE(compat::FileExists((d + "/out.txt").c_str()));
    EXPECT_FALSE(f.Open((d + "/missing.txt").c_str(), CFile::modeRead));
}

// A full disk shows only when the written bytes are flushed: the old file
// must stay as it was, and no temporary file may be left.
TEST(Files, AFullDiskNeverReplacesAFileByAShortOne)
{
    suitetest::SmallDisk disk(tempDir("fulldisk") + "/mnt", 256 * 1024);
    if (!disk.ready())
        GTEST_SKIP() << disk.why();
    const std::string d = disk.path();
    std::ofstream(d + "/old.txt") << "old content\n";
    ASSERT_TRUE(disk.fill());
    const std::string text(3000, 'x');   // fits in the stream's buffer: only the flush fails
    CStdioFile w;
    ASSERT_TRUE(w.Open((d + "/old.txt").c_str(), CFile::modeCreate | CFile::modeWrite));
    // The write succeeds because the text only reaches the buffer. The failure surfaces in Close,
    // so callers have to check Close's result and not just WriteString's.
    EXPECT_TRUE(w.WriteString(text.c_str()));
    EXPECT_FALSE(w.Close());
    EXPECT_FALSE(compat::ReplaceFile((d + "/old.txt").c_str(), text));
    EXPECT_FALSE(compat::ReplaceFile((d + "/new.txt").c_str(), text));
    EXPECT_EQ(readAll(d + "/old.txt"), "old content\n");
    // An exact listing shows that neither the failed Close nor the two failed ReplaceFile calls
    // left a temporary file or a partial new.txt.
    EXPECT_EQ(entries(d), (std::vector<std::string>{".filler", "old.txt"}));

    disk.empty();
    // The same replacement that failed before now succeeds, which ties the earlier failures to the
    // full disk and not to the path or the text.
    EXPECT_TRUE(compat::ReplaceFile((d + "/old.txt").c_str(), text));
    EXPECT_EQ(readAll(d + "/old.txt"), text);
}

TEST(Files, FindListsMatchesInNameOrder)
{
    const std::string d = tempDir("find");
    for (const char* n : {"b.scp", "a.scp", "c.tif", "D.SCP"})
        std::ofstream(d + "/" + n) << "x";
    // A folder whose name fits the pattern: the search may return it, and the loop has to filter
    // it out with IsDirectory.
    compat::CreateFolder((d + "/sub.scp").c_str());
    CFileFind ff;
    std::vector<std::string> files;
    bool more = ff.FindFile((d + "\\*.scp").c_str());
    while (more) {
        more = ff.FindNextFile();
        if (!ff.IsDirectory() && !ff.IsDots())
            files.push_back(ff.GetFileName().str());
    }
    // D.SCP matches although the pattern is in lower case. It comes first because the order goes
    // by byte value, where 'D' (0x44) precedes 'a' (0x61).
    EXPECT_EQ(files, (std::vector<std::string>{"D.SCP", "a.scp", "b.scp"}));
    EXPECT_FALSE(ff.FindFile((d + "/nothing/*.*").c_str()));
}

TEST(MessageBoxes, ServiceIsReplaceable)
{
    // The recorder answers IDNO for as long as it is in scope, so AfxMessageBox returns without a
    // user.
    compat::RecordingMessageBoxes boxes(IDNO);
    EXPECT_EQ(AfxMessageBox("问题", MB_YESNO), IDNO);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"问题"});
    EXPECT_EQ(boxes.types(), std::vector<unsigned>{MB_YESNO});
}

TEST(WindowMessages, ProxiesReachTheRecordingHost)
{
    // One host plays progress bar, list box and status text at once. That works because receive()
    // picks the state by message number, and the three controls use different messages.
    compat::RecordingWindow host;
    CProgressCtrl bar(host.hwnd());
    bar.ShowWindow(SW_SHOWNORMAL);
    bar.SetRange(0, 3);
    bar.SetStep(1);
    bar.SetPos(0);
    // Starting at -1 makes a GetRange that leaves its outputs untouched show up.
    int lo = -1, hi = -1;
    bar.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    // Three steps of 1 from 0 reach 3, which equals the upper bound and does not exceed it, so the
    // position does not wrap.
    for (int i = 0; i < 3; ++i)
        bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 3);
    EXPECT_TRUE(host.visible());

    CListBox list(host.hwnd());
    list.AddString("正在生成tps");
    // One line gives a count of 1, so the selected index is 0.
    list.SetCurSel(list.GetCount() - 1);
    EXPECT_EQ(host.lines(), std::vector<std::string>{"正在生成tps"});
    EXPECT_EQ(host.currentSelection(), 0);

    CWnd status(host.hwnd());
    status.SetWindowText("状态");
    CString back;
    status.GetWindowText(back);
    EXPECT_EQ(back, "状态");
    // No receiver is registered under a null handle, so the send answers 0.
    EXPECT_EQ(SendMessageA(nullptr, PBM_GETPOS), 0);
}

TEST(WindowMessages, OtherThreadsAreQueuedToTheOwner)
{
    compat::RecordingWindow host;
    LRESULT got = -1;
    std::thread t([&] {
        CProgressCtrl bar(host.hwnd());
        // Positions are clamped to the range, and no range is set here, so reading 7 back also
        // relies on the window's initial range including 7.
        bar.SetPos(7);
        got = bar.GetPos();
    });
    while (got == -1)
        compat::ProcessPendingMessages();
    t.join();
    EXPECT_EQ(got, 7);
}

// A notify record from another thread arrives as {0, byte length, GBK text}
// while the sender waits; the receiver may answer it on its own thread.
TEST(WindowMessages, TextRecordsBlockTheSenderUntilHandled)
{
    struct Seen
    {
        UINT msg = 0;
        WPARAM code = 0;
        // These starting values differ from the expected 0 and '\0', so a field the receiver
        // failed to fill cannot pass by accident.
        uintptr_t dwData = 1;
        uint32_t cbData = 0;
        std::string text;
        char terminator = 'x';
    } seen;
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id ranOn;
    const HWND hwnd = compat::RegisterReceiver([&](UINT m, WPARAM w, LPARAM l) {
        const auto* rec = reinterpret_cast<const COPYDATASTRUCT*>(l);
        seen.msg = m;
        seen.code = w;
        seen.dwData = rec->dwData;
        seen.cbData = rec->cbData;
        seen.text = compat::RecordText(l);
        // Reads the byte just past cbData, which SendTextRecord provides as the string's own
        // terminator.
        seen.terminator = static_cast<const char*>(rec->lpData)[rec->cbData];
        ranOn = std::this_thread::get_id();
        return LRESULT(42);
    });
    const std::string gbk = compat::Utf8ToLocal("绘制标记点");
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] { result = compat::SendTextRecord(hwnd, WM_NOTIFY_MARKPOINT, 3, gbk); });
    // The sender stores the result a little after its task has run here, so the loop may go round
    // again with nothing queued; the 50 ms limit lets it look at the result again.
    while (result == -1)
        compat::WaitPendingMessages(50);
    sender.join();
    compat::UnregisterReceiver(hwnd);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn, self);
    EXPECT_EQ(seen.msg, 2026u);
    EXPECT_EQ(seen.code, 3u);
    EXPECT_EQ(seen.dwData, 0u);
    // Five characters at two bytes each in the local encoding make 10; the terminator is not
    // counted.
    EXPECT_EQ(seen.cbData, 10u);
    EXPECT_EQ(seen.text, gbk);
    EXPECT_EQ(seen.terminator, '\0');
}

// The notifier hears of every queued message, on the sender's thread, with
// the receiver's thread; a call on the owner's own thread is not queued.
TEST(WindowMessages, QueuedMessagesAreAnnounced)
{
    const HWND hwnd = compat::RegisterReceiver([](UINT, WPARAM, LPARAM) { return LRESULT(3); });
    std::mutex m;
    std::vector<std::pair<std::thread::id, std::thread::id>> heard; // owner, announcing thread
    compat::SetQueuedNotifier([&](std::thread::id owner) {
        std::lock_guard<std::mutex> lock(m);
        heard.emplace_back(owner, std::this_thread::get_id());
    });
    // Sent on the owner's thread, so it is answered directly. The single entry expected in heard
    // must come from the other thread's call.
    EXPECT_EQ(SendMessageA(hwnd, 2124), 3);
    std::atomic<LRESULT> result{-1};
    std::thread::id sender;
    std::thread t([&] {
        sender = std::this_thread::get_id();
        result = SendMessageA(hwnd, 2124);
    });
    while (result == -1)
        compat::WaitPendingMessages(50);
    t.join();
    // The notifier refers to the local variables m and heard, so it has to be removed before they
    // go out of scope.
    compat::SetQueuedNotifier(nullptr);
    compat::UnregisterReceiver(hwnd);
    EXPECT_EQ(result, 3);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, std::this_thread::get_id());
    EXPECT_EQ(heard[0].second, sender);
}

// A window that goes away while a sender waits for it releases the sender.
TEST(WindowMessages, UnregisteringReleasesWaitingSenders)
{
    const HWND hwnd = compat::RegisterReceiver([](UINT, WPARAM, LPARAM) { return LRESULT(5); });
    std::atomic<bool> sent{false};
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] {
        sent = true;
        result = compat::SendTextRecord(hwnd, WM_NOTIFY_AREA, 1, "x");
    });
    while (!sent)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the call is queued by now
    // This thread has not processed its queue, so the callback cannot have run. Unregistering
    // releases the sender with 0 in place of the callback's 5.
    compat::UnregisterReceiver(hwnd);
    sender.join();
    EXPECT_EQ(result, 0);
    // Nothing is left to run: unregistering took the entry out of the queue as well as answering
    // it.
    EXPECT_EQ(compat::ProcessPendingMessages(), 0);
}
