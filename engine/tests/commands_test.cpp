// Commands, tools, the message centre and the console: registration and
// key order, dispatch, the current-tool state machine with pauses, tool
// buttons, hot keys and the end of all commands.
#include "enginetest.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

using namespace enginetest;
using e3d::MessageCenter;

namespace {

// The registry and the tool pointers are static and outlive a test, so they are reset on both
// sides: before, against leftovers from elsewhere, and after, so that no command leaks into the
// next test.
class Commands : public ::testing::Test
{
protected:
    void SetUp() override { resetMessageCenter(); }
    void TearDown() override { resetMessageCenter(); }
};

// Walks the registry through its public cursor and collects what each command reports as its key.
// Afterwards the cursor stands at the end, which the first test relies on.
std::vector<std::string> registryOrder()
{
    std::vector<std::string> keys;
    MessageCenter::Reset();
    while (e3d::ICommand* c = MessageCenter::Next())
        keys.push_back(c->Key());
    return keys;
}

} // namespace

// Keys are ordered as text, not by their leading number.
TEST_F(Commands, RegistryKeepsUnsignedByteOrderOfWholeKeys)
{
    // "\xc3\xa9" (é) sorts after every ASCII key only when bytes are unsigned.
    for (const char* k : {"\xc3\xa9 x", "2 z", "9 b", "101 y", "10 a ", "1000 x", "10 a"})
        new RecTool(k);
    // "10 a" is a prefix of "10 a " and so comes first. A blank is smaller than "0", which puts
    // both before "1000 x"; then "1000 x" precedes "101 y" because "0" is smaller than "1" in the
    // third place.
    const std::vector<std::string> want = {"10 a", "10 a ", "1000 x", "101 y", "2 z", "9 b", "\xc3\xa9 x"};
    EXPECT_EQ(registryOrder(), want);
    EXPECT_EQ(MessageCenter::Next(), nullptr); // stays at the end
}

// The map keeps one pointer per key and does not own what it drops.
TEST_F(Commands, LaterRegistrationReplacesTheEntryAndLeavesTheEarlierObjectAlive)
{
    RecTool* first = new RecTool("5 t", "first");
    RecTool* second = new RecTool("5 t", "second");
    EXPECT_EQ(MessageCenter::getCommandFromName("5 t"), second);
    MessageCenter::DestroyAllCommands();
    // One journal entry, although two objects were made: only the second was still registered.
    EXPECT_EQ(journal(), std::vector<std::string>{"destroyed 5 t"});
    EXPECT_EQ(first->Name(), "first"); // still alive, no longer reachable
    // The registry can no longer reach this object, so the test has to delete it itself.
    delete first;
}

// Checks what a command gets when it overrides nothing, for a tool and a plain command alike.
TEST_F(Commands, DefaultsOfTheBases)
{
    RecTool* tool = new RecTool("1 t");
    RecCommand* command = new RecCommand("2 c");
    // The casts give both pointers one type, which the braced list needs.
    for (e3d::ICommand* c : {static_cast<e3d::ICommand*>(tool), static_cast<e3d::ICommand*>(command)}) {
        EXPECT_EQ(c->CommandType(), "其他");
        EXPECT_EQ(c->GetCursor().shape(), Qt::ArrowCursor);
        EXPECT_TRUE(c->GetIcon().isNull());
    }
    EXPECT_EQ(tool->Name(), "");
    EXPECT_TRUE(tool->IsTool());
    EXPECT_FALSE(command->IsTool());
    EXPECT_EQ(tool->MessageEvent(1, 2, 3), 0);
}

// Fixes the order inside OnAction() and the handover between two tools.
TEST_F(Commands, OnActionWritesTheCommandLineThenActivatesThenExecutes)
{
    ConsoleLines console;
    RecTool* a = new RecTool("10 a", "工具A");
    RecTool* unnamed = new RecTool("7 u");
    a->OnAction();
    unnamed->OnAction();
    // Key and name are joined with a blank, so the unnamed tool's line ends in one.
    EXPECT_EQ(console.lines, QStringList({"command|命令：10 a 工具A", "command|命令：7 u "}));
    // The first tool has no predecessor to deactivate. The second start ends "10 a" before "7 u"
    // becomes active.
    const std::vector<std::string> want = {"Active 10 a", "Execute 10 a", "Deactive 10 a", "Active 7 u", "Execute 7 u"};
    EXPECT_EQ(journal(), want);
    EXPECT_EQ(MessageCenter::GetActiveTool(), unnamed);
    EXPECT_EQ(MessageCenter::GetCurrentCommand(), nullptr); // only OnCommand sets it
}

// The current tool gets no special treatment when it is started again, so it can rely on a fresh
// Active() call after Deactive().
TEST_F(Commands, StartingTheCurrentToolAgainDeactivatesAndActivatesIt)
{
    RecTool* a = new RecTool("1 a");
    a->OnAction();
    // Removes the entries of the first start, leaving just the restart to compare.
    journal().clear();
    a->OnAction();
    const std::vector<std::string> want = {"Deactive 1 a", "Active 1 a", "Execute 1 a"};
    EXPECT_EQ(journal(), want);
}

// A plain command has an empty preparing step, so it can run in the middle of a tool's work.
TEST_F(Commands, ACommandPluginRunsWithoutTouchingTheCurrentTool)
{
    ConsoleLines console;
    RecTool* a = new RecTool("1 a");
    RecCommand* c = new RecCommand("2 c", "命令C");
    a->OnAction();
    journal().clear();
    ASSERT_TRUE(MessageCenter::OnCommand("2 c"));
    // No "Deactive 1 a" appears: the tool was not interrupted.
    EXPECT_EQ(journal(), std::vector<std::string>{"Execute 2 c"});
    EXPECT_EQ(MessageCenter::GetActiveTool(), a);
    // The current command and the current tool are separate: here they are two different objects.
    EXPECT_EQ(MessageCenter::GetCurrentCommand(), c);
    EXPECT_EQ(console.lines.last(), "command|命令：2 c 命令C");
}

// A failed lookup must report the key in quotes and change nothing else.
TEST_F(Commands, OnCommandWithAnUnknownKeyWritesTheErrorLine)
{
    new RecTool("10 a");
    ConsoleLines console;
    struct Case
    {
        const char* key;
        const char* line;
    };
    // The quotes make the trailing blank of the second key visible in the message. Keys are
    // matched whole, without trimming.
    const Case cases[] = {
        {"nope", "error|错误：无效的命令 \"nope\""},
        {"10 a ", "error|错误：无效的命令 \"10 a \""}, // differs by a trailing blank
        {"", "error|错误：无效的命令 \"\""},
    };
    for (const Case& c : cases) {
        // Each case must produce exactly one line, so the lines of the previous case are removed.
        console.lines.clear();
        EXPECT_FALSE(MessageCenter::OnCommand(c.key)) << c.key;
        EXPECT_EQ(console.lines, QStringList{QString::fromUtf8(c.line)}) << c.key;
    }
    EXPECT_TRUE(journal().empty());
    // The failure returns before the current command is set.
    EXPECT_EQ(MessageCenter::GetCurrentCommand(), nullptr);
}

// There is one waiting slot, not a stack. The test walks it through: t waits while u runs, w takes
// over from u, then w waits while v runs, and resuming goes back to w.
TEST_F(Commands, PauseRunsAToolOverTheCurrentOneAndResumeReturnsToIt)
{
    RecTool* t = new RecTool("1 t");
    RecTool* u = new RecTool("2 u");
    RecTool* v = new RecTool("3 v");
    RecTool* w = new RecTool("4 w");
    t->OnAction();
    journal().clear();

    MessageCenter::PauseCurrentTool("2 u");
    EXPECT_TRUE(MessageCenter::IsCurrentToolPausing());
    // t is parked without a Deactive() call, as the missing journal entry below confirms.
    EXPECT_EQ(MessageCenter::pauseTool, t);
    EXPECT_EQ(MessageCenter::GetActiveTool(), u);
    // Starting w directly replaces u as the current tool but leaves pauseTool at t and the pause
    // flag set.
    w->OnAction(); // while paused: the running tool is not deactivated
    // The slot is overwritten with w, so t is no longer waiting.
    MessageCenter::PauseCurrentTool("3 v"); // pausing again: w waits now
    EXPECT_EQ(MessageCenter::pauseTool, w);
    MessageCenter::ResumeCurrentTool();
    EXPECT_FALSE(MessageCenter::IsCurrentToolPausing());
    EXPECT_EQ(MessageCenter::GetActiveTool(), w);
    // Only v is deactivated, by the resume. w returns without a second "Active 4 w", because it
    // was never stopped.
    const std::vector<std::string> want = {"Active 2 u", "Execute 2 u", "Active 4 w", "Execute 4 w",
                                           "Active 3 v", "Execute 3 v", "Deactive 3 v"};
    EXPECT_EQ(journal(), want);

    journal().clear();
    // The pause flag is already cleared, so the call returns before it touches the current tool.
    MessageCenter::ResumeCurrentTool(); // no pause: nothing
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(MessageCenter::GetActiveTool(), w);
    (void)v;
}

// Covers the three early returns of PauseCurrentTool, none of which may leave the pause flag set.
TEST_F(Commands, PauseIgnoresUnknownKeysCommandsAndTheCurrentTool)
{
    RecTool* t = new RecTool("1 t");
    new RecCommand("2 c");
    t->OnAction();
    journal().clear();
    // In order: not registered, registered but not a tool, and the tool that is already current.
    for (const char* key : {"9 none", "2 c", "1 t"}) {
        MessageCenter::PauseCurrentTool(key);
        EXPECT_FALSE(MessageCenter::IsCurrentToolPausing()) << key;
        EXPECT_EQ(MessageCenter::GetActiveTool(), t) << key;
    }
    EXPECT_TRUE(journal().empty());
}

// With no tool running, the waiting slot holds null, and resuming restores exactly that.
TEST_F(Commands, PausingFromIdleAndResumingLeavesNoCurrentTool)
{
    new RecTool("2 u");
    MessageCenter::PauseCurrentTool("2 u");
    EXPECT_EQ(MessageCenter::pauseTool, nullptr);
    MessageCenter::ResumeCurrentTool();
    EXPECT_EQ(MessageCenter::GetActiveTool(), nullptr);
    // The tool on top still gets its Deactive() call, although no other tool follows it.
    const std::vector<std::string> want = {"Active 2 u", "Execute 2 u", "Deactive 2 u"};
    EXPECT_EQ(journal(), want);
}

// SetActiveTool only stores the pointer, so a caller that wants Active() or Deactive() to run must
// call them itself.
TEST_F(Commands, SetActiveToolCallsNothing)
{
    RecTool* t = new RecTool("1 t");
    MessageCenter::SetActiveTool(t);
    EXPECT_EQ(MessageCenter::GetActiveTool(), t);
    EXPECT_TRUE(journal().empty());
}

// Two commands may share a sequence; the lookup then depends on key order and not on the order of
// registration.
TEST_F(Commands, HotKeysFindTheFirstKeyInKeyOrder)
{
    MessageCenter::RegistHotKey("20 b", QKeySequence("F2"));
    MessageCenter::RegistHotKey("100 a", QKeySequence("F2"));
    MessageCenter::RegistHotKey("3 c", QKeySequence("Ctrl+3"));
    // "100 a" was registered second but sorts before "20 b", since "1" is smaller than "2".
    EXPECT_EQ(MessageCenter::GetCmdByHotKey(QKeySequence("F2")), "100 a");
    // A sequence built from key codes equals the one parsed from text.
    EXPECT_EQ(MessageCenter::GetCmdByHotKey(QKeySequence(Qt::CTRL + Qt::Key_3)), "3 c");
    EXPECT_EQ(MessageCenter::GetCmdByHotKey(QKeySequence("F9")), "");
    MessageCenter::RegistHotKey("3 c", QKeySequence("F9")); // replaces
    // A command has one hot key, so its former sequence no longer finds anything.
    EXPECT_EQ(MessageCenter::GetCmdByHotKey(QKeySequence("Ctrl+3")), "");
}

// The setup fills every pointer the cleanup has to clear: t waits, u is the current tool, the
// pause flag is set and c is the current command.
TEST_F(Commands, DestroyAllCommandsEndsEveryCommandAndForgetsTheTools)
{
    RecTool* t = new RecTool("1 t");
    RecTool* u = new RecTool("2 u");
    RecCommand* c = new RecCommand("3 c");
    // Without the guard against duplicates, c would be destroyed twice.
    MessageCenter::RegistCommand("4 alias", c); // one object under two keys
    MessageCenter::RegistHotKey("1 t", QKeySequence("F5"));
    t->OnAction();
    MessageCenter::PauseCurrentTool("2 u");
    MessageCenter::OnCommand("3 c");
    journal().clear();

    MessageCenter::DestroyAllCommands();
    // Objects go in key order, and c goes once, under its first key, "3 c".
    const std::vector<std::string> want = {"destroyed 1 t", "destroyed 2 u", "destroyed 3 c"};
    EXPECT_EQ(journal(), want);
    EXPECT_TRUE(MessageCenter::commandMap.empty());
    // The cursor must not keep a position in the emptied map; after Reset() the walk is at the end
    // as well.
    EXPECT_EQ(MessageCenter::Next(), nullptr);
    MessageCenter::Reset();
    EXPECT_EQ(MessageCenter::Next(), nullptr);
    // nothing points at a destroyed command any more
    EXPECT_EQ(MessageCenter::GetActiveTool(), nullptr);
    EXPECT_EQ(MessageCenter::pauseTool, nullptr);
    EXPECT_FALSE(MessageCenter::IsCurrentToolPausing());
    EXPECT_EQ(MessageCenter::GetCurrentCommand(), nullptr);
    // hot keys stay; starting their key now reports it
    ConsoleLines console;
    // The hot key map stores key strings, not pointers, so an entry that outlives its command is
    // harmless and ends in the ordinary unknown-key error.
    const std::string key = MessageCenter::GetCmdByHotKey(QKeySequence("F5"));
    EXPECT_EQ(key, "1 t");
    EXPECT_FALSE(MessageCenter::OnCommand(key));
    EXPECT_EQ(console.lines, QStringList{"error|错误：无效的命令 \"1 t\""});
    (void)u;
}

// Covers both directions: a click runs the command, and the command's isrun signal sets the
// buttons.
TEST_F(Commands, ToolButtonsFollowTheCommand)
{
    QWidget bar;
    // Given the widget as parent, the layout is installed on it and deleted with it.
    QHBoxLayout* layout = new QHBoxLayout(&bar);
    RecTool* t = new RecTool("10 a", "工具A");
    t->createselfUI(&bar, layout);
    QToolButton* first = t->button();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent(), &bar);
    EXPECT_EQ(first->objectName(), "工具A");
    EXPECT_EQ(first->text(), "工具A");
    EXPECT_EQ(first->toolTip(), "tip of 10 a");
    EXPECT_EQ(first->minimumSize(), QSize(60, 60));
    EXPECT_EQ(first->iconSize(), QSize(32, 32));
    EXPECT_TRUE(first->isCheckable());
    EXPECT_FALSE(first->isChecked());
    EXPECT_EQ(first->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(layout->indexOf(first), 0);

    // button() returns the newest button only, so the first was saved above to be checked later.
    t->createselfUI(&bar, layout); // a second button, both live
    QToolButton* second = t->button();
    ASSERT_NE(second, first);
    EXPECT_EQ(layout->count(), 2);

    ConsoleLines console;
    first->click(); // Qt checks it, then OnAction runs
    EXPECT_TRUE(first->isChecked());
    second->click();
    // Each button is connected to the same command, so two clicks give two identical lines.
    EXPECT_EQ(console.lines, QStringList({"command|命令：10 a 工具A", "command|命令：10 a 工具A"}));
    // Had setChecked counted as a click, this would have run the command again.
    emit t->isrun(false); // both buttons follow the command
    EXPECT_FALSE(first->isChecked());
    EXPECT_FALSE(second->isChecked());
    emit t->isrun(true);
    EXPECT_TRUE(first->isChecked());

    QStringList tips;
    // The signal carries the text as given, without a label or translation.
    QObject::connect(t, &e3d::ICommand::statbarTip, [&](QString s) { tips << s; });
    t->setStatbarTip("状态");
    EXPECT_EQ(tips, QStringList{"状态"});
}

// Each method must use its own signal and label. The two empty texts show that the label is still
// sent, while Message adds none.
TEST(Console, LinesCarryTheirKindsPrefix)
{
    ConsoleLines console;
    e3d::Console* c = e3d::Console::Instance();
    // Repeated calls must return the same object, or receivers would be connected to the wrong
    // one.
    EXPECT_EQ(e3d::Console::Instance(), c);
    c->Error("x");
    c->Message("");
    c->Prompt("");
    c->Warning("注意");
    c->Command("1 a");
    c->Message("纯文本");
    const QStringList want = {"error|错误：x", "message|", "prompt|提示：", "warning|警告：注意", "command|命令：1 a",
                              "message|纯文本"};
    EXPECT_EQ(console.lines, want);
}

// Destroying the console must also clear the stored pointer, otherwise the calls below would use a
// deleted object.
TEST(Console, DestroyLetsALaterInstanceStartAfresh)
{
    e3d::Console::Instance()->Destroy();
    ConsoleLines console; // on a new console
    e3d::Console::Instance()->Prompt("again");
    EXPECT_EQ(console.lines, QStringList{"prompt|提示：again"});
}
