// The tools' own logic without a globe: the attribute history file
// "record.txt" (read back with iconv as GBK), the point and polygon
// dialogs' OK, and the undo and redo buttons on the inspection context's
// undo stack and anomaly window.
#include "AttriHistory.h"
#include "CDrawPointDlg.h"
#include "CdrawPolygonDlg.h"
#include "ToolKit.h"
#include "UndoRedo.h"

#include "capturedoutput.h"
#include "screenboxes.h"

#include <patrolcore/AVWindow.h>
#include <patrolcore/IPTRLContext.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <unistd.h>

namespace {

QByteArray gbk(const QString& text)
{
    QProcess iconv;
    iconv.start("iconv", {"-f", "UTF-8", "-t", "GBK"});
    iconv.write(text.toUtf8());
    iconv.closeWriteChannel();
    iconv.waitForFinished();
    return iconv.readAllStandardOutput();
}

QString fromGbk(const QByteArray& bytes)
{
    QProcess iconv;
    iconv.start("iconv", {"-f", "GBK", "-t", "UTF-8"});
    iconv.write(bytes);
    iconv.closeWriteChannel();
    iconv.waitForFinished();
    return QString::fromUtf8(iconv.readAllStandardOutput());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a test in a folder of its own (the file lives in the current folder).
// The core's boxes show on the screen and are read and clicked there; the
// tools' own lines are read from the console.
class InFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_old = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(m_old);
    }
    QTemporaryDir m_dir;
    QString m_old;
};

} // namespace

// Lines come back whole, with LF or CR LF ends; markers and empty lines hold
// nothing; each entry lands in its own section.
TEST(RecordFile, ReadsWholeLinesOfEitherEnd)
{
    struct Case
    {
        const char* what;
        QString text;
        QStringList polygon, area, point;
    } cases[] = {
        {"CR LF", "startPolygon\r\n高后果 区\r\nendPolygon\r\nstartArea\r\n河道\r\nendArea\r\nstartPoint\r\n阀 门 井\r\nendPoint\r\n",
         {"高后果 区"}, {"河道"}, {"阀 门 井"}},
        {"LF", "startPolygon\nendPolygon\nstartArea\na b\n\nc\nendArea\nstartPoint\nendPoint\n", {}, {"a b", "c"}, {}},
        {"no last end", "startPolygon\nendPolygon\nstartArea\nendArea\nstartPoint\n桩", {}, {}, {"桩"}},
        {"outside sections", "loose\nstartArea\nx\nendArea\n", {}, {"x"}, {}},
    };
    for (const Case& c : cases) {
        const attrihistory::Sections s = attrihistory::parse(gbk(c.text));
        EXPECT_EQ(s.polygon, c.polygon) << c.what;
        EXPECT_EQ(s.area, c.area) << c.what;
        EXPECT_EQ(s.point, c.point) << c.what;
    }
}

TEST(RecordFile, MarkerWordsAndLineBreaksAreNoEntries)
{
    const struct
    {
        QString text;
        bool storable;
    } cases[] = {{"塌陷", true},         {"a b", true},      {"", false},           {"startArea", false},
                 {"endPoint", false},     {"StartArea", true}, {"x\ny", false},       {"x\r", false},
                 {QString::fromUtf8("\xF0\x9F\x98\x80"), true}, // outside GBK: GB18030's four bytes
                 {QString("a") + QChar(0xD800), false}};             // half a surrogate pair
    for (const auto& c : cases)
        EXPECT_EQ(attrihistory::isStorable(c.text), c.storable) << c.text.toStdString();
}

// What is written is GBK with CR LF ends, all three sections, and reads back.
TEST_F(InFolder, TheFileIsWrittenWholeInGbkWithCrLf)
{
    attrihistory::Sections s;
    s.area << "河'道<1>" << "a b";
    s.point << "阀门";
    QString why;
    ASSERT_TRUE(attrihistory::save(s, "record.txt", &why)) << why.toStdString();
    const QByteArray bytes = readFile("record.txt");
    EXPECT_EQ(fromGbk(bytes), QString("startPolygon\r\nendPolygon\r\nstartArea\r\n河'道<1>\r\na b\r\nendArea\r\n"
                                      "startPoint\r\n阀门\r\nendPoint\r\n"));
    const attrihistory::Sections back = attrihistory::load("record.txt");
    EXPECT_EQ(back.area, s.area);
    EXPECT_EQ(back.point, s.point);
}

// OK of the point dialog appends a new attribute to the point section only;
// a known one, an empty one and a marker word leave the file alone.
TEST_F(InFolder, PointDialogOkRemembersANewAttribute)
{
    QFile f("record.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gbk("startPolygon\nP\nendPolygon\nstartArea\nA\nendArea\nstartPoint\n旧\nendPoint\n"));
    f.close();
    for (const QString& attri : {QString("旧"), QString(), QString("endPoint")}) {
        CDrawPointDlg dlg(nullptr);
        dlg.LoadAttriList(16);
        EXPECT_EQ(dlg.combox_attri->count(), 1);
        dlg.combox_attri->setEditText(attri);
        QSignalSpy ok(&dlg, &CDrawPointDlg::SignalOK);
        dlg.pushButtonOK->click();
        EXPECT_EQ(ok.count(), 1);
        EXPECT_EQ(fromGbk(readFile("record.txt")), "startPolygon\nP\nendPolygon\nstartArea\nA\nendArea\nstartPoint\n旧\nendPoint\n");
    }
    CDrawPointDlg dlg(nullptr);
    dlg.LoadAttriList(16);
    dlg.lineEditTitle->setText("点一");
    dlg.combox_attri->setEditText("新 值");
    screenboxes::Clicker boxes;
    suitetest::CapturedOutput out;
    dlg.pushButtonOK->click();
    const QString said = out.text();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(dlg.m_name, "点一");
    EXPECT_EQ(fromGbk(readFile("record.txt")),
              "startPolygon\r\nP\r\nendPolygon\r\nstartArea\r\nA\r\nendArea\r\nstartPoint\r\n旧\r\n新 值\r\nendPoint\r\n");
    EXPECT_FALSE(said.contains("属性记录文件")) << said.toStdString();
}

// A history file that cannot be written: a box, OK still confirms, the old
// file stays as it was.
TEST_F(InFolder, AnUnwritableFileIsSaidAndKept)
{
    QFile f("record.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("startPolygon\r\nendPolygon\r\nstartArea\r\nold\r\nendArea\r\nstartPoint\r\nendPoint\r\n");
    f.close();
    const QByteArray before = readFile("record.txt");
    // The folder refuses new files (root is stopped only by the immutable flag).
    const bool root = geteuid() == 0;
    if (root) {
        if (QProcess::execute("chattr", {"+i", m_dir.path()}) != 0)
            GTEST_SKIP() << "chattr +i is not available here";
    } else {
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    }
    CdrawPolygonDlg dlg(nullptr);
    dlg.LoadAttriList(17);
    dlg.comboBox_attri->setEditText("新属性");
    QSignalSpy ok(&dlg, &CdrawPolygonDlg::SignalOK);
    screenboxes::Clicker boxes;
    suitetest::CapturedOutput out;
    dlg.pushButtonOK->click();
    const QString said = out.text();
    if (root)
        QProcess::execute("chattr", {"-i", m_dir.path()});
    else
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ok.count(), 1);
    EXPECT_EQ(readFile("record.txt"), before);
    EXPECT_EQ(said.count("属性记录文件无法写入"), 1) << said.toStdString(); // the tool's line
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("属性记录文件无法写入")) << boxes.texts()[0].toStdString();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"record.txt"});
}

// Each text of the two windows fits its widget, in the forms they open
// with; the pictures go to the test's folder for a look.
TEST(Dialogs, EveryTextShowsWhole)
{
    CDrawPointDlg point(nullptr);
    point.LoadAttriList(16);
    CdrawPolygonDlg area(nullptr), polygon(nullptr);
    area.LoadAttriList(17);
    polygon.LoadAttriList(4);
    const std::pair<BaseWindow*, const char*> windows[] = {
        {&point, "CDrawPointDlg"}, {&area, "CdrawPolygonDlg_area"}, {&polygon, "CdrawPolygonDlg_polygon"}};
    for (const auto& [window, name] : windows) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->parent() == window->m_titleBar)
                continue;
            if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name << ": " << w->objectName().toStdString();
        }
        const QString dir = qEnvironmentVariable("SUITE_TEST_TMP");
        if (!dir.isEmpty())
            window->grab().save(dir + "/" + name + ".png");
    }
}

// Without a kind (no LoadAttriList with 4 or 17) OK does nothing.
TEST(PolygonDialog, OkNeedsAKind)
{
    for (int type : {-1, 16, 5}) {
        CdrawPolygonDlg dlg(nullptr);
        if (type >= 0)
            dlg.LoadAttriList(type);
        QSignalSpy ok(&dlg, &CdrawPolygonDlg::SignalOK);
        dlg.SlotOK();
        EXPECT_EQ(ok.count(), 0) << type;
    }
}

namespace {

struct CountingCommand : IPTRLUndoCommand
{
    CountingCommand(int* undone, int* redone, std::string name) : m_undone(undone), m_redone(redone)
    {
        SetCommandName(name);
    }
    void undo(bool) override { ++*m_undone; }
    void redo(bool) override { ++*m_redone; }
    int* m_undone;
    int* m_redone;
};

QStringList texts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QString("--") : a->text());
    return out;
}

} // namespace

// The undo menu lists the recorded edits newest first; resting on the
// oldest says how many steps it undoes; choosing it undoes them all; redo
// brings the newest back as the top entry.
TEST(UndoRedo, TheButtonsFollowTheAnomalyWindowsStack)
{
    ASSERT_TRUE(IPTRLContext::InitPTRLContext());
    IPTRLContext* context = IPTRLContext::Instance();
    auto* table = dynamic_cast<AVWindow*>(context->GetAVWindow());
    ASSERT_NE(table, nullptr);
    IPTRLUndoStack* stack = context->GetUndoStack();
    stack->clear();
    CUndo undo;
    CRedo redo;
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    undo.createselfUI(&bar, layout);
    redo.createselfUI(&bar, layout);
    EXPECT_FALSE(undo.button()->isEnabled());
    EXPECT_FALSE(redo.button()->isEnabled());

    int undone = 0, redone = 0;
    const char* names[] = {"删除异常", "属性编辑", "属性编辑"};
    for (const char* name : names) {
        stack->push(new CountingCommand(&undone, &redone, name));
        table->sent_msg_undo(QString::fromUtf8(name));
    }
    EXPECT_EQ(texts(undo.menu()), (QStringList{"属性编辑", "属性编辑", "删除异常", "--", "取消"}));
    EXPECT_TRUE(undo.button()->isEnabled());

    // One click: the newest goes, redo can bring it back.
    undo.OnAction();
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(texts(undo.menu()), (QStringList{"属性编辑", "删除异常", "--", "取消"}));
    EXPECT_TRUE(redo.button()->isEnabled());
    redo.OnAction();
    EXPECT_EQ(redone, 1);
    EXPECT_EQ(texts(undo.menu()), (QStringList{"属性编辑", "属性编辑", "删除异常", "--", "取消"}));
    EXPECT_FALSE(redo.button()->isEnabled());

    // Resting on the oldest: "撤销3步"; choosing it undoes three, the menu empties.
    QAction* oldest = undo.menu()->actions().at(2);
    emit undo.menu()->hovered(oldest);
    EXPECT_EQ(undo.menu()->actions().last()->text(), "撤销3步");
    emit undo.menu()->triggered(undo.menu()->actions().last());  // "取消": nothing
    EXPECT_EQ(undone, 1);
    emit undo.menu()->triggered(oldest);
    EXPECT_EQ(undone, 4);
    EXPECT_TRUE(undo.menu()->actions().isEmpty());
    EXPECT_FALSE(undo.button()->isEnabled());
    EXPECT_TRUE(redo.button()->isEnabled());
    // An empty name adds no entry; clearing the stack disables both.
    stack->clear();
    table->sent_msg_undo(QString());
    table->sent_msg_redo(QString());
    EXPECT_TRUE(undo.menu()->actions().isEmpty());
    EXPECT_FALSE(redo.button()->isEnabled());
}

// The hub gives every pushed text to every handler: a tool's handler acts
// only on the texts its own tool pushed, once per push ("addpick" is pushed
// by other plug-ins too).
TEST(OwnTexts, AHandlerTakesOnlyItsOwnPushes)
{
    patroltools::OwnTexts mine;
    EXPECT_FALSE(mine.take("addpick"));  // pushed by someone else
    mine.push("addpick");
    mine.push("addpick");
    mine.push("removePick");
    EXPECT_TRUE(mine.take("addpick"));
    EXPECT_TRUE(mine.take("addpick"));
    EXPECT_FALSE(mine.take("addpick"));
    EXPECT_TRUE(mine.take("removePick"));
    EXPECT_FALSE(mine.take("removePick"));
}
