// What the point and polygon dialogs do with the attribute history file
// "record.txt" (patrolcore/AttriHistory.h: its layout, reading and writing,
// shared with Lineworks).
#pragma once

#include <patrolcore/AttriHistory.h>

namespace attrihistory {

// What both dialogs do on OK: when `text` is storable and not yet in
// `list`, appends it and rewrites the file; an unwritable file is said in
// a message box (the entry then stays in `list` only).
void remember(Sections& sections, QStringList& list, const QString& text, const QString& path = QString::fromLatin1(kFileName));

} // namespace attrihistory
