/*
 * Runs the folder-making script to its end and turns its standard output, one folder per line,
 * into a list.
 */
#include "savefolder.h"

#include "testsupport.h"

#include <QProcess>

namespace savefolder {

QString script() { return QStringLiteral(SAVEFOLDER_SCRIPT); }

QStringList make(const QString& root, const QStringList& options, QString* error)
{
    QProcess p;
    p.start(suitetest::python(), QStringList{script(), root} + options);
    // waitForFinished() is also false when Python could not start; the error text is then empty.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace savefolder
