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

#include <iostream>
#include <sstream>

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

// Everything written to standard output while it lives.
class Captured
{
public:
    Captured() : m_old(std::cout.rdbuf(m_text.rdbuf())) {}
    ~Captured() { std::cout.rdbuf(m_old); }
    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::streambuf* m_old;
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

// Fills the new-account dialog once it is up, then presses "确定".
void answerNewUser(const QString& user, const QString& host, const QString& password)
{
    QTimer::singleShot(0, [=] {
        auto* d = qobject_cast<ko_newuserdlg*>(QApplication::activeModalWidget());
        if (!d) {
            answerNewUser(user, host, password);
            return;
        }
        d->lineEdit_user->setText(user);
        d->lineEdit_host->setText(host);
        d->lineEdit_password->setText(password);
        d->lineEdit_repassword->setText(password);
        d->pushButton_OK->click();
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
