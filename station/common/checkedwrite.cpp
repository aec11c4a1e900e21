/*
 * Writes files through QSaveFile so that the target is replaced whole or left alone: writeWhole
 * opens, sets permissions and writes, then hands over to commit, which flushes before it renames.
 */
#include "skylookcommon/checkedwrite.h"

#include <QSaveFile>

namespace CheckedWrite {

bool commit(QSaveFile& file, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        file.cancelWriting();
        if (file.isOpen())
            file.commit(); // with writing cancelled this only drops the temporary file
        return false;
    };
    if (!file.isOpen())
        return fail(QStringLiteral("not open: %1").arg(file.fileName()));
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    // A full disk shows up here, while the temporary file can still be dropped.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool writeWhole(const QString& path, const QByteArray& bytes, QString* error,
                QFileDevice::Permissions permissions)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    if (permissions && !out.setPermissions(permissions)) {
        out.cancelWriting();
        out.commit();
        if (error)
            *error = QStringLiteral("cannot set the permissions of %1").arg(path);
        return false;
    }
    // A short count, such as 10 of 20 bytes, is a failure too.
    if (out.write(bytes) != bytes.size()) {
        // Read before cancelWriting, which puts its own error text in place of this one.
        const QString why = out.errorString();
        out.cancelWriting();
        out.commit();
        if (error)
            *error = why;
        return false;
    }
    return commit(out, error);
}

} // namespace CheckedWrite
