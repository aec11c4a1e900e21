// Dbadmin in globehost, as its own process on the run's MariaDB, driven as a
// person drives it: its tool buttons clicked, names typed into its dialogs
// with the keys, every message box read as it shows and answered by a click
// on its button (the widget report plug-in says what a box says and where a
// dialog's widgets are; nothing acts in the program for the test). The
// results are read back with the mariadb client, a login through it, the
// project tree (the read-only inspection plug-in) and the console.
#include "globehostharness.h"
#include "inspectiontree.h"
#include "localmariadb.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace {

using globehosttest::Globehost;
using globehosttest::TestDatabase;
using inspectiontree::typeInto;

// Dbadmin with the widget report and the inspection tree report (F7), on
// the test's database, the tool bar report telling where its buttons are.
void startDbadmin(Globehost& host, const TestDatabase& db)
{
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.usePlugins(
        {"Dbadmin", bin + "/lib/inspectplugins/libTestInspect.so", bin + "/lib/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.useToolbarReport("F12");
    host.set("hotkeys/F7", "910 inspect_tree");
    ASSERT_TRUE(host.start(QSize(1600, 900))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
}

// The next box's text, once its button `button` is clicked.
std::string answerBox(Globehost& host, int button = 0)
{
    return inspectiontree::answerBox(host, button).toStdString();
}

// The tree lines of the long-pipeline window ("巡检树 ..."), on F7.
QStringList tree(Globehost& host)
{
    QStringList items;
    if (!host.key("F7") || !host.waitForLine("提示：巡检树完"))
        return {"(no tree report)"};
    const QStringList lines = host.lines();
    for (int i = lines.lastIndexOf("提示：巡检树完") - 1; i >= 0 && lines[i].startsWith("提示：巡检树 "); --i)
        items.prepend(lines[i].mid(QString("提示：巡检树 ").size()).trimmed());
    return items;
}

// Logs in through the mariadb client on the server's socket; the account's
// name, or "" when refused.
QString login(const TestDatabase& db, const QString& user, const QString& password)
{
    QFile f(db.server().folder() + "/socket.path");
    const QString socket = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MYSQL_PWD", password);
    client.setProcessEnvironment(env);
    client.start("mariadb", {"--no-defaults", "--socket=" + socket, "-u", user, "-N", "-B", "-e", "select current_user()"});
    if (!client.waitForFinished(30000) || client.exitCode() != 0)
        return QString();
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

} // namespace

// 数据库管理: a database typed and made with 新建, 链接 to it opens its
// project in the tree; an empty name makes nothing and asks nothing; the
// server's own schemas are never dropped; 链接 while a database is open
// asks first and, declined, keeps it open; 删除 of the open database closes
// its project; 链接 onto a database that is not there is said and the
// dialog stays.
TEST(Dbadmin, TheDatabaseDialogOpensRefusesAndDropsDatabases)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    const QString made = db.name() + "_made";
    auto databases = [&] { return db.query("show databases"); };
    db.query("drop database if exists `" + made + "`;");

    Globehost host;
    ASSERT_NO_FATAL_FAILURE(startDbadmin(host, db));
    ASSERT_TRUE(host.clickToolButton("数据库管理")) << host.why().toStdString();
    QMap<QString, QRect> dialog = inspectiontree::shownWidgets(host, "ko_managedb");
    ASSERT_TRUE(dialog.contains("comboBox_bds")) << host.output().toStdString();
    ASSERT_TRUE(typeInto(host, dialog.value("comboBox_bds"), made)) << host.why().toStdString();
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_new")));
    EXPECT_EQ(answerBox(host), "新建成功！");
    ASSERT_TRUE(databases().contains(made)) << databases().join(' ').toStdString();
    // 链接 makes its tables and closes the dialog
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_connect")));
    EXPECT_EQ(answerBox(host), "链接成功！");
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.noBox("ko_connectdbdlg", 200); }, 10000))
        << "the dialog closes once connected";
    // a pipeline in it, then 链接 again, agreed: its project is what the tree shows
    bool ok = false;
    QString error;
    db.query("insert into `" + made + "`.pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, '');", &ok,
             &error);
    ASSERT_TRUE(ok) << error.toStdString();
    ASSERT_TRUE(host.clickToolButton("数据库管理")) << host.why().toStdString();
    dialog = inspectiontree::shownWidgets(host, "ko_managedb");
    ASSERT_TRUE(typeInto(host, dialog.value("comboBox_bds"), made)) << host.why().toStdString();
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_connect")));
    EXPECT_EQ(answerBox(host), "是否断开当前数据库并链接到新的数据库?");
    EXPECT_EQ(answerBox(host), "链接成功！");
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.noBox("ko_connectdbdlg", 200); }, 10000));
    EXPECT_TRUE(tree(host).contains("西线")) << tree(host).join('\n').toStdString();

    ASSERT_TRUE(host.clickToolButton("数据库管理")) << host.why().toStdString();
    dialog = inspectiontree::shownWidgets(host, "ko_managedb");
    ASSERT_TRUE(dialog.contains("comboBox_bds")) << host.output().toStdString();
    // 新建 with nothing typed: silent
    ASSERT_TRUE(typeInto(host, dialog.value("comboBox_bds"), QString())) << host.why().toStdString();
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_new")));
    EXPECT_TRUE(host.noBox("提示")) << host.why().toStdString();
    // the server's schema: asked, then refused
    ASSERT_TRUE(typeInto(host, dialog.value("comboBox_bds"), "mysql")) << host.why().toStdString();
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_delete")));
    EXPECT_EQ(answerBox(host), "是否删除数据库信息?");
    EXPECT_EQ(answerBox(host), "删除失败！");
    EXPECT_TRUE(databases().contains("mysql"));
    // 链接 elsewhere asks first; "取消" keeps the open one (dropped below
    // as the open one, its project closed)
    ASSERT_TRUE(typeInto(host, dialog.value("comboBox_bds"), "no_such_db_here")) << host.why().toStdString();
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_connect")));
    EXPECT_EQ(answerBox(host, 1), "是否断开当前数据库并链接到新的数据库?");
    EXPECT_TRUE(host.noBox("提示")) << host.why().toStdString();
    // the open database dropped: its project leaves the tree
    ASSERT_TRUE(typeInto(host, dialog.value("comboBox_bds"), made)) << host.why().toStdString();
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_delete")));
    EXPECT_EQ(answerBox(host), "是否删除数据库信息?");
    EXPECT_EQ(answerBox(host), "删除成功！");
    EXPECT_FALSE(databases().contains(made)) << databases().join(' ').toStdString();
    // onto a database that is not there: said, and the dialog stays
    ASSERT_TRUE(typeInto(host, dialog.value("comboBox_bds"), "no_such_db_here")) << host.why().toStdString();
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_connect")));
    EXPECT_EQ(answerBox(host), "链接失败！");
    EXPECT_FALSE(host.waitForWindow("ko_connectdbdlg", 2000).isEmpty()) << "the dialog stays";
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("ButtonClose")));
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.noBox("ko_connectdbdlg", 200); }, 10000));
    EXPECT_EQ(tree(host).join(' ').toStdString(), "") << "the dropped database's project is closed";
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
    db.query("drop database if exists `" + made + "`;");
}

// 用户管理: 新建 opens the account form, whose fields are typed; its checks
// come in their order, each said in a box (differing passwords in the form,
// which stays); a listed name is refused before the server is asked, an
// account made meanwhile by the server, which keeps its password; the new
// account logs in; 删除 asks for the row chosen, "取消" keeps it, an account
// of another host than "%" is not deleted; no password reaches the console.
TEST(Dbadmin, TheAccountDialogsMakeCheckAndDeleteAccounts)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    const QString user = "u'1", password = "p\"';\\x";
    db.query("drop user if exists 'u''1'@'localhost'; drop user if exists 'dbadmin_u'@'%';"
             "drop user if exists 'dbadmin_m'@'localhost'; drop user if exists 'zdel'@'%'; drop user if exists 'zloc'@'localhost';"
             "create user 'zdel'@'%' identified by 'x'; create user 'zloc'@'localhost' identified by 'x';");
    auto exists = [&](const QString& u) {
        return !db.query(QString("select user from mysql.user where user='%1'").arg(u)).isEmpty();
    };

    Globehost host;
    ASSERT_NO_FATAL_FAILURE(startDbadmin(host, db));
    ASSERT_TRUE(host.clickToolButton("用户管理", "数据库用户管理：新建删除数据库用户")) << host.why().toStdString();
    const QMap<QString, QRect> accounts = inspectiontree::shownWidgets(host, "ko_manageuser");
    ASSERT_TRUE(accounts.contains("tableView_user")) << host.output().toStdString();
    // made now by the server: not listed by the dialog
    db.query("create user 'dbadmin_m'@'localhost' identified by 'Kept-77x';");

    // 新建, the form filled as a person fills it, then "确定" or "取消"
    auto newAccount = [&](const QString& name, const QString& at, const QString& pass, const QString& repeated,
                          bool ok) -> QMap<QString, QRect> {
        if (!inspectiontree::clickWidget(host, accounts.value("pushButton_new")))
            return {};
        const QMap<QString, QRect> form = inspectiontree::shownWidgets(host, "ko_newuserdlg");
        // a new form's fields are empty but the host's ("%")
        auto fill = [&](const char* field, const QString& text, const QString& shown) {
            return text == shown || typeInto(host, form.value(field), text);
        };
        if (form.isEmpty() || !fill("lineEdit_user", name, "") || !fill("lineEdit_host", at, "%") ||
            !fill("lineEdit_password", pass, "") || !fill("lineEdit_repassword", repeated, "") ||
            !inspectiontree::clickWidget(host, form.value(ok ? "pushButton_OK" : "pushButton_Cancle")))
            return {};
        return form;
    };

    struct Case
    {
        const char* what;
        QString user, host, password, repeated;
        bool ok;
        QString said; // "" for no box
    };
    const Case cases[] = {
        {"a new account", user, "localhost", password, password, true, "新建成功！"},
        {"listed already", user, "%", "other", "other", true, "用户名重复！"},
        {"passwords differ: said in the form, which stays", "dbadmin_u", "%", "a", "b", true, "请输入密码一致！"},
        {"an empty name", "", "%", "a", "a", true, "用户名或密码不能为空！"},
        {"two empty passwords", "dbadmin_u", "%", "", "", true, "用户名或密码不能为空！"},
        {"not listed but there: the server refuses", "dbadmin_m", "localhost", "Rep-88y", "Rep-88y", true, "新建失败！"},
        {"cancelled", "dbadmin_u", "%", "a", "a", false, ""},
    };
    for (const Case& c : cases) {
        const QMap<QString, QRect> form = newAccount(c.user, c.host, c.password, c.repeated, c.ok);
        ASSERT_FALSE(form.isEmpty()) << c.what << ": " << host.why().toStdString() << "\n" << host.output().toStdString();
        if (c.said.isEmpty())
            EXPECT_TRUE(host.noBox("提示")) << c.what;
        else
            EXPECT_EQ(answerBox(host), c.said.toStdString()) << c.what;
        if (c.said == "请输入密码一致！") {
            EXPECT_FALSE(host.waitForWindow("ko_newuserdlg", 2000).isEmpty()) << c.what;
            ASSERT_TRUE(inspectiontree::clickWidget(host, form.value("pushButton_Cancle")));
        }
        EXPECT_TRUE(suitetest::waitUntil([&] { return host.noBox("ko_newuserdlg", 200); }, 10000)) << c.what;
    }
    EXPECT_EQ(login(db, user, password), "u'1@localhost");
    EXPECT_TRUE(db.query("show grants for 'u''1'@'localhost'").join('\n').contains("GRANT ALL PRIVILEGES ON *.*"));
    EXPECT_FALSE(exists("dbadmin_u"));
    EXPECT_EQ(login(db, "dbadmin_m", "Kept-77x"), "dbadmin_m@localhost");
    EXPECT_EQ(login(db, "dbadmin_m", "Rep-88y"), "");

    // 删除 on the row of an account, chosen with the keys in the name column
    auto deleteRow = [&](const QString& name, int button) {
        if (!inspectiontree::clickWidget(host, accounts.value("tableView_user")))
            return std::string("(no table)");
        globehosttest::xdotool({"key", "ctrl+Home"});
        if (!host.type(name))
            return "(not typed) " + host.why().toStdString();
        suitetest::spin(300);
        if (!inspectiontree::clickWidget(host, accounts.value("pushButton_delete")))
            return std::string("(no button)");
        std::string said = answerBox(host, button);
        if (button == 0)
            said += " | " + answerBox(host);
        return said;
    };
    EXPECT_EQ(deleteRow("zdel", 1), "是否删除当前选中用户?");
    EXPECT_TRUE(exists("zdel"));
    EXPECT_EQ(deleteRow("zloc", 0), "是否删除当前选中用户? | 删除失败！"); // host not "%"
    EXPECT_TRUE(exists("zloc"));
    EXPECT_EQ(deleteRow("zdel", 0), "是否删除当前选中用户? | 删除成功！");
    EXPECT_FALSE(exists("zdel"));

    ASSERT_TRUE(inspectiontree::clickWidget(host, accounts.value("ButtonClose")));
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.noBox("ko_newdb", 200); }, 10000));
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
    const QString written = host.output();
    for (const QString& secret : {password, QString("Rep-88y"), QString("Kept-77x")})
        EXPECT_FALSE(written.contains(secret)) << secret.toStdString() << "\n" << written.toStdString();
    db.query("drop user if exists 'u''1'@'localhost'; drop user if exists 'dbadmin_m'@'localhost';"
             "drop user if exists 'zloc'@'localhost'; drop user if exists 'zdel'@'%';");
}
