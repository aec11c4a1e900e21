/*
 * Converts between table rows and spreadsheet cells without touching a spreadsheet itself: one
 * function builds the block to write, the other checks and parses the cells read.
 */
#include "SheetExchange.h"

namespace gizmo {

SheetBlock exportBlock(const QStringList& captions, const QList<QStringList>& rows, const QList<int>& columns)
{
    SheetBlock block;
    auto pick = [&](const QStringList& texts) {
        QVariantList out;
        if (columns.isEmpty())
            for (const QString& t : texts)
                out << t;
        else
            for (int c : columns)
                out << texts.value(c);
        // A column index outside the row yields an empty text, so all rows keep the same width as
        // the range.
        return out;
    };
    block.rows << pick(captions);
    for (const QStringList& row : rows)
        block.rows << pick(row);
    // The extra row is the caption row: two selected columns and 5 obstacles end at the column of
    // index 1, row 6.
    const QString last = columns.isEmpty() ? QString("S") : compat::columnName(columns.size() - 1);
    block.range = "A1:" + last + QString::number(rows.size() + 1);
    return block;
}

bool importRows(const compat::SheetRange& range, QList<ImportedRow>* rows, QString* why)
{
    rows->clear();
    if (range.rows.isEmpty())
        return true;
    // The width is judged by the caption row alone; shorter rows below it are padded with empty
    // texts. On this path why must not be null.
    if (range.rows.first().size() < 19) {
        *why = QString("表格只有 %1 列，障碍物表格应有 19 列（序号至面积）").arg(range.rows.first().size());
        return false;
    }
    for (int r = 1; r < range.rows.size(); ++r) {
        ImportedRow row;
        for (int c = 0; c < 19; ++c)
            row.cells << range.rows[r].value(c);
        bool ok[4];
        row.height = row.cells[10].toDouble(&ok[0]);
        row.lon = row.cells[15].toDouble(&ok[1]);
        row.lat = row.cells[16].toDouble(&ok[2]);
        row.z = row.cells[17].toDouble(&ok[3]);
        // A row with an unreadable number is still imported, but its failed fields hold 0, so
        // hasMarker has to be checked before using them.
        row.hasMarker = ok[0] && ok[1] && ok[2] && ok[3];
        *rows << row;
    }
    return true;
}

} // namespace gizmo
