// Spreadsheet files in place of the desktop spreadsheet application: what
// the tools ask of it is "the used range of a worksheet, as rows of cell
// texts" and "these values into this range of the first worksheet, saved".
//
// Reading takes an Office Open XML workbook (.xlsx, a zip) or a BIFF workbook
// (.xls, an OLE2 compound file); which one is decided by the file's first
// bytes, not its name. Writing takes .xlsx only.
//
// Cell texts, as the spreadsheet shows them in its general format:
//   text             as stored (shared or inline strings, formula results)
//   number           shortest text that reads back the same double; whole
//                    numbers without a fraction ("1001", "-3", "1000000")
//   boolean          "TRUE" or "FALSE"
//   error            its code ("#N/A", "#DIV/0!")
//   .xls date/time   "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS"
// Cell formats (dates in .xlsx, percentages, digits shown) are not applied.
//
// Failures are results: false and a message (file, part and the library's or
// the XML reader's own reason) in *why when why is not null. A file that
// cannot be read is never changed.
#pragma once

#include "compat/compat_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace compat {

// The used range of a worksheet: the smallest rectangle holding every cell
// that has a value (an empty text counts as no value). rows[0][0] is the cell
// at (firstRow, firstColumn), 0-based; every row has the same length. An
// empty worksheet gives no rows.
struct SheetRange
{
    int firstRow = 0;
    int firstColumn = 0;
    QList<QStringList> rows;
};

// Reads the used range of worksheet `index` (0 is the first in the
// workbook's order) of an .xlsx or .xls file. False when the file cannot be
// opened, is neither kind, is damaged (zip, XML or BIFF), is encrypted, has
// no such worksheet, or its used range exceeds a spreadsheet's size.
COMPAT_EXPORT bool readSheet(const QString& path, int index, SheetRange* out, QString* why = nullptr);

// Writes `rows` into `range` of the first worksheet of the .xlsx workbook at
// `path`, as the spreadsheet's "range value = array" does, and saves it:
// - range is "A1" notation, one cell ("B2") or a rectangle ("A1:S20");
//   rows[0][0] goes to its top-left cell. Values beyond the rectangle are
//   left out; cells of the rectangle without a value in rows are cleared.
// - a QString is stored as text, a number (double, int, qlonglong...) as a
//   number, a bool as a boolean, a null or invalid QVariant clears the cell.
// - an existing workbook keeps every other cell of the worksheet, the cells'
//   formats, the other worksheets, styles and every other part of the file
//   unchanged; a missing file becomes a new workbook of one worksheet
//   "Sheet1".
// The new file is written beside the old one and renamed over it, so a
// failure at any point leaves the old file as it was. False when the range
// text is not a cell or rectangle, or the existing file cannot be read
// (nothing is written then).
COMPAT_EXPORT bool writeRange(const QString& path, const QString& range, const QList<QVariantList>& rows,
                              QString* why = nullptr);

// "A".."Z", "AA".. for a 0-based column; empty for a negative one.
COMPAT_EXPORT QString columnName(int column);
// "C3" for the 0-based (row 2, column 2).
COMPAT_EXPORT QString cellName(int row, int column);
// "C3" (letters in either case, no '$') into 0-based row and column. False
// for anything else, and for a cell beyond the spreadsheet's limits
// (1048576 rows, 16384 columns, last cell "XFD1048576").
COMPAT_EXPORT bool parseCellName(const QString& name, int* row, int* column);

} // namespace compat
