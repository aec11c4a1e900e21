// .xls workbooks (BIFF in an OLE2 compound file), read through FreeXL.
#include "spreadsheet_parts.h"

#include <QFile>
#include <freexl.h>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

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

uint32_t u32At(const QByteArray& b, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

namespace {

uint16_t u16At(const QByteArray& b, qint64 at)
{
    return uint16_t(uchar(b[int(at)]) | uchar(b[int(at + 1)]) << 8);
}

// The bytes of a record and the CONTINUE records after it, read as one run:
// a record's end is crossed as if it were not there, except inside the
// characters of a string, where the next record starts with a new option
// byte giving the width of the characters that follow.
class ContinuedBytes
{
public:
    ContinuedBytes(const QByteArray& stream, std::vector<std::pair<qint64, qint64>> pieces)
        : m_stream(stream), m_pieces(std::move(pieces)), m_at(m_pieces.front().first)
    {
    }
    // Skips n bytes; false when the records end before.
    bool skip(qint64 n)
    {
        while (n > 0) {
            if (m_at == m_pieces[m_piece].second && !nextPiece())
                return false;
            const qint64 step = std::min(n, m_pieces[m_piece].second - m_at);
            m_at += step;
            n -= step;
        }
        return true;
    }
    bool number(int bytes, uint32_t* out)
    {
        *out = 0;
        for (int i = 0; i < bytes; ++i) {
            while (m_at == m_pieces[m_piece].second) { // empty records too
                if (!nextPiece())
                    return false;
            }
            *out |= uint32_t(uchar(m_stream[int(m_at++)])) << 8 * i;
        }
        return true;
    }
    // Skips `count` characters of `width` bytes.
    bool characters(qint64 count, int width)
    {
        while (count > 0) {
            if (m_at == m_pieces[m_piece].second) {
                if (!nextPiece() || m_at == m_pieces[m_piece].second)
                    return false;
                width = uchar(m_stream[int(m_at++)]) & 1 ? 2 : 1;
            }
            const qint64 room = m_pieces[m_piece].second - m_at;
            if (room < width)
                return false; // a character cut in two
            const qint64 step = std::min(count, room / width);
            m_at += step * width;
            count -= step;
        }
        return true;
    }

private:
    bool nextPiece()
    {
        if (m_piece + 1 >= m_pieces.size())
            return false;
        m_at = m_pieces[++m_piece].first;
        return true;
    }
    const QByteArray& m_stream;
    std::vector<std::pair<qint64, qint64>> m_pieces; // [begin, end) in the stream
    size_t m_piece = 0;
    qint64 m_at;
};

// The shared string table: the unique count it gives, and that many strings
// (character count, option byte, the counts of rich text runs and of the
// phonetic block when the option byte has them, the characters, the runs of
// 4 bytes, the phonetic block) within the SST record and its CONTINUEs.
bool sharedStringsSound(ContinuedBytes bytes, QString* why)
{
    uint32_t total = 0, unique = 0;
    if (!bytes.number(4, &total) || !bytes.number(4, &unique))
        return fail(why, QStringLiteral("it is too short for its string counts"));
    for (uint32_t i = 0; i < unique; ++i) {
        uint32_t chars = 0, options = 0, runs = 0, phonetic = 0;
        const bool sound = bytes.number(2, &chars) && bytes.number(1, &options) &&
                           (!(options & 8) || bytes.number(2, &runs)) && (!(options & 4) || bytes.number(4, &phonetic)) &&
                           bytes.characters(chars, options & 1 ? 2 : 1) && bytes.skip(qint64(runs) * 4) &&
                           bytes.skip(phonetic);
        if (!sound)
            return fail(why, QStringLiteral("string %1 of its %2 runs past the record and its CONTINUE records")
                                 .arg(i + 1).arg(unique));
    }
    return true;
}

// The records of a workbook stream, walked as FreeXL walks them: each must
// lie within the stream; the text records whose text FreeXL copies by the
// length the record gives (FONT, FORMAT, BOUNDSHEET and LABEL) must hold
// their characters (8 bits each in BIFF5; 8 or 16 by the flags byte in
// BIFF8), the shared string table its strings, and a substream (from its
// BOF record on) at most one DIMENSION record. False with the record's kind
// and offset in *why.
bool workbookSound(const QByteArray& stream, QString* why)
{
    constexpr int kSst = 0x00FC, kContinue = 0x003C;
    bool biff8 = true;
    int dimensions = 0; // since the last BOF
    for (qint64 at = 0; at + 4 <= stream.size();) {
        const int type = u16At(stream, at), length = u16At(stream, at + 2);
        const qint64 data = at + 4;
        if (data + length > stream.size())
            return fail(why, QStringLiteral("record 0x%1 at %2 runs past the end of the workbook stream (%3 bytes)")
                                 .arg(type, 4, 16, QChar('0')).arg(at).arg(stream.size()));
        if (type == kSst) {
            std::vector<std::pair<qint64, qint64>> pieces{{data, data + length}};
            qint64 next = data + length;
            while (next + 4 <= stream.size() && u16At(stream, next) == kContinue &&
                   next + 4 + u16At(stream, next + 2) <= stream.size()) {
                pieces.push_back({next + 4, next + 4 + u16At(stream, next + 2)});
                next = pieces.back().second;
            }
            QString fault;
            if (!sharedStringsSound(ContinuedBytes(stream, std::move(pieces)), &fault))
                return fail(why, QStringLiteral("SST record at %1: %2").arg(at).arg(fault));
            at = next;
            continue;
        }
        // Offset of the character count, its size, offset of the flags
        // byte (BIFF8) after it.
        int count = -1, countBytes = 1;
        const char* kind = nullptr;
        switch (type) {
        case 0x0809: // BOF: the version
            if (length >= 2)
                biff8 = u16At(stream, data) == 0x0600;
            dimensions = 0;
            break;
        case 0x0200: // DIMENSION: FreeXL sizes the sheet's cells by it, once
            if (++dimensions > 1)
                return fail(why, QStringLiteral("a second DIMENSION record at %1 after one BOF record").arg(at));
            break;
        case 0x0031:
            kind = "FONT", count = 14;
            break;
        case 0x041E:
            kind = "FORMAT", count = 2, countBytes = biff8 ? 2 : 1;
            break;
        case 0x0085:
            kind = "BOUNDSHEET", count = 6;
            break;
        case 0x0204:
            kind = "LABEL", count = 6, countBytes = 2;
            break;
        default:
            break;
        }
        if (kind) {
            qint64 need = count + countBytes;
            if (need <= length) {
                const int chars = countBytes == 2 ? u16At(stream, data + count) : uchar(stream[int(data + count)]);
                int width = 1;
                if (biff8) {
                    need += 1;
                    if (need <= length && (uchar(stream[int(data + count + countBytes)]) & 1))
                        width = 2;
                }
                need += qint64(chars) * width;
            }
            if (need > length)
                return fail(why, QStringLiteral("%1 record at %2 gives a text longer than its %3 bytes")
                                     .arg(QLatin1String(kind)).arg(at).arg(length));
        }
        at = data + length;
    }
    return true;
}

} // namespace

bool compoundSound(const QByteArray& file, QString* why)
{
    // Header: sector shift at 30, first directory sector at 48, first mini
    // FAT sector and their count at 60 and 64, first DIFAT sector at 68, 109
    // FAT sector numbers at 76.
    constexpr int kHeader = 512, kEntry = 128, kNameField = 64;
    if (file.size() < kHeader)
        return true; // FreeXL refuses it
    const int shift = uchar(file[30]) | uchar(file[31]) << 8;
    if (shift != 9 && shift != 12)
        return true;
    const qint64 sector = qint64(1) << shift;
    const qint64 sectors = (file.size() - sector) / sector;
    auto offsetOf = [&](uint32_t s) { return s < sectors ? (qint64(s) + 1) * sector : -1; };
    // The allocation table: the header's sector numbers, then the DIFAT chain.
    std::vector<uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i)
        fatSectors.push_back(u32At(file, 76 + 4 * i));
    uint32_t difat = u32At(file, 68);
    for (qint64 guard = 0; offsetOf(difat) >= 0 && guard < sectors; ++guard) {
        const qint64 at = offsetOf(difat);
        for (qint64 i = 0; i + 1 < sector / 4; ++i)
            fatSectors.push_back(u32At(file, at + 4 * i));
        difat = u32At(file, at + sector - 4);
    }
    auto next = [&](uint32_t s) -> uint32_t {
        const qint64 perSector = sector / 4;
        const qint64 which = s / perSector;
        if (which >= qint64(fatSectors.size()))
            return 0xFFFFFFFEu;
        const qint64 at = offsetOf(fatSectors[size_t(which)]);
        return at < 0 ? 0xFFFFFFFEu : u32At(file, at + 4 * (s % perSector));
    };
    // A stream of the allocation table, as far as its chain stays in the file.
    auto stream = [&](uint32_t first, qint64 size) {
        QByteArray bytes;
        for (uint32_t s = first; offsetOf(s) >= 0 && bytes.size() < size && bytes.size() / sector < sectors; s = next(s))
            bytes += file.mid(int(offsetOf(s)), int(sector));
        return bytes.left(int(std::min<qint64>(size, bytes.size())));
    };
    struct Entry
    {
        QString name;
        int type;
        uint32_t start;
        qint64 size;
    };
    std::vector<Entry> entries;
    // A directory chain that leaves the file is damage (FreeXL's sector
    // arithmetic wraps round to the header then): it ends in the
    // end-of-chain mark or nowhere.
    constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
    uint32_t dir = u32At(file, 48);
    if (offsetOf(dir) < 0)
        return fail(why, QStringLiteral("the directory starts outside the file"));
    for (qint64 walked = 0, n = 0; dir != kEndOfChain && walked < sectors; ++walked, dir = next(dir)) {
        if (offsetOf(dir) < 0)
            return fail(why, QStringLiteral("the directory's chain leaves the file"));
        const qint64 at = offsetOf(dir);
        for (qint64 e = 0; e < sector / kEntry; ++e, ++n) {
            const qint64 entry = at + e * kEntry;
            const int length = u16At(file, entry + 64);
            if (length > kNameField)
                return fail(why, QStringLiteral("directory entry %1 gives a name of %2 bytes (at most %3)")
                                     .arg(n).arg(length).arg(kNameField));
            // The name as FreeXL takes it: the characters the length gives,
            // up to the first zero (which the length normally counts).
            QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(file.constData() + entry), length / 2);
            name.truncate(name.indexOf(QChar(0)) < 0 ? name.size() : name.indexOf(QChar(0)));
            entries.push_back({name, uchar(file[int(entry + 66)]), u32At(file, entry + 116), u32At(file, entry + 120)});
        }
    }
    // Streams below 4096 bytes live in the mini stream (the root entry's
    // stream, in 64-byte sectors chained by the mini allocation table). The
    // format fixes that size; FreeXL goes by it whatever the header says.
    constexpr qint64 kMiniCutoff = 4096, kMini = 64;
    QByteArray mini, miniFat;
    if (!entries.empty() && entries.front().type == 5) {
        mini = stream(entries.front().start, entries.front().size);
        miniFat = stream(u32At(file, 60), qint64(u32At(file, 64)) * sector);
    }
    auto miniStream = [&](uint32_t first, qint64 size) {
        QByteArray bytes;
        for (uint32_t s = first; qint64(s) * kMini + kMini <= mini.size() && bytes.size() < size
                                 && bytes.size() / kMini < mini.size() / kMini;
             s = 4 * qint64(s) + 4 <= miniFat.size() ? u32At(miniFat, 4 * qint64(s)) : 0xFFFFFFFEu)
            bytes += mini.mid(int(s * kMini), int(kMini));
        return bytes.left(int(std::min<qint64>(size, bytes.size())));
    };
    for (const Entry& e : entries) {
        // FreeXL opens the stream of that name whatever the entry's type.
        if (e.name != QLatin1String("Workbook") && e.name != QLatin1String("Book"))
            continue;
        const QByteArray workbook = e.size >= kMiniCutoff ? stream(e.start, e.size) : miniStream(e.start, e.size);
        if (workbook.size() < e.size)
            return fail(why, QStringLiteral("the workbook stream's chain ends before its %1 bytes").arg(e.size));
        if (!workbookSound(workbook, why))
            return false;
    }
    return true;
}

bool readXls(const QString& path, int index, SheetRange* out, QString* why)
{
    {
        QFile file(path);
        QString damage;
        if (file.open(QIODevice::ReadOnly) && !compoundSound(file.readAll(), &damage))
            return fail(why, QStringLiteral("%1: not a readable .xls workbook (damaged file: %2)").arg(path, damage));
    }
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

    // A damaged DIMENSION record can give billions of rows beside no
    // columns (an empty sheet has neither).
    if (rows > 0 && columns == 0)
        return fail(why, QStringLiteral("%1: worksheet %2: damaged file (its dimensions give %3 rows and no columns)")
                             .arg(path).arg(index + 1).arg(rows));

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
