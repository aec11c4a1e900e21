/*
 * Both functions work the folder out anew on each call; a relative SKYLOOK_HOME is resolved
 * against the current directory.
 */
#include "basefolder.h"

#include <QCoreApplication>
#include <QDir>

namespace BaseFolder {

QString path()
{
    const QString env = qEnvironmentVariable("SKYLOOK_HOME");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString file(const QString& name)
{
    return QDir(path()).filePath(name);
}

} // namespace BaseFolder
