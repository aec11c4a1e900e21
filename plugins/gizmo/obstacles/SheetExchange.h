// The obstacle sheet: what an export writes (captions in row 1, one
// obstacle per row, all as text, columns A to S or the selected columns in
// selection order) and what an import takes from a sheet's used range.
#pragma once

#include <compat/spreadsheet.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace gizmo {

struct SheetBlock
{
    QString range;              // "A1:S<rows + 1>" or "A1:<letter><rows + 1>"
    QList<QVariantList> rows;   // captions, then the rows
};

// `columns` empty: every column, in the range A1:S<n + 1>; otherwise only
// those columns in that order, the range ending at the column of their count.
SheetBlock exportBlock(const QStringList& captions, const QList<QStringList>& rows, const QList<int>& columns);

// One imported obstacle: the 19 cell texts (position 0, the sheet's id, is
// not used), and the marker's over-limit height and centre when positions
// 10, 15, 16 and 17 all read as numbers.
struct ImportedRow
{
    QStringList cells;
    bool hasMarker = false;
    double height = 0, lon = 0, lat = 0, z = 0;
};

// The rows after the caption row of a used range. A range narrower than
// the 19 columns of a full export (a partial export) is refused with a
// message: nothing of it may be stored.
bool importRows(const compat::SheetRange& range, QList<ImportedRow>* rows, QString* why);

} // namespace gizmo
