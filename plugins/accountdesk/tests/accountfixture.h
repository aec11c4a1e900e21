// A database of the test program's own (made in the first test, emptied
// before each) with the user tables, seeded with the unit tree 总部 > 分部A > 科室1 (every right granted) and the administrator
// "admin" of 总部, on the engine context's shared connection; message boxes
// and file choosers read and answered on the screen.
#pragma once

#include "accountstore.h"
#include "globehostharness.h"
#include "localmariadb.h"
#include "screenboxes.h"
#include "screenfiles.h"
#include "testsupport.h"

#include <engine/IEngineContext.h>
#include <engine/MessageCenter.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>

#include <memory>

class AccountFixture : public ::testing::Test
{
protected:
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(db.ok()) << db.why().toStdString();
        sql("DROP TRIGGER IF EXISTS keep_unit; DROP TRIGGER IF EXISTS hang_user; TRUNCATE pc_users; TRUNCATE pc_users_del; TRUNCATE users_role; "
            "TRUNCATE users_role_del");
        conn = QSqlDatabase::addDatabase("QMYSQL", db.name());
        conn.setHostName(db.server().host());
        conn.setPort(db.server().port());
        conn.setDatabaseName(db.name());
        conn.setUserName(db.server().adminUser());
        conn.setPassword(db.server().adminPassword());
        ASSERT_TRUE(conn.open()) << conn.lastError().text().toStdString();
        e3d::IEngineContext::InitContext();
        e3d::IEngineContext::Instance()->SetUserName("admin");
        e3d::IEngineContext::Instance()->SetDatabase(conn);
        sql("INSERT INTO users_role (company, shangji, creator, adds, dels, search, revise, basics, usermanage, "
            "airports, jkfx, obstacle) VALUES ('总部', '', 'admin', 1,1,1,1,1,1,1,1,1), "
            "('分部A', '总部', 'admin', 1,1,1,1,1,1,1,1,1), ('科室1', '分部A', 'admin', 1,1,1,1,1,1,1,1,1)");
        sql("INSERT INTO pc_users (name, username, password, company, creator) VALUES "
            "('管理员', 'admin', '', '总部', 'admin')");
        clicker.answerBy([this](const QString&, const QString&) { return answer; });
        chooser.answerBy([this](const screenfiles::Asked&) { return file; });
    }
    void TearDown() override
    {
        e3d::MessageCenter::SetActiveTool(nullptr); // tools end with their test
        conn.close();
        conn = QSqlDatabase();
        e3d::IEngineContext::Instance()->SetDatabase(QSqlDatabase());
        QSqlDatabase::removeDatabase(db.name());
    }
    // Runs SQL through the mariadb client; the rows, tab-separated.
    QStringList sql(const QString& statement)
    {
        bool ok = false;
        QString error;
        const QStringList rows = db.query(statement, &ok, &error);
        EXPECT_TRUE(ok) << statement.toStdString() << ": " << error.toStdString();
        return rows;
    }
    // Whether Python's PBKDF2 finds `password` in the stored text.
    static bool pythonVerifies(const QString& stored, const QString& password)
    {
        const char* script = "import sys,hashlib,base64\n"
                             "alg,it,salt,h=sys.argv[1].split('$')\n"
                             "d=hashlib.pbkdf2_hmac('sha256',sys.argv[2].encode(),base64.b64decode(salt),int(it))\n"
                             "sys.exit(0 if alg=='pbkdf2_sha256' and d==base64.b64decode(h) else 1)\n";
        return QProcess::execute(suitetest::python(), {"-c", script, stored, password}) == 0;
    }

    static inline std::unique_ptr<globehosttest::TestDatabase> s_db;
    static const globehosttest::TestDatabase& shared()
    {
        if (!s_db)
            s_db = std::make_unique<globehosttest::TestDatabase>();
        return *s_db;
    }
    const globehosttest::TestDatabase& db = shared();
    QSqlDatabase conn;
    // The boxes shown ("title|text"), read and answered on the screen with
    // the button `answer`.
    screenboxes::Clicker clicker;
    QStringList boxes() const { return clicker.titledTexts(); }
    int answer = 0;
    // The file chooser shown is answered with `file` ("" cancels it).
    screenfiles::Chooser chooser;
    QString file;
};

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
