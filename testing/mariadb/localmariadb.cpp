/*
 * Runs or joins a MariaDB server for tests by way of two child programs: the localdb.sh script
 * starts and stops servers, and the mariadb client runs the SQL. start() creates a server and
 * proves with query() that the port leads to it; attach() instead takes port and password from the
 * server.ini that writeServerFile() wrote. A port above 0 marks a usable server, and query() needs
 * both port and password set beforehand. Failures leave their reason in m_why.
 */
#include "localmariadb.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>

namespace {

QString script()
{
    return suitetest::sourceDir() + QStringLiteral("/scripts/localdb.sh");
}

// Runs the script with the administrator's name and password in its environment, which keeps the
// password off the command line. Output and error messages arrive merged in `out`, also on
// failure. A timeout after 120 s, a crash or a nonzero exit code all give false.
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

QString serverFile(const QString& dir)
{
    return dir + QStringLiteral("/server.ini");
}

} // namespace

LocalMariaDb* LocalMariaDb::environment()
{
    // The static initialiser runs once, so repeated calls return the same object and register it
    // with GoogleTest a single time.
    static LocalMariaDb* env = [] {
        auto* e = new LocalMariaDb;
        ::testing::AddGlobalTestEnvironment(e);  // GoogleTest owns it
        return e;
    }();
    return env;
}

LocalMariaDb* LocalMariaDb::shared()
{
    // The object is returned even when there is no server to attach to; callers tell by running()
    // and find the reason in why().
    static LocalMariaDb* db = [] {
        auto* d = new LocalMariaDb;  // lives as long as the program
        const QString dir = qEnvironmentVariable("SUITE_MARIADB_SHARED");
        if (dir.isEmpty())
            d->m_why = QStringLiteral("no shared MariaDB: the test needs the fixture suite_mariadb "
                                      "(suite_add_test ... SHARED_MARIADB)");
        else
            d->attach(dir);
        return d;
    }();
    return db;
}

void LocalMariaDb::SetUp()
{
    const QString shared = qEnvironmentVariable("SUITE_MARIADB_SHARED");
    if (!shared.isEmpty()) {
        ASSERT_TRUE(attach(shared)) << m_why.toStdString();
        return;
    }
    // The process id in the folder name keeps test programs that run at the same time out of each
    // other's server folders.
    ASSERT_TRUE(start(suitetest::tempBase() + QStringLiteral("/mariadb-%1").arg(QCoreApplication::applicationPid())))
        << m_why.toStdString();
}

void LocalMariaDb::TearDown()
{
    stop();
}

bool LocalMariaDb::start(const QString& dir)
{
    m_dir = dir;
    m_attached = false;
    // A server left by an earlier run in this folder goes first.
    stopIn(m_dir);
    QDir(m_dir).removeRecursively();
    // The suffix adds capitals and both kinds of quote to the random base-36 digits, so whatever
    // passes the password on must quote it properly.
    m_password = QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral("Aa1'\"");
    QString out;
    for (int attempt = 0; attempt < 4 && m_port == 0; ++attempt) {
        const int port = suitetest::freePort();
        QString said;
        // The port is stored before the server is proven to be the right one, because query()
        // connects to m_port. The check below sets it back to 0 on a mismatch, which also keeps
        // the loop going.
        if (port > 0 && runScript({QStringLiteral("start"), m_dir, QString::number(port)}, m_password, &said))
            m_port = port;
        out += said;
        // The port may have gone to another program's server between the
        // check and the start (parallel tests): the administrator must reach
        // this folder's server through it, or another port is tried.
        // A loaded machine may keep the first logins waiting, or refuse
        // them until the new server has its accounts: the question is asked
        // again (for up to 12 s) before the port counts as another server's.
        bool ok = false;
        QString error;
        QStringList datadir;
        for (int ask = 0; m_port > 0 && !ok && ask < 40; ++ask) {
            if (ask > 0)
                QThread::msleep(300);
            datadir = query(QStringLiteral("select @@datadir"), &ok, &error);
        }
        // Canonical paths make a trailing slash or a symbolic link in the server's answer
        // irrelevant: /x/data/ and /x/data compare equal.
        if (m_port > 0 && (!ok || datadir.isEmpty() ||
                           QDir(datadir.first()).canonicalPath() != QDir(m_dir + QStringLiteral("/data")).canonicalPath())) {
            out += QStringLiteral("port %1 does not lead to this server (%2)\n")
                       .arg(m_port)
                       .arg(ok ? datadir.value(0) : error);
            m_port = 0;
        }
        // Clears away what the failed attempt may have left running in the folder before the next
        // port is tried.
        if (m_port == 0)
            runScript({QStringLiteral("stop"), m_dir}, m_password, nullptr);
    }
    if (m_port == 0)
        m_why = QStringLiteral("the local MariaDB did not start:\n") + out;
    return m_port > 0;
}

bool LocalMariaDb::attach(const QString& dir)
{
    m_dir = dir;
    m_attached = true;
    // Stays 0 until the file has given a port and a password, so an early return leaves running()
    // false.
    m_port = 0;
    if (!QFile::exists(serverFile(dir))) {
        m_why = QStringLiteral("no shared MariaDB in %1: its fixture (suite_mariadb_start) did not run or failed")
                    .arg(dir);
        return false;
    }
    QSettings ini(serverFile(dir), QSettings::IniFormat);
    const int port = ini.value(QStringLiteral("server/port")).toInt();
    m_password = ini.value(QStringLiteral("server/password")).toString();
    if (port <= 0 || m_password.isEmpty()) {
        m_why = QStringLiteral("%1 names no port or password").arg(serverFile(dir));
        return false;
    }
    m_port = port;
    bool ok = false;
    QString error;
    query(QStringLiteral("SELECT 1"), &ok, &error);
    if (!ok) {
        m_why = QStringLiteral("the shared MariaDB on port %1 does not answer: %2").arg(port).arg(error);
        m_port = 0;
    }
    return ok;
}

void LocalMariaDb::stop()
{
    // An attached server belongs to the whole test run and is left alone. The port is cleared in
    // both cases, so a second stop() does nothing.
    if (m_port > 0 && !m_attached)
        runScript({QStringLiteral("stop"), m_dir}, m_password, nullptr);
    m_port = 0;
}

void LocalMariaDb::stopIn(const QString& dir)
{
    // The result is dropped: callers use this on folders where no server may be running.
    runScript({QStringLiteral("stop"), dir}, QString(), nullptr);
}

bool LocalMariaDb::writeServerFile() const
{
    const QString path = serverFile(m_dir);
    QFile::remove(path);
    {
        // Made owner-only before the password goes in.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("server/host"), host());
    ini.setValue(QStringLiteral("server/port"), m_port);
    QFile socket(m_dir + QStringLiteral("/socket.path"));
    // The socket entry is optional; without a readable socket.path the file simply lacks it.
    if (socket.open(QIODevice::ReadOnly))
        ini.setValue(QStringLiteral("server/socket"), QString::fromUtf8(socket.readAll()).trimmed());
    ini.setValue(QStringLiteral("server/user"), adminUser());
    ini.setValue(QStringLiteral("server/password"), m_password);
    // Writes the file now, so that status() below reflects the result of the write.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString LocalMariaDb::databaseFor()
{
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite "Tiles" with test "Load/0" becomes "t_tiles_load_0". The cut to 60 characters stays
    // within MariaDB's limit of 64 for a database name.
    QString name = t ? QStringLiteral("t_%1_%2").arg(t->test_suite_name(), t->name()) : QStringLiteral("t_db");
    name = name.toLower();
    for (QChar& c : name)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return name.left(60);
}

QStringList LocalMariaDb::query(const QString& sql, bool* ok, QString* error, const QString& database) const
{
    // The client accepts --no-defaults only as its first argument; it keeps the machine's option
    // files from changing the connection. The numeric address forces TCP, so the port counts. -N
    // drops the column names and -B gives tab-separated rows.
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("-h127.0.0.1"), QStringLiteral("-P%1").arg(m_port),
                     QStringLiteral("-u") + adminUser(), QStringLiteral("--default-character-set=utf8mb4"),
                     QStringLiteral("-N"), QStringLiteral("-B")};
    if (!database.isEmpty())
        args << QStringLiteral("--database=") + database;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), m_password);
    // A loaded machine can refuse or drop a client's connection (too many
    // connections, no connection made): such a failure ran no statement, so
    // the query is asked again a few times before it counts as failed.
    for (int attempt = 1;; ++attempt) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("mariadb"), args);
        p.write(sql.toUtf8());
        // The SQL arrives on standard input, and the client exits only when it sees the end of it.
        p.closeWriteChannel();
        const bool done = p.waitForFinished(60000);
        const bool good = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const QString why = done ? QString::fromUtf8(p.readAllStandardError()).trimmed()
                                 : QStringLiteral("the client did not finish");
        // A timeout is not among the repeated cases, since its statements may already have run.
        const bool connectionLost = done && !good &&
            (why.startsWith(QLatin1String("ERROR 1040")) || why.startsWith(QLatin1String("ERROR 2002")) ||
             why.startsWith(QLatin1String("ERROR 2003")));
        if (connectionLost && attempt < 5) {
            // The pauses grow from 200 to 800 ms, 2 s in total; the fifth attempt's result is
            // returned whatever it is.
            QThread::msleep(200 * attempt);
            continue;
        }
        if (ok)
            *ok = good;
        if (error)
            *error = why;
        // Skipping empty parts drops the piece after the last line end, but also any row that is
        // an empty line.
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
}
