// Spreadsheet layer: cell names, cell texts, the used range, and the choice
// between the two file kinds.
#include "spreadsheet_parts.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace compat {

// Converts between cell names and 0-based positions, cuts collected cells down to their used
// rectangle, and passes reading and writing on to the code for the file kind. Cells reach a
// CellCollector in whatever order they are read, and toRange() then pads them into a full grid.
// columnName() counts without a zero digit: for 27 it takes 'B' (27 % 26 = 1), then 27 / 26 - 1 =
// 0 puts 'A' in front, giving "AB". decodeEscapes() and encodeEscapes() form a pair, so a change
// to one has to be matched in the other.
QString columnName(int column)
{
    QString name;
    for (int c = column; c >= 0; c = c / 26 - 1)
        name.prepend(QChar('A' + c % 26));
    return name;
}

QString cellName(int row, int column)
{
    return columnName(column) + QString::number(row + 1);
}

bool parseCellName(const QString& name, int* row, int* column)
{
    int i = 0;
    long long col = 0;
    // The limit is tested after each letter, so a long run of letters stops early and cannot
    // overflow. "AB12" gives 1, then 1 * 26 + 2 = 28, stored as column 27.
    for (; i < name.size() && name[i].isLetter() && name[i].unicode() < 128; ++i) {
        col = col * 26 + (name[i].toUpper().unicode() - 'A' + 1);
        if (col > sheet::kMaxColumns)
            return false;
    }
    if (i == 0 || i == name.size())
        return false;
    long long r = 0;
    // "A0" and "A01" both fail here, so r is at least 1 below and the row cannot become negative.
    // The outputs are written only on success.
    if (name[i] == '0')
        return false;
    for (; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        r = r * 10 + (name[i].unicode() - '0');
        if (r > sheet::kMaxRows)
            return false;
    }
    *row = int(r - 1);
    *column = int(col - 1);
    return true;
}

namespace sheet {

QString numberText(double value)
{
    // The bound also keeps the cast well inside the range of qlonglong. 3.0 becomes "3".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qlonglong>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void CellCollector::set(int row, int column, const QString& text)
{
    // Stored texts are therefore never empty, and a blank cell cannot widen the used range. A
    // later call for the same cell replaces the earlier one.
    if (text.isEmpty())
        m_cells.erase({row, column});
    else
        m_cells[{row, column}] = text;
}

bool CellCollector::toRange(SheetRange* out, QString* why) const
{
    *out = SheetRange();
    if (m_cells.empty())
        return true;
    // The map is ordered by row first, so its ends give the top and bottom rows; the columns need
    // a scan.
    int top = m_cells.begin()->first.first, bottom = m_cells.rbegin()->first.first;
    int left = kMaxColumns, right = -1;
    for (const auto& cell : m_cells) {
        left = std::min(left, cell.first.second);
        right = std::max(right, cell.first.second);
    }
    // A whole sheet has 1048576 * 16384 cells, too many for 32 bits, hence long long. Four columns
    // by 1000000 rows just pass; one more row is refused.
    const long long height = bottom - top + 1, width = right - left + 1;
    if (height * width > kMaxRangeCells)
        return fail(why, QStringLiteral("the used range %1:%2 holds more than %3 cells")
                             .arg(cellName(top, left), cellName(bottom, right))
                             .arg(kMaxRangeCells));
    out->firstRow = top;
    out->firstColumn = left;
    const QStringList blank = [&] {
        QStringList row;
        for (long long c = 0; c < width; ++c)
            row << QString();
        return row;
    }();
    for (long long r = 0; r < height; ++r)
        out->rows << blank;
    for (const auto& cell : m_cells)
        out->rows[cell.first.first - top][cell.first.second - left] = cell.second;
    return true;
}

bool parseRange(const QString& text, Rect* out)
{
    // Splitting yields at least one part even for empty text, so ends[0] exists. Corners may come
    // in either order: "C5:A2" gives rows 1 to 4 and columns 0 to 2.
    const QStringList ends = text.trimmed().split(':');
    if (ends.size() > 2)
        return false;
    int r0, c0, r1, c1;
    if (!parseCellName(ends[0], &r0, &c0))
        return false;
    if (ends.size() == 1) {
        r1 = r0;
        c1 = c0;
    } else if (!parseCellName(ends[1], &r1, &c1)) {
        return false;
    }
    *out = {std::min(r0, r1), std::min(c0, c1), std::max(r0, r1), std::max(c0, c1)};
    return true;
}

QString decodeEscapes(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString result;
    int from = 0;
    // Decoded characters are not scanned again: "_x005F_x0041_" becomes "_x0041_", not "A".
    auto it = escape.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        result += text.midRef(from, m.capturedStart() - from);
        result += QChar(m.capturedRef(1).toUShort(nullptr, 16));
        from = m.capturedEnd();
    }
    result += text.midRef(from);
    return result;
}

QString encodeEscapes(const QString& text)
{
    static const QRegularExpression escapeLike(QStringLiteral("_x[0-9A-Fa-f]{4}"));
    // Characters XML cannot carry. (A carriage return it can, as a character
    // reference: see the worksheet writer.)
    const auto escaped = [&](int i) {
        const ushort u = text[i].unicode();
        return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF;
    };
    QString result;
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text[i].unicode();
        // A literal "_x0041_" would be read back as "A", and so would
        // "_x0041" before a character escaped here (its escape starts with
        // '_'): their '_' is escaped.
        const bool looksEscaped = u == '_' && i + 6 < text.size() && (text[i + 6] == '_' || escaped(i + 6)) &&
                                  escapeLike.match(text, i, QRegularExpression::NormalMatch,
                                                   QRegularExpression::AnchoredMatchOption)
                                      .hasMatch();
        // Character 1 becomes "_x0001_", and a literal "_x0041_" becomes "_x005F_x0041_", which
        // decodes back to itself.
        if (escaped(i) || looksEscaped)
            result += QLatin1String("_x") + QString::number(u, 16).toUpper().rightJustified(4, QChar('0')) + QChar('_');
        else
            result += text[i];
    }
    return result;
}

} // namespace sheet

bool readSheet(const QString& path, int index, SheetRange* out, QString* why)
{
    *out = SheetRange();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sheet::fail(why, QStringLiteral("%1: %2").arg(path, file.errorString()));
    // The leading bytes decide the file kind, not the extension. A shorter file simply matches
    // neither signature.
    const QByteArray head = file.read(8);
    file.close();
    if (index < 0)
        return sheet::fail(why, QStringLiteral("%1: no worksheet %2").arg(path).arg(index + 1));
    if (head.startsWith("PK\x03\x04"))
        return sheet::readXlsx(path, index, out, why);
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return sheet::readXls(path, index, out, why);
    return sheet::fail(why, QStringLiteral("%1: not a spreadsheet workbook (.xlsx or .xls)").arg(path));
}

bool writeRange(const QString& path, const QString& range, const QList<QVariantList>& rows, QString* why)
{
    sheet::Rect rect;
    // Parsed before anything is written, so a bad range leaves the file as it was.
    if (!sheet::parseRange(range, &rect))
        return sheet::fail(why, QStringLiteral("\"%1\" is not a cell or a range of cells such as \"A1:S20\"").arg(range));
    return sheet::writeXlsx(path, rect, rows, why);
}

} // namespace compat
