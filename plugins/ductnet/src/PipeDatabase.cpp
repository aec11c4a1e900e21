/*
 * Finds the SQLite file through "pipe.xml", opens it for one query at a time and tells callers
 * when either file has changed. withPipeDatabase runs the whole path: read the setting, open,
 * query, close, with failures to read or open sent to reportPipeError. The stamp functions work
 * apart from it and only look at file times and sizes. Their state is a cached path shared by all
 * threads under a mutex, and a stamp kept for each thread while a SourceStampScope lives.
 */
#include "PipeDatabase.h"

#include "PipeReport.h"

#include <earth/Config.h>
#include <earth/XmlUtils.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <sys/stat.h>

#include <atomic>
#include <mutex>

namespace ductnet {

const char* const kConfigMissing = "找不到管网配置文件，请检查!";

std::string readPipeConnectionString()
{
    osg::ref_ptr<earth::XmlDocument> doc = earth::XmlDocument::load("pipe.xml");
    if (!doc.valid())
        throw std::runtime_error(kConfigMissing);
    const earth::Config config = doc->getConfig();
    if (!config.hasChild("pipeline"))
        return std::string();
    return config.child("pipeline").child("conn").value("str");
}

// The counter is atomic because loads run on several threads; the names run "ductnet-1",
// "ductnet-2" and so on, so no two objects share a connection.
PipeDatabase::PipeDatabase(const std::string& path) : m_path(path)
{
    static std::atomic<unsigned> s_counter{0};
    m_connection = QStringLiteral("ductnet-%1").arg(++s_counter);
}

PipeDatabase::~PipeDatabase()
{
    if (m_database.isValid()) {
        m_database.close();
        // The member has to let go of the connection before removeDatabase, since Qt expects no
        // QSqlDatabase to be using a connection that is removed.
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool PipeDatabase::open()
{
    const QString path = QString::fromStdString(m_path);
    m_database = QSqlDatabase::addDatabase("QSQLITE", m_connection);
    // SQLite would make a missing file: refuse it first, and open read-only.
    bool ok = !path.isEmpty() && QFileInfo(path).isFile();
    QString why = ok ? QString() : QCoreApplication::translate("Ductnet", "no such file: ") + path;
    if (ok) {
        m_database.setDatabaseName(path);
        m_database.setConnectOptions("QSQLITE_OPEN_READONLY");
        ok = m_database.open();
        if (ok && m_database.tables().isEmpty()) {
            // An empty or foreign file opens without complaint; say why now.
            ok = false;
            why = QCoreApplication::translate("Ductnet", "no tables in ") + path;
        } else if (!ok) {
            why = m_database.lastError().text();
        }
    }
    if (!ok) {
        const QString text = QCoreApplication::translate("Ductnet", "Unable to establish a database connection.\n") +
                             QString::number(m_database.lastError().type()) + ":" + why;
        // deliver() in PipeReport.cpp splits the message at this same translated text and ": ", so
        // both places have to change together.
        reportPipeError(QCoreApplication::translate("Ductnet", "Cannot open database").toStdString() + ": " +
                        text.toStdString());
    }
    return ok;
}

bool PipeDatabase::close()
{
    m_database.close();
    return true;
}

bool withPipeDatabase(const std::function<bool(QSqlDatabase&)>& query)
{
    std::string path;
    try {
        path = readPipeConnectionString();
    } catch (const std::exception& e) {
        reportPipeError(e.what());
        return false;
    }
    PipeDatabase db(path);
    if (!db.open())
        return false;
    // The query's own objects should end inside the callback, before the connection is closed. If
    // it throws, the destructor of `db` still closes and removes the connection.
    const bool ok = query(db.database());
    db.close();
    return ok;
}

namespace {
std::string fileStamp(const QFileInfo& file)
{
    // stat itself: QFileInfo::lastModified converts to local time, reading
    // the time zone file at every call
    struct stat st{};
    if (::stat(QFile::encodeName(file.filePath()).constData(), &st) != 0)
        return "none";
    return file.absoluteFilePath().toStdString() + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_size);
}
} // namespace

namespace {
// The stamp of this thread's outermost SourceStampScope, once read.
thread_local bool t_inScope = false;
thread_local bool t_stampRead = false;
thread_local std::string t_stamp;

std::string readSourceStamp();
} // namespace

SourceStampScope::SourceStampScope() : m_outermost(!t_inScope)
{
    // Only the outermost scope resets the thread's stamp; an inner one that did so would make the
    // outer read the files again.
    if (m_outermost) {
        t_inScope = true;
        t_stampRead = false;
    }
}

SourceStampScope::~SourceStampScope()
{
    if (m_outermost) {
        t_inScope = false;
        t_stampRead = false;
        t_stamp.clear();
    }
}

std::string pipeSourceStamp()
{
    if (!t_inScope)
        return readSourceStamp();
    if (!t_stampRead) {
        t_stamp = readSourceStamp();
        t_stampRead = true;
    }
    return t_stamp;
}

namespace {
std::string readSourceStamp()
{
    // The database's path is read from "pipe.xml" again only when that
    // file changed.
    static std::mutex mutex;
    static std::string xmlSeen, pathSeen;
    // Taken before the file is read: a change during the reading shows up as a different stamp at
    // the next call.
    const std::string xml = fileStamp(QFileInfo("pipe.xml"));
    std::string path;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (xml != xmlSeen) {
            try {
                pathSeen = readPipeConnectionString();
            } catch (const std::exception&) {
                pathSeen.clear();
            }
            // Set after a failure as well, so a broken "pipe.xml" is not parsed again until it
            // changes.
            xmlSeen = xml;
        }
        path = pathSeen;
    }
    return xml + " " + (path.empty() ? std::string("none") : fileStamp(QFileInfo(QString::fromStdString(path))));
}
} // namespace

} // namespace ductnet
