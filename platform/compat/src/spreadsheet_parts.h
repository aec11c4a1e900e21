// Internal pieces of the spreadsheet layer: the cell collector both readers
// fill, and the worksheet XML reader and updater (bytes in, values or a
// reason out; no files).
#pragma once

#include "compat/spreadsheet.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <map>
#include <utility>

namespace compat {
namespace sheet {

// A spreadsheet's limits (the last cell is XFD1048576).
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// The largest used range handed out as a rectangle of texts; a sheet whose
// first and last cells lie further apart is refused rather than padded.
constexpr long long kMaxRangeCells = 4 * 1000 * 1000;

// Shortest text that reads back the same double; whole numbers without a
// fraction or exponent up to 1e15.
QString numberText(double value);

// Cells with a value, collected in any order, then cut to the used range.
class CellCollector
{
public:
    void set(int row, int column, const QString& text);
    bool toRange(SheetRange* out, QString* why) const;

private:
    std::map<std::pair<int, int>, QString> m_cells;
};

// "A1" or "A1:S20" into a 0-based rectangle (first <= last in both ways).
struct Rect
{
    int top = 0, left = 0, bottom = 0, right = 0;
};
bool parseRange(const QString& text, Rect* out);

// The strings of a sharedStrings part (<si>: plain or rich text; phonetic
// runs left out).
bool readSharedStrings(const QByteArray& xml, QStringList* out, QString* why);

// The cells of a worksheet part. Shared string indexes are resolved in
// `shared`; an index outside it is an error.
bool readSheetXml(const QByteArray& xml, const QStringList& shared, CellCollector* cells, QString* why);

// The worksheet part with `rows` put into `rect` (see compat::writeRange);
// everything outside <sheetData> is copied token by token, <dimension> is set
// to the new used range. `formulaDropped` tells whether a cell that held a
// formula was overwritten (the workbook's calculation chain then names a
// cell that has none).
bool updateSheetXml(const QByteArray& xml, const Rect& rect, const QList<QVariantList>& rows, QByteArray* out,
                    bool* formulaDropped, QString* why);

// Copies the reader's current token (read without namespace processing, so
// that prefixes and declarations stay as written) to the writer.
void copyToken(QXmlStreamReader& x, QXmlStreamWriter& w);

// "_x000D_" escapes of the file format (characters XML cannot carry) decoded,
// and encoded for writing.
QString decodeEscapes(const QString& text);
QString encodeEscapes(const QString& text);

// .xls through FreeXL.
bool readXls(const QString& path, int index, SheetRange* out, QString* why);
// Whether a compound file (the .xls container) holds what FreeXL trusts
// without checking, so that it never reads past its own buffers: every
// directory entry's name length within its 64-byte field, and in the
// workbook stream every record within the stream, every FONT, FORMAT,
// BOUNDSHEET and LABEL record long enough for the text it announces, and
// the shared string table holding the strings it counts (characters, rich
// text runs and phonetic blocks, across its CONTINUE records). Sectors are
// followed through the file's allocation table (and the mini stream's); a
// directory or workbook chain that leaves the file is damage too. False
// with the fault in *why.
bool compoundSound(const QByteArray& file, QString* why);
// .xlsx: the zip package.
bool readXlsx(const QString& path, int index, SheetRange* out, QString* why);
bool writeXlsx(const QString& path, const Rect& rect, const QList<QVariantList>& rows, QString* why);

inline bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace sheet
} // namespace compat
