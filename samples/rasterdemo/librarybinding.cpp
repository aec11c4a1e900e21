/*
 * Turns a Windows library name into a file path when the binding is constructed and loads the file
 * on the first resolve, so setLibraryFolder affects only bindings made afterwards.
 */
#include "librarybinding.h"

#include "notice.h"

#include <compat/library.h>

#include <QFileInfo>
#include <QMutex>

namespace rasterdemo {
namespace {

QMutex g_folderMutex;
QString g_folder;

} // namespace

void LibraryBinding::setLibraryFolder(const QString& folder)
{
    QMutexLocker lock(&g_folderMutex);
    g_folder = folder;
}

QString LibraryBinding::fileFor(const QString& dllName)
{
    QString folder;
    {
        // Copied under the lock, so the lookup below runs without holding it.
        QMutexLocker lock(&g_folderMutex);
        folder = g_folder;
    }
    // Only the bare file name of compat's result is kept and put into the chosen folder.
    if (!folder.isEmpty())
        return folder + "/" + QFileInfo(QString::fromStdString(compat::libraryFile(dllName.toStdString()))).fileName();
    return QString::fromStdString(compat::libraryFile(dllName.toStdString()));
}

LibraryBinding::LibraryBinding(const QString& dllName) : m_name(dllName), m_library(fileFor(dllName)) {}

QFunctionPointer LibraryBinding::resolveAddress(const char* entry)
{
    // After a failed load the next call tries again.
    if (!m_library.isLoaded() && !m_library.load()) {
        showNotice(QStringLiteral("提示"),
                   QStringLiteral("%1加载失败：%2").arg(m_name, m_library.errorString()));
        return nullptr;
    }
    QFunctionPointer fn = m_library.resolve(entry);
    if (!fn)
        showNotice(QStringLiteral("提示"), QStringLiteral("%1中没有入口%2").arg(m_name, QLatin1String(entry)));
    return fn;
}

} // namespace rasterdemo
