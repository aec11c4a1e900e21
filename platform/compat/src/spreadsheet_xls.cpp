// .xls workbooks (BIFF in an OLE2 compound file), read through FreeXL.
#include "spreadsheet_parts.h"

#include <QFile>
#include <freexl.h>
#include <memory>

namespace compat {
namespace sheet {

namespace {

QString freexlError(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("file not found");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("out of memory");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("no workbook stream in the file");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("severely damaged file");
    default:
        return code <= FREEXL_INVALID_CFBF_HEADER ? QStringLiteral("damaged file (FreeXL error %1)").arg(code)
                                                  : QStringLiteral("FreeXL error %1").arg(code);
    }
}

struct Closer
{
    void operator()(const void* handle) const { freexl_close(handle); }
};

} // namespace

bool readXls(const QString& path, int index, SheetRange* out, QString* why)
{
    const void* raw = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &raw);
    // FreeXL wants its handle closed even after a failed open.
    std::unique_ptr<const void, Closer> handle(raw);
    if (opened != FREEXL_OK)
        return fail(why, QStringLiteral("%1: not a readable .xls workbook (%2)").arg(path, freexlError(opened)));
    unsigned int info = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return fail(why, QStringLiteral("%1: the workbook is password-protected").arg(path));
    unsigned int sheets = 0;
    freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheets);
    if (unsigned(index) >= sheets)
        return fail(why, QStringLiteral("%1: no worksheet %2 (the workbook has %3)").arg(path).arg(index + 1).arg(sheets));
    int rc = freexl_select_active_worksheet(raw, static_cast<unsigned short>(index));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(raw, &rows, &columns);
    if (rc != FREEXL_OK)
        return fail(why, QStringLiteral("%1: worksheet %2: %3").arg(path).arg(index + 1).arg(freexlError(rc)));

    CellCollector cells;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            rc = freexl_get_cell_value(raw, r, c, &cell);
            if (rc != FREEXL_OK)
                return fail(why, QStringLiteral("%1: cell %2: %3").arg(path, cellName(int(r), c), freexlError(rc)));
            switch (cell.type) {
            case FREEXL_CELL_INT:
                cells.set(int(r), c, QString::number(cell.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                cells.set(int(r), c, numberText(cell.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cells.set(int(r), c, QString::fromUtf8(cell.value.text_value));
                break;
            default:
                break;
            }
        }
    }
    QString error;
    if (!cells.toRange(out, &error))
        return fail(why, QStringLiteral("%1: %2").arg(path, error));
    return true;
}

} // namespace sheet
} // namespace compat
