// Files written whole or not at all.
//
// QSaveFile buffers what is written and only pushes it to the disk when it
// is committed; in Qt 5.15 a write that fails at that point (a full disk) is
// not seen by commit(), which then renames an empty or cut file into place
// and reports success. These helpers flush first, check every step, and
// only then rename.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class QSaveFile;

namespace CheckedWrite {

// Flushes the open save file, checks that nothing failed, then commits.
// On any failure the temporary file is dropped, the target stays as it was,
// error gets the reason and false is returned.
bool commit(QSaveFile& file, QString* error = nullptr);

// Writes bytes to path through a temporary file beside it and renames it
// into place only when everything reached the disk. permissions, when not
// empty, are set on the new file before it is renamed.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                QFileDevice::Permissions permissions = {});

} // namespace CheckedWrite
