// A MariaDB server for tests, started through scripts/localdb.sh on a free
// loopback port with a random administrator password.
//
// One server per test program: a test program registers it once,
//     static auto* const db = LocalMariaDb::environment();
// and a test takes its own database with LocalMariaDb::databaseFor(). The
// server lives in the test's temporary folder and stops when the program ends.
//
// One server per test run: tests added with suite_add_test(... SHARED_MARIADB)
// require the CTest fixture "suite_mariadb", whose setup test starts the
// server with `suite_mariadb_fixture start DIR` (DIR is build/testtmp/mariadb)
// and whose cleanup test stops it. Their SUITE_MARIADB_SHARED names DIR; the
// environment then attaches to that server instead of starting one, and
// LocalMariaDb::shared() gives it to code that is no GoogleTest environment.
// DIR/server.ini (owner-only) holds host, port, socket, user and password.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

class LocalMariaDb : public ::testing::Environment
{
public:
    // The program's server (registered with GoogleTest on the first call).
    static LocalMariaDb* environment();
    // The run's server named by SUITE_MARIADB_SHARED, attached on the first
    // call; not running (with the reason in why()) when there is none.
    static LocalMariaDb* shared();

    void SetUp() override;
    void TearDown() override;

    // Starts a server of its own in `dir` (made afresh), or attaches to the
    // one described by `dir`/server.ini. False with the reason in why().
    bool start(const QString& dir);
    bool attach(const QString& dir);
    // Stops a server this object started; an attached one goes on.
    void stop();
    // Stops whatever server runs in `dir` (the fixture's cleanup).
    static void stopIn(const QString& dir);
    // Writes `dir`/server.ini for attach() (owner-only).
    bool writeServerFile() const;

    bool running() const { return m_port > 0; }
    bool isShared() const { return m_attached; }
    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString adminUser() const { return QStringLiteral("admin"); }
    QString adminPassword() const { return m_password; }
    QString folder() const { return m_dir; }
    QString why() const { return m_why; }

    // A database name of the running test ("t_<suite>_<test>", lower case).
    static QString databaseFor();
    // Runs SQL through the `mariadb` client as the administrator (password
    // through the environment) and returns its tab-separated output lines;
    // `ok` tells whether the client succeeded, `error` gets its messages;
    // `database` is the one the statements run in (none when empty).
    QStringList query(const QString& sql, bool* ok = nullptr, QString* error = nullptr,
                      const QString& database = QString()) const;

private:
    QString m_dir;
    QString m_password;
    QString m_why;
    int m_port = 0;
    bool m_attached = false;
};
