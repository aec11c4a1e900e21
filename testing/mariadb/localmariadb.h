// One MariaDB server per test program: scripts/localdb.sh starts it on a
// free loopback port in the test's temporary folder with a random
// administrator password, and it is stopped when the program ends.
// A test program registers it once:
//     static auto* const db = LocalMariaDb::environment();
// and a test takes its own database with LocalMariaDb::databaseFor().
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

class LocalMariaDb : public ::testing::Environment
{
public:
    // The program's server (registered with GoogleTest on the first call).
    static LocalMariaDb* environment();

    void SetUp() override;
    void TearDown() override;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString adminUser() const { return QStringLiteral("admin"); }
    QString adminPassword() const { return m_password; }
    QString folder() const { return m_dir; }

    // A database name of the running test ("t_<suite>_<test>", lower case).
    static QString databaseFor();
    // Runs SQL through the `mariadb` client as the administrator (password
    // through the environment) and returns its tab-separated output lines;
    // `ok` tells whether the client succeeded.
    QStringList query(const QString& sql, bool* ok = nullptr) const;

private:
    QString m_dir;
    QString m_password;
    int m_port = 0;
};
