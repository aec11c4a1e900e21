// The system settings on the hub's real station database: users (rights,
// "admin", the last administrator, hashed passwords, failed writes), the
// advanced settings (the 600 s rule, the save path) and the local network
// configuration (stored, then the exit status 999 only after success).
#include "adduserwidget.h"
#include "camb_station.h"
#include "customcontrols.h"
#include "public.h"
#include "screenboxes.h"
#include "screenfiles.h"
#include "skylookhub/cmyserver.h"
#include "skylookhub/stationdb.h"
#include "syshightset.h"
#include "systemsetwidget.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in QString's own
// namespace, which this macro opens if Qt was built with one. Failed comparisons then show
// readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

// Reads through the hub's own database connection, so a test sees what was stored and not what the
// page displays. The result is indexed as row, then column in SELECT order: r[0][1] is the second
// column of the first row.
QList<QVariantList> rows(const QString& sql, const QVariantList& values = {})
{
    QList<QVariantList> out;
    rawExec(camb::station().hub->getLocalDb(), sql.toUtf8().constData(), values, &out);
    return out;
}

// The login, the hub and the database are shared by the whole suite, while GoogleTest builds a new
// fixture for each test, so the clicker and the answer start fresh. SetUp restores only the user
// table; path, times and network values stay as the previous test left them. A trigger added by a
// test must therefore be dropped in that same test.
class SystemPage : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(camb::station().logIn()); }

    void SetUp() override
    {
        // Cleaning before the test instead of after it also removes what an aborted test left
        // behind. Rights 0 is the administrator and 1 the duty operator; admin gets 0 back because
        // one test lowers it to 1.
        camb::Station& s = camb::station();
        ASSERT_TRUE(s.exec("DELETE FROM USER_INFO_T WHERE UserID <> 'admin';"));
        ASSERT_TRUE(s.exec("UPDATE USER_INFO_T SET UserPower = 0 WHERE UserID = 'admin';"));
        // A question shows "取消" and "确定", any other box "确定" alone.
        screen.answerByLabel([this](const QString&, const QString&) {
            // The member is read when a box appears, not when this is set up, so a test can change
            // the answer between two clicks.
            return answer ? QStringLiteral("确定") : QStringLiteral("取消");
        });
    }

    // Fills the open user window and confirms it.
    void submitUser(SystemSetWidget& page, const QString& id, const QString& name, const QString& pw, int rights)
    {
        // The window must already be open, by the add button or a double click. A failed ASSERT
        // here leaves only this helper; the calling test goes on.
        addUserWidget* w = page.userWindow();
        ASSERT_NE(w, nullptr);
        // setText would write into a disabled field too, which no operator could do, so a locked
        // ID is left alone.
        if (w->idEdit()->isEnabled())
            w->idEdit()->setText(id);
        w->nameEdit()->setText(name);
        w->passwordEdit()->setText(pw);
        // The index equals the stored UserPower. The call also takes effect on a disabled box, and
        // that is how the admin test submits rights 1 although the choice is locked.
        w->rightsBox()->setCurrentIndex(rights);
        w->okButton()->click();
    }

    int rowOf(SystemSetWidget& page, const QString& id)
    {
        // The last table row is the one for adding and holds no user, so the search stops before
        // it: with admin alone the table has 2 rows and only row 0 is looked at.
        for (int r = 0; r < page.usersTable()->rowCount() - 1; ++r)
            if (page.usersTable()->item(r, 0)->text() == id)
                return r;
        return -1;
    }

    void pressDelete(SystemSetWidget& page, const QString& id)
    {
        const int r = rowOf(page, id);
        ASSERT_GE(r, 0) << id.toStdString();
        // Each user's delete button is the cell widget in column 5. Any box it raises is answered
        // by the clicker during the click, so callers check boxes and database straight
        // afterwards.
        qobject_cast<QToolButton*>(page.usersTable()->cellWidget(r, 5))->click();
    }

    // The boxes shown so far, as "title|text".
    QStringList boxes() const { return screen.titledTexts(); }

    screenboxes::Clicker screen;
    int answer = 1; // 1 "确定", 0 "取消"
};

TEST_F(SystemPage, AddAUserStoredWithAHashAndShownInTheTable)
{
    SystemSetWidget page(0, nullptr);
    EXPECT_EQ(page.usersTable()->rowCount(), 2); // admin and the add row
    page.addButton()->click();
    submitUser(page, "duty1", "Duty One", "secret6", 1);
    EXPECT_EQ(page.userWindow(), nullptr) << "stored, the window goes";
    const QList<QVariantList> r = rows("SELECT UserName, UserPW, UserPower FROM USER_INFO_T WHERE UserID = 'duty1';");
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][0].toString(), "Duty One");
    EXPECT_EQ(r[0][2].toInt(), 1);
    // Two checks are needed: the stored text differs from the password, and it still verifies
    // against it. The first alone would also pass for a damaged value.
    EXPECT_NE(r[0][1].toString(), "secret6");
    EXPECT_TRUE(verifyPassword("secret6", r[0][1].toString()));
    EXPECT_EQ(page.usersTable()->item(rowOf(page, "duty1"), 3)->text(), QStringLiteral("值班员"));
    // Six dots stand for a password of seven characters, so the cell does not give its length
    // away.
    EXPECT_EQ(page.usersTable()->item(rowOf(page, "duty1"), 2)->text(), "......");
    // One user besides admin: 134 + 47 = 181 pixels.
    EXPECT_EQ(page.usersTable()->height(), 134 + 47 * 1);
}

TEST_F(SystemPage, UserWindowChecksItsFields)
{
    SystemSetWidget page(0, nullptr);
    page.addButton()->click();
    addUserWidget* w = page.userWindow();
    // Each row breaks one rule and names the label that has to report it. "five5" has 5
    // characters, one short of the minimum of 6.
    struct Row { const char* id; const char* name; const char* pw; QLabel* label; const char* error; };
    const Row table[] = {
        {"", "n", "secret6", w->idError(), "用户ID禁止为空!"},
        {"ab_1", "n", "secret6", w->idError(), "用户ID禁止输入除a-z，A-Z，0-9以外的非法字符!"},
        {"admin", "n", "secret6", w->idError(), "用户ID已存在,请重新输入!"},
        {"ab1", "", "secret6", w->nameError(), "用户名禁止为空!"},
        {"ab1", "n", "five5", w->passwordError(), "用户密码长度小于6!"},
    };
    for (const Row& r : table) {
        submitUser(page, r.id, r.name, r.pw, 1);
        // This must be fatal and come before the label checks: the labels belong to this window,
        // and the pointers in the table would dangle if it had closed.
        ASSERT_EQ(page.userWindow(), w) << r.id;
        EXPECT_TRUE(r.label->isVisible()) << r.id;
        EXPECT_EQ(r.label->text(), QString::fromUtf8(r.error));
    }
    // Only admin is left, so none of the five attempts reached the database.
    EXPECT_EQ(rows("SELECT * FROM USER_INFO_T;").size(), 1);
    // Typing an illegal character shows the text at once.
    w->idEdit()->setText("a b");
    EXPECT_EQ(w->idError()->text(), QStringLiteral("用户ID禁止输入除a-z，A-Z，0-9以外的非法字符!"));
}

TEST_F(SystemPage, DutyOperatorMayOnlyLook)
{
    // Inserted directly, since a duty operator cannot add users, and before the page is built, so
    // that its table already lists the user.
    ASSERT_TRUE(camb::station().exec("INSERT INTO USER_INFO_T VALUES ('duty2', 'D', 'x', 1, '');"));
    screenfiles::Chooser files(suitetest::freshDir("duty"));
    SystemSetWidget page(1, nullptr);
    page.addButton()->click();
    pressDelete(page, "duty2");
    page.localConfirmButton()->click();
    page.usersTable()->setCurrentCell(rowOf(page, "duty2"), 1);
    page.slotUserDoubleClicked(rowOf(page, "duty2"), 1);
    page.advancedPage()->confirmButton()->click();
    page.advancedPage()->findChild<QPushButton*>("pushButton")->click();
    // Six attempts give five boxes, in the order of the clicks. The double click on a user is the
    // silent one: it opens no window and says nothing.
    EXPECT_EQ(boxes(), (QStringList{QStringLiteral("用户配置|值班员无权限进行用户添加操作"),
                                  QStringLiteral("用户配置|值班员无权限进行用户删除操作"),
                                  QStringLiteral("本地配置|值班员无权限进行本地配置修改操作"),
                                  QStringLiteral("高级配置|值班员无权限进行存储路径修改操作"),
                                  QStringLiteral("高级配置|值班员无权限进行存储路径浏览操作")}));
    EXPECT_EQ(page.userWindow(), nullptr) << "no edit window for a duty operator";
    EXPECT_TRUE(files.asked().isEmpty()) << "no folder chooser for a duty operator";
    EXPECT_EQ(rows("SELECT * FROM USER_INFO_T;").size(), 2);
}

TEST_F(SystemPage, AdminAndTheLastAdministratorStay)
{
    SystemSetWidget page(0, nullptr);
    pressDelete(page, "admin");
    // Editing admin: its rights are locked, "重置" picks duty all the same,
    // and the station would be left without an administrator.
    page.usersTable()->setCurrentCell(rowOf(page, "admin"), 1);
    // The slot is called directly in place of a mouse double click, with the same cell made
    // current first.
    page.slotUserDoubleClicked(rowOf(page, "admin"), 1);
    ASSERT_NE(page.userWindow(), nullptr);
    EXPECT_FALSE(page.userWindow()->rightsBox()->isEnabled());
    page.userWindow()->findChild<QToolButton*>("toolButton")->click(); // 重置
    submitUser(page, "admin", "Administrator", "newpass1", 1);
    EXPECT_EQ(rows("SELECT UserPower FROM USER_INFO_T WHERE UserID = 'admin';")[0][0].toInt(), 0);
    EXPECT_EQ(boxes(), (QStringList{QStringLiteral("用户删除|admin用户禁止删除"),
                                  QStringLiteral("用户配置|系统中至少需要保留一个管理员，禁止修改该用户的权限！")}));
    // A refused change leaves the user window open; it is closed here so that the next double
    // click starts with a new one.
    page.slotCloseAddUser();

    // With a second administrator, admin may step down; that one then may
    // not be deleted, being the last.
    ASSERT_TRUE(camb::station().exec("INSERT INTO USER_INFO_T VALUES ('boss', 'B', 'x', 0, '');"));
    // The insert went past the page, so the table has to be read again before it knows the second
    // administrator.
    page.loadUsers();
    page.usersTable()->setCurrentCell(rowOf(page, "admin"), 1);
    page.slotUserDoubleClicked(rowOf(page, "admin"), 1);
    submitUser(page, "admin", "Administrator", "newpass1", 1);
    // Administrators are counted before each change: with admin alone, stepping down would leave 0
    // and is refused; with boss there are 2, so it leaves 1 and is stored. Deleting boss would
    // then leave 0 again.
    EXPECT_EQ(rows("SELECT UserPower FROM USER_INFO_T WHERE UserID = 'admin';")[0][0].toInt(), 1);
    EXPECT_EQ(page.usersTable()->item(rowOf(page, "admin"), 3)->text(), QStringLiteral("值班员"));
    screen.clear();
    pressDelete(page, "boss");
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("用户删除|系统中至少需要保留一个管理员，禁止删除该用户！")});
    EXPECT_EQ(rows("SELECT * FROM USER_INFO_T WHERE UserID = 'boss';").size(), 1);
}

TEST_F(SystemPage, DeleteAsksAndAFailedWriteIsReported)
{
    ASSERT_TRUE(camb::station().exec("INSERT INTO USER_INFO_T VALUES ('duty3', 'D', 'x', 1, '');"));
    SystemSetWidget page(0, nullptr);
    answer = 0; // "取消"
    pressDelete(page, "duty3");
    EXPECT_EQ(boxes().last(), QStringLiteral("用户删除|确定删除用户:duty3 ?"));
    EXPECT_EQ(rows("SELECT * FROM USER_INFO_T WHERE UserID = 'duty3';").size(), 1);
    answer = 1;
    pressDelete(page, "duty3");
    EXPECT_EQ(rows("SELECT * FROM USER_INFO_T WHERE UserID = 'duty3';").size(), 0);
    EXPECT_EQ(rowOf(page, "duty3"), -1);

    // An insert the database refuses is said, and no row is shown.
    ASSERT_TRUE(camb::station().exec("CREATE TRIGGER no_users BEFORE INSERT ON USER_INFO_T "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // RAISE(ABORT) makes SQLite fail the INSERT and undo it, so the page meets a real database
    // error after its own field checks have passed.
    page.addButton()->click();
    submitUser(page, "duty4", "D4", "secret6", 1);
    // The trigger lives in the shared database and would refuse inserts in later tests too, so it
    // goes before the results are checked.
    ASSERT_TRUE(camb::station().exec("DROP TRIGGER no_users;"));
    EXPECT_EQ(boxes().last(), QStringLiteral("用户配置|用户添加失败！"));
    EXPECT_EQ(rowOf(page, "duty4"), -1);
    EXPECT_NE(page.userWindow(), nullptr) << "the input stays for another try";
}

TEST_F(SystemPage, AdvancedSettingsTimesPathAndStore)
{
    SystemSetWidget page(0, nullptr);
    SysHightSet* adv = page.advancedPage();
    // Two folder levels that do not exist yet, so storing has to create the parent as well.
    const QString path = suitetest::freshDir("adv") + "/pictures/new";
    adv->pathEdit()->setText(path);
    adv->clearCheck()->setChecked(true);
    struct Row { const char* clear; const char* reboot; bool accepted; };
    // 08:00 and 08:10 are exactly 600 s apart and are refused in either order, because the gap
    // must be larger than ten minutes. 08:11 makes 660 s and is accepted.
    const Row table[] = {{"08:00", "08:10", false}, {"08:10", "08:00", false}, {"08:00", "08:11", true},
                         {"23:55", "00:03", true}};
    QSignalSpy applied(adv, &SysHightSet::signalOKClicked);
    for (const Row& r : table) {
        adv->clearEdit()->setTime(QTime::fromString(r.clear, "hh:mm"));
        adv->rebootEdit()->setTime(QTime::fromString(r.reboot, "hh:mm"));
        screen.clear();
        adv->confirmButton()->click();
        EXPECT_EQ(boxes().first(), r.accepted ? QStringLiteral("高级配置|高级配置更新成功！")
                                            : QStringLiteral("高级配置|格式化和重启的时间间隔需大于10分钟！"))
            << r.clear << " " << r.reboot;
    }
    // The signal comes only with an accepted store: two of the four rows.
    EXPECT_EQ(applied.size(), 2);
    EXPECT_TRUE(QDir(path).exists()) << "the folder is made";
    const QList<QVariantList> r = rows("SELECT SavePath, isClear, ClearTime FROM HIGHT_INFO_T WHERE LocalID = 1;");
    EXPECT_EQ(r[0][0].toString(), path);
    EXPECT_EQ(r[0][1].toInt(), 1);
    EXPECT_TRUE(r[0][2].toString().endsWith("23:55:00"));
    // The running hub takes the new path at once, without a restart.
    EXPECT_EQ(QString::fromUtf8(camb::station().hub->m_SavePath), path);

    // An empty path is refused with its placeholder; nothing is stored.
    adv->pathEdit()->clear();
    screen.clear();
    adv->confirmButton()->click();
    EXPECT_EQ(adv->pathEdit()->placeholderText(), QStringLiteral("请设置存储路径"));
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(applied.size(), 2);

    // A failed write is said, and the hub keeps its path.
    ASSERT_TRUE(camb::station().exec("CREATE TRIGGER no_hight BEFORE UPDATE ON HIGHT_INFO_T "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // A path different from the current one, so that a hub which took it over despite the failed
    // write would be noticed.
    adv->pathEdit()->setText(path + "2");
    adv->confirmButton()->click();
    ASSERT_TRUE(camb::station().exec("DROP TRIGGER no_hight;"));
    EXPECT_EQ(boxes().last(), QStringLiteral("高级配置|高级配置更新失败！"));
    EXPECT_EQ(QString::fromUtf8(camb::station().hub->m_SavePath), path);
}

TEST_F(SystemPage, BrowseChoosesAFolderForThePath)
{
    SystemSetWidget page(0, nullptr);
    page.show();
    SysHightSet* adv = page.advancedPage();
    const QString before = adv->pathEdit()->text();
    const QString folder = suitetest::freshDir("browse/pictures");
    screenfiles::Chooser files;
    QPushButton* browse = adv->findChild<QPushButton*>("pushButton");

    // "取消" keeps the path; a folder chosen replaces it.
    files.answer(QString());
    browse->click();
    EXPECT_EQ(adv->pathEdit()->text(), before);
    files.answer(folder);
    browse->click();
    EXPECT_EQ(adv->pathEdit()->text(), folder);
    ASSERT_EQ(files.asked().size(), 2);
    EXPECT_EQ(files.asked()[1].title, QStringLiteral("请选择文件保存路径…"));
    EXPECT_TRUE(files.asked()[1].folderOnly);
    EXPECT_FALSE(files.asked()[1].save);
    EXPECT_EQ(files.asked()[1].folder, QDir::rootPath());
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(SystemPage, StoredPathsAreReadRelativeToTheCurrentFolder)
{
    SystemSetWidget page(0, nullptr);
    const QString cwd = QDir::currentPath();
    const QString here = suitetest::freshDir("cwd/sub");
    // The current folder belongs to the whole process. It is put back before the fatal size check
    // below, which could otherwise leave later tests in this folder.
    ASSERT_TRUE(QDir::setCurrent(here));
    QSignalSpy updated(page.advancedPage(), &SysHightSet::signalUpdatePath);
    page.advancedPage()->setValues("2000-01-01 03:00:00", "", 2, 0, "./pics", 2, 1, "", 0, 0);
    EXPECT_EQ(page.advancedPage()->pathEdit()->text(), here + "/pics");
    EXPECT_FALSE(page.advancedPage()->clearCheck()->isChecked()) << "isClear 2 is not 1";
    EXPECT_TRUE(page.advancedPage()->byDay()->isChecked());
    page.advancedPage()->setValues("", "", 0, 0, "../pics", 1, 1, "", 0, 0);
    // From .../cwd/sub the path "../pics" means .../cwd/pics; cutting at the last slash removes
    // "/sub" to build the same text.
    EXPECT_EQ(page.advancedPage()->pathEdit()->text(), here.left(here.lastIndexOf('/')) + "/pics");
    ASSERT_TRUE(QDir::setCurrent(cwd));
    ASSERT_EQ(updated.size(), 2);
    EXPECT_EQ(updated[0][0].toString(), here + "/pics");
}

TEST_F(SystemPage, LocalConfigurationEndsWith999OnlyWhenStored)
{
    SystemSetWidget page(0, nullptr);
    EXPECT_TRUE(page.lanButton()->isChecked());
    page.internetButton()->setChecked(true);
    page.localIpEdit()->setText("127.0.0.1");
    page.netIpEdit()->setText("10.1.2.3");
    page.portBox(2)->setValue(7000);
    // The wheel never changes a port.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // One wheel notch up (120) would take a plain QSpinBox from 7000 to 7001.
    QCoreApplication::sendEvent(page.portBox(2), &wheel);
    EXPECT_EQ(page.portBox(2)->value(), 7000);

    // Qt's exit() only reaches event loops that are already running, so the click is queued and
    // happens inside loop.exec(), which then returns the exit status. If nothing exits within 3 s,
    // the timer ends the loop with -1. That timer is tied to the loop and dies with it after an
    // early return.
    auto confirm = [&] {
        QEventLoop loop;
        QTimer::singleShot(0, &page, [&] { page.localConfirmButton()->click(); });
        QTimer::singleShot(3000, &loop, [&] { loop.exit(-1); });
        return loop.exec();
    };
    // (Last: once the application is told to exit, no new event loop runs.)
    // A refused write: said, no restart, the hub keeps its values.
    ASSERT_TRUE(camb::station().exec("CREATE TRIGGER no_local BEFORE UPDATE ON LOCAL_INFO_T "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_EQ(confirm(), -1);
    ASSERT_TRUE(camb::station().exec("DROP TRIGGER no_local;"));
    EXPECT_EQ(boxes().last(), QStringLiteral("本地配置|本地配置更新失败！"));
    EXPECT_NE(camb::station().hub->m_MediaPort, 7000);

    // The local network scenario stores no Internet address; "取消" keeps
    // the station running with the stored values.
    page.lanButton()->setChecked(true);
    // The page is never shown in this test, so isVisible() would be false in any case;
    // isVisibleTo() tells whether the field itself is hidden.
    EXPECT_FALSE(page.netIpEdit()->isVisibleTo(&page));
    answer = 0;
    EXPECT_EQ(confirm(), -1) << "\"取消\" keeps the station running";
    // The store happens before the question is answered: "取消" prevents only the exit, and the
    // address typed earlier is not written in the local network scenario.
    EXPECT_EQ(rows("SELECT NetIP FROM LOCAL_INFO_T;")[0][0].toString(), "");
    page.internetButton()->setChecked(true);
    page.netIpEdit()->setText("10.1.2.3");
    answer = 1;
    // In-process the status arrives as the full 999; only a parent process on Linux sees it cut to
    // its low byte, 231.
    EXPECT_EQ(confirm(), 999);
    EXPECT_EQ(boxes().last(), QStringLiteral("本地配置|本地配置更新成功,请手动重启软件加载应用！"));
    const QList<QVariantList> r = rows("SELECT LocalIP, NetIP, MediaPort FROM LOCAL_INFO_T;");
    EXPECT_EQ(r[0], (QVariantList{"127.0.0.1", "10.1.2.3", 7000}));
    EXPECT_EQ(camb::station().hub->m_MediaPort, 7000);
}

} // namespace
