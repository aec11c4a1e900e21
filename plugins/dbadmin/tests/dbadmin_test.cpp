// Dbadmin's dialogs on the run's MariaDB under a display: database names
// and account names taken literally (checked with the mariadb client and a
// login through it), an existing database said, the open database dropped
// with its project closed, an existing account never given a new password,
// and no password in what the program writes.
#include "ko_managedbdlg.h"
#include "ko_manageuserdlg.h"
#include "ko_newuserdlg.h"

#include "localmariadb.h"
#include "testsupport.h"
#include "windowlook.h"

#include <patrolcore/InspectionServices.h>
#include <patrolcore/ParaSet.h>
#include <patrolcore/PipelineDataSet.h>
#include <patrolcore/StationWindow.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace {

LocalMariaDb* const g_db = LocalMariaDb::environment();

class Boxes
{
public:
    explicit Boxes(int answer = 0)
    {
        m_old = ptrl::SetMessageBoxHandler([this, answer](QWidget*, const std::string&, const std::string& text,
                                                          ptrl::MessageType, ptrl::MessageButtonType) {
            seen << QString::fromStdString(text);
            return answer;
        });
    }
    ~Boxes() { ptrl::SetMessageBoxHandler(m_old); }
    QStringList seen;

private:
    ptrl::MessageBoxHandler m_old;
};

// Everything the process writes to its standard output and error (the
// descriptors, whatever writes to them) while it lives.
class Captured
{
public:
    Captured() : m_file(std::tmpfile())
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        for (int fd : {1, 2}) {
            m_saved[fd - 1] = ::dup(fd);
            ::dup2(::fileno(m_file), fd);
        }
    }
    ~Captured()
    {
        restore();
        std::fclose(m_file);
    }
    std::string text()
    {
        restore();
        std::string all;
        std::rewind(m_file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            all.append(buffer, n);
        return all;
    }

private:
    void restore()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        for (int fd : {1, 2})
            if (m_saved[fd - 1] >= 0) {
                ::dup2(m_saved[fd - 1], fd);
                ::close(m_saved[fd - 1]);
                m_saved[fd - 1] = -1;
            }
    }
    std::FILE* m_file;
    int m_saved[2] = {-1, -1};
};

QStringList admin(const QString& statement, const QString& in = QString())
{
    bool ok = false;
    QString error;
    const QStringList rows = g_db->query(statement, &ok, &error, in);
    EXPECT_TRUE(ok) << error.toStdString();
    return rows;
}

QString socketPath()
{
    QFile f(g_db->folder() + "/socket.path");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Logs in through the mariadb client on the socket; the account's name, or "" when refused.
QString login(const QString& user, const QString& password)
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MYSQL_PWD", password);
    client.setProcessEnvironment(env);
    client.start("mariadb", {"--no-defaults", "--socket=" + socketPath(), "-u", user, "-N", "-B", "-e",
                             "select current_user()"});
    if (!client.waitForFinished(30000) || client.exitCode() != 0)
        return QString();
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

// Fills the new-account dialog once it is up and presses "确定" (then
// "取消" when the dialog is still open), or presses "取消" only.
void answerNewUser(const QString& user, const QString& host, const QString& password,
                   const QString& repeated = QString("\1"), bool ok = true)
{
    QTimer::singleShot(0, [=] {
        auto* d = qobject_cast<ko_newuserdlg*>(QApplication::activeModalWidget());
        if (!d) {
            answerNewUser(user, host, password, repeated, ok);
            return;
        }
        d->lineEdit_user->setText(user);
        d->lineEdit_host->setText(host);
        d->lineEdit_password->setText(password);
        d->lineEdit_repassword->setText(repeated == "\1" ? password : repeated);
        if (ok)
            d->pushButton_OK->click();
        if (d->isVisible())
            d->pushButton_Cancle->click();
    });
}

class Dbadmin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        IPTRLContext::InitPTRLContext();
        IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
        for (int t : {0, 1, 2})
            dm->CreateDataset(t);
        ds = dynamic_cast<PipelineDataSet*>(dm->GetDataset(0));
        ASSERT_TRUE(ds->conncetMySql("127.0.0.1", g_db->adminUser().toStdString(), g_db->adminPassword().toStdString(),
                                     g_db->port()));
        // A project without a folder gets one below the current folder.
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(suitetest::freshDir("dbadmin"));
    }
    void TearDown() override { QDir::setCurrent(m_oldDir); }
    PipelineDataSet* ds = nullptr;

private:
    QString m_oldDir;
};

} // namespace

TEST_F(Dbadmin, DatabaseNamesAreTakenLiterally)
{
    const QString name = "`x`;DROP DATABASE keep;--";
    admin("drop database if exists `keep`; create database `keep`; drop database if exists ```x``;DROP DATABASE keep;--`;");
    Boxes boxes;
    ko_managedbdlg dialog;
    ASSERT_GE(dialog.comboBox_bds->findText("keep"), 0);
    dialog.comboBox_bds->setEditText(name);
    dialog.OnNew();
    EXPECT_EQ(boxes.seen, QStringList({"新建成功！"}));
    EXPECT_EQ(dialog.m_dbNames.back(), name.toStdString());
    const QStringList all = admin("show databases");
    EXPECT_TRUE(all.contains(name)) << all.join('\n').toStdString();
    EXPECT_TRUE(all.contains("keep"));
    // the same name again is said, nothing else happens
    boxes.seen.clear();
    dialog.OnNew();
    EXPECT_EQ(boxes.seen, QStringList({name + "数据库已存在！"}));
    EXPECT_EQ(std::count(dialog.m_dbNames.begin(), dialog.m_dbNames.end(), name.toStdString()), 1);
    // deleting it drops that one only
    boxes.seen.clear();
    dialog.OnDelete();
    EXPECT_EQ(boxes.seen, QStringList({"是否删除数据库信息?", "删除成功！"}));
    EXPECT_FALSE(admin("show databases").contains(name));
    EXPECT_TRUE(admin("show databases").contains("keep"));
    EXPECT_EQ(dialog.comboBox_bds->findText(name), -1);
    admin("drop database `keep`;");
}

TEST_F(Dbadmin, DroppingTheOpenDatabaseClosesItsProject)
{
    const QString db = LocalMariaDb::databaseFor();
    admin(QString("drop database if exists `%1`;").arg(db));
    Boxes boxes;
    auto* station = dynamic_cast<StationWindow*>(IPTRLContext::Instance()->GetStationWindow());
    ASSERT_NE(station, nullptr);
    {
        ko_managedbdlg dialog;
        dialog.comboBox_bds->setEditText(db);
        dialog.OnNew();
        dialog.OnConnect();
        EXPECT_EQ(boxes.seen, QStringList({"新建成功！", "链接成功！"}));
        EXPECT_TRUE(dialog.isHidden());
    }
    EXPECT_EQ(ds->GetCurrentDBname(), db.toStdString());
    Ko_BasicNode pipeline("西线");
    ASSERT_TRUE(ds->AddNode(pipeline, 1));
    ASSERT_TRUE(station->OpenProj());
    ASSERT_EQ(station->tree()->topLevelItemCount() > 0, true);

    boxes.seen.clear();
    ko_managedbdlg dialog;
    EXPECT_EQ(dialog.comboBox_bds->currentText(), db);  // the open one preselected
    dialog.OnDelete();
    EXPECT_EQ(boxes.seen, QStringList({"是否删除数据库信息?", "删除成功！"}));
    EXPECT_EQ(station->tree()->topLevelItemCount(), 0);
    EXPECT_EQ(ds->GetCurrentDBname(), "");
    EXPECT_FALSE(admin("show databases").contains(db));
}

TEST_F(Dbadmin, ANewAccountLogsInAndNoPasswordIsWrittenOrReplaced)
{
    const QString user = "u'1", host = "localhost", password = "p\"';\\x";
    admin("drop user if exists 'u''1'@'localhost';");
    Boxes boxes;
    std::string written;
    {
        Captured out;
        ko_manageuserdlg dialog;
        const int rowsBefore = dialog.m_model->rowCount();
        answerNewUser(user, host, password);
        dialog.OnNew();
        EXPECT_EQ(boxes.seen, QStringList({"新建成功！"}));
        ASSERT_EQ(dialog.m_model->rowCount(), rowsBefore + 1);
        EXPECT_EQ(dialog.m_model->item(rowsBefore, 0)->text(), user);
        EXPECT_EQ(dialog.m_model->item(rowsBefore, 1)->text(), host);
        // listed already: refused before the server is asked
        boxes.seen.clear();
        answerNewUser(user, "%", "other");
        dialog.OnNew();
        EXPECT_EQ(boxes.seen, QStringList({"用户名重复！"}));
        // the server refuses an existing account: its password stays
        EXPECT_FALSE(ds->createGrantedUser(user.toStdString(), "replaced", host.toStdString(), "*.*"));
        written = out.text();
    }
    EXPECT_EQ(login(user, password), "u'1@localhost");
    EXPECT_EQ(login(user, "replaced"), "");
    EXPECT_EQ(admin("show grants for 'u''1'@'localhost'").join('\n').contains("GRANT ALL PRIVILEGES ON *.*"), true);
    EXPECT_EQ(written.find(password.toStdString()), std::string::npos) << written;
    EXPECT_EQ(written.find("replaced"), std::string::npos) << written;
    admin("drop user 'u''1'@'localhost';");
}

TEST_F(Dbadmin, NewAccountChecksRunInTheirOrder)
{
    // ("u" means a name the server does not list)
    admin("drop user if exists 'dbadmin_u'@'%';");
    struct Case
    {
        const char* what;
        QString user, password, repeated;
        bool ok;
        QStringList said;
    };
    const Case cases[] = {
        {"passwords differ: said in the dialog, which stays", "dbadmin_u", "a", "b", true, {"请输入密码一致！"}},
        {"an empty name", "", "a", "a", true, {"用户名或密码不能为空！"}},
        {"two empty passwords", "dbadmin_u", "", "", true, {"用户名或密码不能为空！"}},
        {"listed with another host", "admin", "a", "a", true, {"用户名重复！"}},
        {"cancelled", "dbadmin_u", "a", "a", false, {}},
    };
    ko_manageuserdlg dialog;
    const int rows = dialog.m_model->rowCount();
    for (const Case& c : cases) {
        Boxes boxes;
        answerNewUser(c.user, "%", c.password, c.repeated, c.ok);
        dialog.OnNew();
        EXPECT_EQ(boxes.seen, c.said) << c.what;
        EXPECT_EQ(dialog.m_model->rowCount(), rows) << c.what;
    }
    EXPECT_TRUE(admin("select user from mysql.user where user='dbadmin_u'").isEmpty());
}

TEST_F(Dbadmin, DeletingAnAccountAsksAndSendsTheNameOnly)
{
    admin("drop user if exists 'dbadmin_d'@'%'; drop user if exists 'dbadmin_l'@'localhost';"
          "create user 'dbadmin_d'@'%' identified by 'x'; create user 'dbadmin_l'@'localhost' identified by 'x';");
    ko_manageuserdlg dialog;
    auto rowOf = [&](const QString& user) {
        for (int r = 0; r < dialog.m_model->rowCount(); ++r)
            if (dialog.m_model->item(r, 0)->text() == user)
                return r;
        return -1;
    };
    QStringList listed;
    for (int r = 0; r < dialog.m_model->rowCount(); ++r)
        listed << dialog.m_model->item(r, 0)->text() + "@" + dialog.m_model->item(r, 1)->text();
    ASSERT_GE(rowOf("dbadmin_d"), 0) << listed.join(' ').toStdString();
    ASSERT_GE(rowOf("dbadmin_l"), 0);
    Boxes boxes;
    dialog.OnDelete();  // no row chosen
    EXPECT_TRUE(boxes.seen.isEmpty());

    struct Case
    {
        const char* user;
        int answer;
        QStringList said;
        bool gone;
    };
    const Case cases[] = {
        {"dbadmin_d", 1, {"是否删除当前选中用户?"}, false},
        {"dbadmin_l", 0, {"是否删除当前选中用户?", "删除失败！"}, false},  // host not "%"
        {"dbadmin_d", 0, {"是否删除当前选中用户?", "删除成功！"}, true},
    };
    for (const Case& c : cases) {
        Boxes answers(c.answer);
        const int rows = dialog.m_model->rowCount();
        dialog.tableView_user->setCurrentIndex(dialog.m_model->index(rowOf(c.user), 0));
        dialog.OnDelete();
        EXPECT_EQ(answers.seen, c.said) << c.user;
        EXPECT_EQ(rowOf(c.user) < 0, c.gone) << c.user;
        EXPECT_EQ(dialog.m_model->rowCount(), rows - (c.gone ? 1 : 0)) << c.user;
        EXPECT_EQ(admin(QString("select user from mysql.user where user='%1'").arg(c.user)).isEmpty(), c.gone)
            << c.user;
    }
    admin("drop user if exists 'dbadmin_l'@'localhost';");
}

TEST_F(Dbadmin, RefusedDatabaseCommands)
{
    const QString db = LocalMariaDb::databaseFor();
    admin(QString("drop database if exists `%1`; create database `%1`;").arg(db));
    ASSERT_TRUE(ds->connectdb(db.toStdString()));
    ko_managedbdlg dialog;
    const std::vector<std::string> names = dialog.m_dbNames;
    EXPECT_NE(std::find(names.begin(), names.end(), "mysql"), names.end());  // the server's own schemas listed
    Boxes boxes;
    // "新建" with nothing typed: silent
    dialog.comboBox_bds->setEditText("");
    dialog.OnNew();
    EXPECT_TRUE(boxes.seen.isEmpty());
    // the server's schemas are never dropped
    dialog.comboBox_bds->setEditText("mysql");
    dialog.OnDelete();
    EXPECT_EQ(boxes.seen, QStringList({"是否删除数据库信息?", "删除失败！"}));
    EXPECT_EQ(dialog.m_dbNames, names);
    EXPECT_TRUE(admin("show databases").contains("mysql"));
    // "链接" while a database is open asks first; declined, nothing changes
    {
        Boxes no(1);
        dialog.comboBox_bds->setEditText("no_such_db_here");
        dialog.OnConnect();
        EXPECT_EQ(no.seen, QStringList({"是否断开当前数据库并链接到新的数据库?"}));
        EXPECT_EQ(ds->GetCurrentDBname(), db.toStdString());
    }
    // agreed, onto a database that is not there: said, the dialog stays
    boxes.seen.clear();
    dialog.show();
    dialog.OnConnect();
    EXPECT_EQ(boxes.seen, QStringList({"是否断开当前数据库并链接到新的数据库?", "链接失败！"}));
    EXPECT_TRUE(dialog.isVisible());
    dialog.hide();
    admin(QString("drop database if exists `%1`;").arg(db));
}

// The three windows as the user meets them, with the server's databases and
// accounts listed and a new account typed in: each text shows whole.
TEST_F(Dbadmin, ItsWindowsShowTheirTextsWhole)
{
    ko_managedbdlg databases;
    ASSERT_GT(databases.comboBox_bds->count(), 0);
    databases.comboBox_bds->setCurrentIndex(0);
    ko_manageuserdlg accounts;
    ASSERT_GT(accounts.m_model->rowCount(), 0);
    EXPECT_FALSE(accounts.m_model->item(0, 0)->text().isEmpty());
    ko_newuserdlg account(nullptr);
    account.lineEdit_user->setText("inspector");
    account.lineEdit_password->setText("secret");
    account.lineEdit_repassword->setText("secret");
    for (const auto& w : {std::make_pair(static_cast<QWidget*>(&databases), QString("dbadmin-databases")),
                          std::make_pair(static_cast<QWidget*>(&accounts), QString("dbadmin-accounts")),
                          std::make_pair(static_cast<QWidget*>(&account), QString("dbadmin-newaccount"))}) {
        w.first->show();
        ASSERT_TRUE(suitetest::waitUntil([&] { return w.first->isVisible(); }));
        EXPECT_EQ(windowlook::clippedTexts(w.first), QStringList()) << w.second.toStdString();
        windowlook::shot(w.first, w.second);
        w.first->hide();
    }
}
