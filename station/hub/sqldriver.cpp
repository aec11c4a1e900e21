/*
 * Runs SQL statements on the station database through Qt, with one named connection per driver and
 * thread. Each statement asks database() for the calling thread's connection, which is created and
 * opened on first use and then found again by name. Worker threads drop theirs as they finish,
 * while the application thread's connection goes with the driver when it is destroyed there.
 */
#include "skylookhub/sqldriver.h"

#include "hubsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>
#include <atomic>

namespace {

// Numbers the drivers, so that two of them used on one thread still get different connection
// names.
std::atomic<int> g_driverCount{0};

// Removes a worker thread's connections when that thread ends.
struct ThreadConnections
{
    // Names still listed when the thread's local data is destroyed; the finished handler in
    // database() normally empties the list first.
    QStringList names;
    ~ThreadConnections()
    {
        for (const QString& n : names)
            if (QSqlDatabase::contains(n))
                QSqlDatabase::removeDatabase(n);
    }
};
thread_local ThreadConnections t_connections;

} // namespace

sqlDriver::sqlDriver(QObject* parent)
    : QObject(parent)
    , m_baseName(QStringLiteral("skylook-sql-%1").arg(++g_driverCount))
{
}

sqlDriver::~sqlDriver()
{
    // Only the destroying thread's connection can be closed here; those of
    // other threads go when their thread ends.
    const QString name = connectionName();
    if (QSqlDatabase::contains(name)) {
        {
            // The inner scope ends this handle before removeDatabase, which expects no
            // QSqlDatabase object to be using the connection any more.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        t_connections.names.removeAll(name);
    }
}

QString sqlDriver::connectionName() const
{
    return m_baseName + QLatin1Char('@')
           + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
}

QSqlDatabase sqlDriver::database() const
{
    const QString name = connectionName();
    // Passing false returns the connection as it stands, so one that failed to open comes back
    // closed instead of being reopened here.
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    // mode=rw: SQLite refuses a missing file instead of creating an empty one.
    const QString uri = QUrl::fromLocalFile(QFileInfo(m_file).absoluteFilePath())
                            .toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw");
    // The path is percent-encoded so that a "?" or "#" in a folder name is not taken for the start
    // of the URI's parameters. Without QSQLITE_OPEN_URI below, the whole text would be treated as
    // a plain file name.
    db.setDatabaseName(uri);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    db.setUserName(QStringLiteral("fernlux"));
    db.setPassword(HubSettings::current().sqlPassword);
    if (!QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        t_connections.names << name;
        // A QThread reports its end before its thread-local data goes: drop
        // the connection then, so nobody waiting for the thread sees it.
        QThread* t = QThread::currentThread();
        // The direct connection runs the handler on the finishing thread itself, which it needs
        // because t_connections is a separate object in each thread.
        QObject::connect(t, &QThread::finished, t, [name] {
            t_connections.names.removeAll(name);
            QSqlDatabase::removeDatabase(name);
        }, Qt::DirectConnection);
    }
    db.open();
    return db;
}

int sqlDriver::connectDB(const QVariantMap&)
{
    QSqlDatabase db = database();
    // database() has already tried to open a new connection; the second open() gives one that
    // failed earlier another chance, for instance when the file has appeared since.
    if (db.isOpen() || db.open()) {
        qDebug() << "sqlite connect success.." << db.connectionName();
        return 1;
    }
    qDebug() << "sqlite connect faild.." << db.lastError().text();
    return -1;
}

bool sqlDriver::isOpen() const { return database().isOpen(); }

bool sqlDriver::execCommand(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(database());
    bool ok = q.prepare(sql);
    if (ok) {
        // Values are bound by position: the first goes to the first "?" of the statement, and so
        // on.
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        qDebug() << "exec failed" << q.lastError().text();
        return false;
    }
    return true;
}

SqlResultMap sqlDriver::execSql(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(database());
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        qDebug() << "执行查询数据失败" << q.lastError().text();
        return {};
    }
    // Column names come from the result itself, before any row is fetched. A query without rows
    // therefore still returns "success" with an empty "data" list, unlike a failed one, which
    // returns an empty map.
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    QVariantList data;
    while (q.next()) {
        QVariantMap row;
        // Rows are keyed by name, so of two columns with the same name only the later value
        // remains; give them aliases in the SQL to keep both.
        for (int i = 0; i < names.size(); ++i)
            row.insert(names[i], q.value(i));
        data << row;
    }
    SqlResultMap out;
    out.insert(QStringLiteral("data"), data);
    out.insert(QStringLiteral("result"), QStringLiteral("success"));
    return out;
}
