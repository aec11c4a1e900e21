#include "localmariadb.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>

namespace {

int freePort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

QString script()
{
    return suitetest::sourceDir() + QStringLiteral("/scripts/localdb.sh");
}

bool runScript(const QStringList& args, const QString& password, QString* out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATROL_DB_ADMIN"), QStringLiteral("admin"));
    env.insert(QStringLiteral("PATROL_DB_ADMIN_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/bin/bash"), QStringList{script()} + args);
    const bool done = p.waitForFinished(120000);
    if (out)
        *out = QString::fromUtf8(p.readAll());
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

LocalMariaDb* LocalMariaDb::environment()
{
    static LocalMariaDb* env = [] {
        auto* e = new LocalMariaDb;
        ::testing::AddGlobalTestEnvironment(e);  // GoogleTest owns it
        return e;
    }();
    return env;
}

void LocalMariaDb::SetUp()
{
    m_dir = suitetest::tempBase() + QStringLiteral("/mariadb-%1").arg(QCoreApplication::applicationPid());
    QDir(m_dir).removeRecursively();
    m_password = QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral("Aa1'\"");
    QString out;
    for (int attempt = 0; attempt < 4 && m_port == 0; ++attempt) {
        const int port = freePort();
        if (port > 0 && runScript({QStringLiteral("start"), m_dir, QString::number(port)}, m_password, &out))
            m_port = port;
        else
            runScript({QStringLiteral("stop"), m_dir}, m_password, nullptr);
    }
    ASSERT_GT(m_port, 0) << "the local MariaDB did not start:\n" << out.toStdString();
}

void LocalMariaDb::TearDown()
{
    if (m_port > 0)
        runScript({QStringLiteral("stop"), m_dir}, m_password, nullptr);
    m_port = 0;
}

QString LocalMariaDb::databaseFor()
{
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = t ? QStringLiteral("t_%1_%2").arg(t->test_suite_name(), t->name()) : QStringLiteral("t_db");
    name = name.toLower();
    for (QChar& c : name)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return name.left(60);
}

QStringList LocalMariaDb::query(const QString& sql, bool* ok) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), m_password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("mariadb"),
            {QStringLiteral("--no-defaults"), QStringLiteral("-h127.0.0.1"), QStringLiteral("-P%1").arg(m_port),
             QStringLiteral("-u") + adminUser(), QStringLiteral("--default-character-set=utf8mb4"),
             QStringLiteral("-N"), QStringLiteral("-B")});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    const bool done = p.waitForFinished(60000);
    if (ok)
        *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
