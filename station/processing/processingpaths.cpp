#include "skylookprocessing/processingpaths.h"
#include "skylookprocessing/bandcalibration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QUuid>

#include <gdal.h>
#include <ogr_api.h>
#include <cpl_conv.h>

#include <memory>
#include <mutex>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace skyproc {

namespace {
QMutex g_baseMutex;
QString g_base;
} // namespace

QString baseFolder()
{
    {
        QMutexLocker lock(&g_baseMutex);
        if (!g_base.isEmpty())
            return g_base;
    }
    const QString env = qEnvironmentVariable("SKYLOOK_HOME");
    if (!env.isEmpty())
        return toSlashes(env);
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setBaseFolder(const QString& folder)
{
    QMutexLocker lock(&g_baseMutex);
    g_base = toSlashes(folder);
}

QString sharedTempFolder()
{
    const QString dir = baseFolder() + QStringLiteral("/temp");
    QDir().mkpath(dir);
    return dir;
}

void initProcessingLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        OGRRegisterAll();
        registerCameraXmpNamespaces();
    });
    // Empty means "YES" to GDAL; set every time as the workers always did.
    CPLSetConfigOption("GDAL_FILENAME_IS_UTF8", "");
}

QString toSlashes(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString bandPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return toSlashes(name);
    return toSlashes(folder + QLatin1Char('/') + name);
}

RunTempFolder::RunTempFolder()
{
    const QString dir = sharedTempFolder() + QStringLiteral("/run-") // AtomicFile::commit() knows "run-"
        + QUuid::createUuid().toString(QUuid::Id128);
    if (QDir().mkpath(dir))
        m_path = dir;
}

RunTempFolder::~RunTempFolder()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString RunTempFolder::file(const QString& stem, const QString& tag, const QString& suffix) const
{
    return QStringLiteral("%1/%2_%3%4").arg(m_path, stem, tag, suffix);
}

AtomicFile::AtomicFile(const QString& finalPath)
    : m_final(finalPath)
{
    const QFileInfo fi(finalPath);
    // Keep the extension so drivers that look at it behave as for the final name.
    m_temp = fi.path() + QStringLiteral("/.") + fi.completeBaseName() + QStringLiteral(".part-")
        + QUuid::createUuid().toString(QUuid::Id128).left(8) + QLatin1Char('.') + fi.suffix();
}

AtomicFile::~AtomicFile()
{
    if (!m_done)
        QFile::remove(m_temp);
}

// Written data reaches the disk before the file takes its final name.
static bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool AtomicFile::commit()
{
    if (m_done)
        return true;
    if (!QFileInfo::exists(m_temp))
        return false;
    if (!sync())
        return false;
    // rename() replaces an earlier product in one step: a reader (or a
    // crash) finds the old file or the new one, never none.
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_final).constData()) != 0)
        return false;
    m_done = true;
    return true;
}

bool AtomicFile::sync()
{
    if (m_synced)
        return true;
    // A run's intermediate goes with its private folder: it needs no sync.
    const bool intermediate = m_final.startsWith(sharedTempFolder() + QStringLiteral("/run-"));
    if (!intermediate && !syncFile(m_temp))
        return false;
    m_synced = true;
    return true;
}

bool isSameFileAsAny(const QString& path, const QStringList& inputs)
{
    const QFileInfo out(path);
    const QString outAbs = out.exists() ? out.canonicalFilePath() : out.absoluteFilePath();
    for (const QString& in : inputs) {
        const QFileInfo fi(in);
        const QString inAbs = fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath();
        if (!inAbs.isEmpty() && inAbs == outAbs)
            return true;
    }
    return false;
}

} // namespace skyproc
