// Readers of the workbooks and user files the tools import; the first byte
// picks one (its value modulo 5), the rest is the file:
//   0  Accountdesk's user import from a workbook (.xlsx or .xls)
//   1  Gizmo's obstacle import: the workbook's used range, then its rows
//   2  Runwaydesk's key points from a workbook
//   3  Accountdesk's user import from a text file (UTF-8 or GBK)
//   4  a value written into the workbook (the export's path): a workbook
//      that cannot be read must be left exactly as it was
// and the form of the rest (the first byte divided by 5, modulo 3):
//   0  the file as it is
//   1  the BIFF records of an .xls workbook stream, laid out here in a
//      compound file (in its mini stream when below 4096 bytes, as Excel
//      keeps small streams, else in its own sectors), so that mutations
//      reach the records rather than the container's framing
//   2  the same, the stream padded with zero bytes to 4096, so that it lies
//      in the file's own sectors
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
#include <string>
#include <vector>

namespace {

QString scratch(const char* name, const uint8_t* data, size_t size)
{
    return QString::fromStdString(fuzzsupport::writeScratch(name, data, size));
}

// A compound file of one stream "Workbook" holding `stream`: below 4096
// bytes in the mini stream (64-byte sectors inside the root entry's
// stream), from 4096 bytes on in 512-byte sectors. Header, allocation
// table, directory, mini allocation table, then the stream's sectors.
std::string compoundOf(const std::string& stream)
{
    constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
    const bool mini = stream.size() < 4096;
    std::string body = stream;
    std::vector<uint32_t> miniFat;
    if (mini) {
        const uint32_t minis = uint32_t((stream.size() + 63) / 64);
        body.resize(minis * 64, '\0');
        for (uint32_t i = 0; i < minis; ++i)
            miniFat.push_back(i + 1 == minis ? kEnd : i + 1);
    }
    const uint32_t rootSize = mini ? uint32_t(body.size()) : 0;
    body.resize((body.size() + 511) / 512 * 512, '\0');
    const uint32_t bodySectors = uint32_t(body.size() / 512);
    // The allocation table's own sectors first (at most the header's 109),
    // then the directory, the mini allocation table and the body.
    uint32_t fatSectors = 1;
    while (fatSectors * 128 < fatSectors + 2 + bodySectors)
        ++fatSectors;
    if (fatSectors > 109)
        return std::string();
    std::vector<uint32_t> fat(fatSectors * 128, kFree);
    for (uint32_t i = 0; i < fatSectors; ++i)
        fat[i] = kFatSector;
    const uint32_t directory = fatSectors, miniFatAt = fatSectors + 1, first = fatSectors + 2;
    fat[directory] = kEnd;
    fat[miniFatAt] = kEnd;
    for (uint32_t i = 0; i < bodySectors; ++i)
        fat[first + i] = i + 1 == bodySectors ? kEnd : first + i + 1;
    std::string out;
    auto u16 = [&](uint32_t v) {
        out += char(v & 0xFF);
        out += char(v >> 8 & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0');
    // Minor and major version, byte order, sector and mini sector shifts.
    u16(0x3E), u16(3), u16(0xFFFE), u16(9), u16(6);
    out += std::string(6, '\0');
    u32(0), u32(fatSectors), u32(directory), u32(0), u32(4096);
    u32(mini ? miniFatAt : kEnd), u32(mini ? 1 : 0), u32(kEnd), u32(0);
    for (uint32_t i = 0; i < 109; ++i)
        u32(i < fatSectors ? i : kFree);
    for (const uint32_t v : fat)
        u32(v);
    auto entry = [&](const char* name, int type, uint32_t child, uint32_t start, uint32_t size) {
        const size_t at = out.size();
        const size_t chars = std::strlen(name);
        for (size_t i = 0; i < chars; ++i)
            u16(uint8_t(name[i]));
        out.resize(at + 64, '\0');
        u16(chars ? uint32_t(2 * chars + 2) : 0);
        out += char(type);
        out += char(1); // black
        u32(kFree), u32(kFree), u32(child);
        out.resize(at + 116, '\0');
        u32(start), u32(size), u32(0);
    };
    entry("Root Entry", 5, 1, mini ? first : kEnd, rootSize);
    entry("Workbook", 2, kFree, mini ? 0 : first, uint32_t(stream.size()));
    entry("", 0, kFree, 0, 0);
    entry("", 0, kFree, 0, 0);
    for (uint32_t i = 0; i < 128; ++i)
        u32(i < miniFat.size() ? miniFat[i] : kFree);
    return out + body;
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
    const int reader = data[0] % 5, form = data[0] / 5 % 3;
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    if (form == 2 && file.size() < 4096)
        file.resize(4096, '\0');
    if (form != 0)
        file = compoundOf(file);
    const QString path = scratch(reader == 3 ? "users.txt" : "book.xlsx", reinterpret_cast<const uint8_t*>(file.data()),
                                 file.size());
    QString why;
    // FreeXL leaks a block in freexl_open on some damaged compound files
    // (inside the library, whatever its caller does); it is not ours to
    // mend, so .xls files are read outside the leak check. .xlsx and the
    // text files stay in it.
    static const char kCompound[] = "\xD0\xCF\x11\xE0";
    std::unique_ptr<__lsan::ScopedDisabler> freexlLeaks;
    if (file.size() >= 4 && std::memcmp(file.data(), kCompound, 4) == 0)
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
