// Readers of the workbooks and user files the tools import; the first byte
// picks one, the rest is the file:
//   0  Accountdesk's user import from a workbook (.xlsx or .xls)
//   1  Gizmo's obstacle import: the workbook's used range, then its rows
//   2  Runwaydesk's key points from a workbook
//   3  Accountdesk's user import from a text file (UTF-8 or GBK)
//   4  a value written into the workbook (the export's path): a workbook
//      that cannot be read must be left exactly as it was
#include "SheetExchange.h"
#include "userimport.h"

#include <compat/spreadsheet.h>
#include <core/KeyPointImport.h>

#include <QFile>

#include "fuzzsupport.h"

#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

QString scratch(const char* name, const uint8_t* data, size_t size)
{
    return QString::fromStdString(fuzzsupport::writeScratch(name, data, size));
}

void writeInto(const QString& path)
{
    QFile before(path);
    before.open(QIODevice::ReadOnly);
    const QByteArray old = before.readAll();
    before.close();
    QString why;
    if (compat::writeRange(path, QStringLiteral("B2:C3"), {{QStringLiteral("点"), 1.5}, {true, QVariant()}}, &why)) {
        compat::SheetRange range;
        if (!compat::readSheet(path, 0, &range, &why)) {
            std::fprintf(stderr, "written workbook does not read back: %s\n", why.toUtf8().constData());
            std::abort();
        }
        return;
    }
    QFile after(path);
    after.open(QIODevice::ReadOnly);
    if (after.readAll() != old) {
        std::fprintf(stderr, "refused write changed the workbook: %s\n", why.toUtf8().constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzsupport::quietLogs(), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const int reader = data[0] % 5;
    const QString path = scratch(reader == 3 ? "users.txt" : "book.xlsx", data + 1, size - 1);
    QString why;
    // FreeXL leaks a block in freexl_open on some damaged compound files
    // (inside the library, whatever its caller does); it is not ours to
    // mend, so .xls files are read outside the leak check. .xlsx and the
    // text files stay in it.
    static const char kCompound[] = "\xD0\xCF\x11\xE0";
    std::unique_ptr<__lsan::ScopedDisabler> freexlLeaks;
    if (size > 4 && std::memcmp(data + 1, kCompound, 4) == 0)
        freexlLeaks.reset(new __lsan::ScopedDisabler);
    switch (reader) {
    case 0: {
        QList<ImportRow> rows;
        readSheetUsers(path, &rows, &why);
        break;
    }
    case 1: {
        compat::SheetRange range;
        QList<gizmo::ImportedRow> rows;
        if (compat::readSheet(path, 0, &range, &why))
            gizmo::importRows(range, &rows, &why);
        break;
    }
    case 2: {
        QList<runwaydesk::SheetPoint> rows;
        runwaydesk::readKeyPointSheet(path, &rows, &why);
        break;
    }
    case 3: {
        QList<ImportRow> rows;
        readTextUsers(path, &rows, &why);
        break;
    }
    default:
        writeInto(path);
    }
    return 0;
}
