// .xlsx workbooks: the zip package, its relationships, and the first
// worksheet written back with every other part as it was.
#include "spreadsheet_parts.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <unzip.h>
#include <zip.h>

#include <cstring>
#include <limits>
#include <memory>

namespace compat {
namespace sheet {

namespace {

// A part larger than this is taken for damage (or a zip bomb), not data.
constexpr qint64 kMaxPartBytes = 512ll * 1024 * 1024;

// One entry of the zip package, uncompressed. Folder entries are kept too, with a name ending in a
// slash, so that writing the package back does not lose them.
struct Part
{
    QString name;
    QByteArray data;
    // The archive's own time stamp, taken without a time zone. It may be invalid when the archive
    // holds no proper date; writeZip then puts 1980 in its place.
    QDateTime time;
};

// The parts stay in the order of the archive, and writeZip writes them in that order, so a part
// that is not edited keeps its place as well as its bytes.
struct Package
{
    QList<Part> parts;

    // Gives an index, or -1 when no part has the name; of two names that differ only in case the
    // first one wins. The index holds only until a part before it is removed.
    int find(const QString& name) const
    {
        for (int i = 0; i < parts.size(); ++i) {
            if (parts[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
};

// The zip code is the system's minizip, the one copy that the globe
// libraries also load: two zip libraries that define the same symbols in
// one process resolve each other's calls and corrupt the heap.
QDateTime zipTime(const tm_unz& t)
{
    // minizip counts months from 0 and QDate from 1, while the year is already the full one:
    // tm_mon 2 becomes March. writeZip takes the 1 off again.
    return QDateTime(QDate(int(t.tm_year), int(t.tm_mon) + 1, int(t.tm_mday)),
                     QTime(int(t.tm_hour), int(t.tm_min), int(t.tm_sec)));
}

// Appends every entry of the archive to the package. After a failure the package may hold the
// entries read up to then, so a caller must not go on with it.
bool readZip(const QString& path, Package* package, QString* why)
{
    const QByteArray file = QFile::encodeName(path);
    unzFile zip = unzOpen64(file.constData());
    if (!zip)
        return fail(why, QStringLiteral("%1: not a readable .xlsx workbook (damaged zip package)").arg(path));
    // Closes the archive on each of the returns below, those from the middle of the loop included.
    const std::unique_ptr<void, int (*)(unzFile)> closer(zip, unzClose);
    int status = unzGoToFirstFile(zip);
    // The status carries the reason for leaving the loop: the end-of-list code after the last
    // entry, or an error from a step inside, which the check after the loop reports.
    for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[1024];
        status = unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        // minizip ends the name with a zero only when there is room for it. A name of 1023 bytes
        // still fits the buffer with its zero; one of 1024 would be read past the buffer's end.
        if (status == UNZ_OK && info.size_filename >= sizeof name)
            status = UNZ_BADZIPFILE; // no part of a workbook has a name this long
        if (status != UNZ_OK)
            break;
        // Bit 11 of the flags says that the name is UTF-8. Without it each byte is taken as one
        // Latin-1 character, which cannot fail and leaves ASCII names as they are.
        const QString partName = (info.flag & (1u << 11)) ? QString::fromUtf8(name) : QString::fromLatin1(name);
        // This also bounds the memory for the part, as the loop below collects no more than the
        // announced size. The limit is for one part, not for the package.
        if (info.uncompressed_size > quint64(kMaxPartBytes))
            return fail(why, QStringLiteral("%1: part %2 is larger than %3 bytes").arg(path, partName).arg(kMaxPartBytes));
        if (info.flag & 1u)
            return fail(why, QStringLiteral("%1: part %2 is encrypted").arg(path, partName));
        status = unzOpenCurrentFile(zip);
        if (status != UNZ_OK)
            return fail(why, QStringLiteral("%1: part %2 cannot be opened (zip error %3)").arg(path, partName).arg(status));
        // Read as it comes (the announced size may be a lie): a part longer
        // or shorter than announced, or whose checksum does not match, is
        // damage, not data.
        QByteArray data;
        char chunk[64 * 1024];
        int n = 0;
        bool longer = false;
        // The sum is checked before the chunk is appended. With 100000 bytes announced, chunks of
        // 65536 and 34464 are taken and the next read gives 0; a single byte more would set the
        // flag and be dropped. A negative count is a read error and ends the loop as well.
        while (!longer && (n = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0) {
            longer = quint64(data.size()) + quint64(n) > info.uncompressed_size;
            if (!longer)
                data.append(chunk, n);
        }
        // minizip compares the checksum here, and only for an entry read to its end, so the result
        // of closing matters as much as that of reading.
        const int closed = unzCloseCurrentFile(zip); // UNZ_CRCERROR when the checksum does not match
        // The message prefers the read error, then the error from closing; a length that differs
        // from the announced one has no code of its own and is given as a bad zip file.
        if (n < 0 || longer || quint64(data.size()) != info.uncompressed_size || closed != UNZ_OK)
            return fail(why, QStringLiteral("%1: part %2 is damaged (zip error %3)")
                                 .arg(path, partName)
                                 .arg(n < 0 ? n : closed != UNZ_OK ? closed : UNZ_BADZIPFILE));
        package->parts << Part{partName, data, zipTime(info.tmu_date)};
    }
    // Only the end-of-list code means that every entry was seen. Any other status means the walk
    // stopped early, and the parts collected are not the whole package.
    if (status != UNZ_END_OF_LIST_OF_FILE)
        return fail(why, QStringLiteral("%1: damaged zip package (error %2)").arg(path).arg(status));
    return true;
}

// Part name of a relationship target, relative to the folder of its source.
QString resolve(const QString& sourceFolder, const QString& target)
{
    // A leading slash counts from the root of the package, and part names are kept without it.
    // From the folder "xl", "/xl/styles.xml" gives "xl/styles.xml", "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml" and "../docProps/app.xml" gives "docProps/app.xml".
    if (target.startsWith('/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(sourceFolder.isEmpty() ? target : sourceFolder + '/' + target);
}

// The folder comes without its trailing slash, and is empty for a part in the root; resolve and
// relsOf both handle that case apart, so as not to make a name that starts with a slash.
QString folderOf(const QString& part)
{
    const int slash = part.lastIndexOf('/');
    return slash < 0 ? QString() : part.left(slash);
}

// For "xl/workbook.xml" this is "xl/_rels/workbook.xml.rels". A part in the root has no slash, so
// the -1 found plus 1 takes its whole name.
QString relsOf(const QString& part)
{
    const QString folder = folderOf(part);
    return (folder.isEmpty() ? QString() : folder + '/') + QLatin1String("_rels/") + part.mid(part.lastIndexOf('/') + 1) +
           QLatin1String(".rels");
}

struct Relationship
{
    // The type is the full URI, which findType compares by its ending only.
    QString id, type, target; // target resolved to a part name
};

// The relationships of a part ("" for the package's own); none when the
// part has no relationship part.
bool readRelationships(const Package& package, const QString& source, QList<Relationship>* out, QString* why)
{
    // Cleared first, so that a part without relationships gives an empty list and not what the
    // caller had in it.
    out->clear();
    const QString relsName = source.isEmpty() ? QStringLiteral("_rels/.rels") : relsOf(source);
    const int i = package.find(relsName);
    if (i < 0)
        return true;
    QXmlStreamReader x(package.parts[i].data);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("Relationship"))
            continue;
        const auto a = x.attributes();
        // An external target is an address outside the package, such as a hyperlink's; resolved as
        // a part name it would point to nothing.
        if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        *out << Relationship{a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                             resolve(folderOf(source), a.value(QLatin1String("Target")).toString())};
    }
    // The reader is also at its end after an error, so a document cut short leaves the loop like a
    // whole one and is told apart only here. The list then holds what came before the error.
    if (x.hasError())
        return fail(why, QStringLiteral("%1: %2 at line %3").arg(relsName, x.errorString()).arg(x.lineNumber()));
    return true;
}

// Compares the end of the type because the transitional and strict forms of the format use
// different URIs with the same last word. Gives the first match or null; the pointer is into the
// list and holds only while the list is unchanged.
const Relationship* findType(const QList<Relationship>& rels, const char* typeEnd)
{
    for (const Relationship& r : rels) {
        if (r.type.endsWith(QLatin1String(typeEnd)))
            return &r;
    }
    return nullptr;
}

// Where the workbook, its relationships and its worksheets are.
struct Workbook
{
    QString part;
    QList<Relationship> rels;
    QStringList worksheets; // part names in the workbook's order
};

// Goes from the package's relationships to the workbook part, from there to the workbook's own
// relationships, and joins these with the sheet elements by id. The relationships must be read
// before the sheets, which name their parts by id alone.
bool readWorkbook(const Package& package, Workbook* book, QString* why)
{
    QList<Relationship> rootRels;
    if (!readRelationships(package, QString(), &rootRels, why))
        return false;
    const Relationship* office = findType(rootRels, "/officeDocument");
    // A package without this relationship is still read if its workbook has the customary name.
    book->part = office ? office->target : QStringLiteral("xl/workbook.xml");
    const int i = package.find(book->part);
    if (i < 0)
        return fail(why, QStringLiteral("no workbook part (%1)").arg(book->part));
    if (!readRelationships(package, book->part, &book->rels, why))
        return false;
    QXmlStreamReader x(package.parts[i].data);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("sheet"))
            continue;
        QString id;
        for (const auto& a : x.attributes()) {
            // The relationship id is the "id" attribute that has a namespace. Testing for a
            // namespace, not for one certain URI or prefix, accepts both forms of the format.
            if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                id = a.value().toString();
        }
        // The outer loop sets the order: worksheets are listed as the sheet elements come,
        // whatever the order of the relationships. A sheet whose id matches no worksheet
        // relationship is left out, so an index into this list counts worksheets only.
        for (const Relationship& r : book->rels) {
            // Chart and dialog sheets are sheets, not worksheets.
            if (r.id == id && r.type.endsWith(QLatin1String("/worksheet")))
                book->worksheets << r.target;
        }
    }
    if (x.hasError())
        return fail(why, QStringLiteral("%1: %2 at line %3").arg(book->part, x.errorString()).arg(x.lineNumber()));
    return true;
}

// The package of a new workbook with one empty worksheet "Sheet1".
Package newWorkbook()
{
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    const QString main = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QString docRel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    const QString pkgRel = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
    const QString type = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.");
    const QDateTime now = QDateTime::currentDateTime();
    // Puts the XML declaration before each part and encodes it as UTF-8, as the declaration says.
    // All the parts share one time.
    const auto part = [&](const char* name, const QString& xml) { return Part{QLatin1String(name), (head + xml).toUtf8(), now}; };
    Package p;
    // QString::arg replaces every occurrence of the lowest place marker, so the one argument fills
    // all three content types. Each part named here must be added below under the same name,
    // without the leading slash.
    p.parts << part("[Content_Types].xml",
                    QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                                   "<Override PartName=\"/xl/workbook.xml\" ContentType=\"%1sheet.main+xml\"/>"
                                   "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"%1worksheet+xml\"/>"
                                   "<Override PartName=\"/xl/styles.xml\" ContentType=\"%1styles+xml\"/>"
                                   "</Types>")
                        .arg(type));
    p.parts << part("_rels/.rels", QStringLiteral("<Relationships xmlns=\"%1\">"
                                                  "<Relationship Id=\"rId1\" Type=\"%2/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                                  "</Relationships>")
                                       .arg(pkgRel, docRel));
    // The r:id is looked up in the workbook's own relationship part below, not among the package's
    // relationships, which have an rId1 of their own.
    p.parts << part("xl/workbook.xml", QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\"><sheets>"
                                                      "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                                                      "</sheets></workbook>")
                                           .arg(main, docRel));
    p.parts << part("xl/_rels/workbook.xml.rels",
                    QStringLiteral("<Relationships xmlns=\"%1\">"
                                   "<Relationship Id=\"rId1\" Type=\"%2/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                   "<Relationship Id=\"rId2\" Type=\"%2/styles\" Target=\"styles.xml\"/>"
                                   "</Relationships>")
                        .arg(pkgRel, docRel));
    // The smallest style sheet with one of each thing a cell format refers to by index. The count
    // attributes must agree with the elements listed, and the indices in the xf elements start
    // from 0.
    p.parts << part("xl/styles.xml",
                    QStringLiteral("<styleSheet xmlns=\"%1\">"
                                   "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                                   "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                                   "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                                   "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                                   "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                                   "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
                                   "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                                   "</styleSheet>")
                        .arg(main));
    // The empty sheetData is what updateSheetXml gets to fill when writeXlsx makes a new file.
    p.parts << part("xl/worksheets/sheet1.xml",
                    QStringLiteral("<worksheet xmlns=\"%1\"><dimension ref=\"A1\"/><sheetData/></worksheet>").arg(main));
    return p;
}

// The part copied token by token without the elements `drop` names
// (local name, attribute, value ends with).
QByteArray withoutElements(const QByteArray& xml, const char* local, const char* attribute, const QString& valueEnd,
                           QString* error)
{
    QByteArray out;
    QXmlStreamReader x(xml);
    // Namespace declarations then arrive as ordinary attributes and names keep their prefixes, so
    // the copy can carry them over as they were written.
    x.setNamespaceProcessing(false);
    QXmlStreamWriter w(&out);
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        // An element without the attribute gives an empty value, which does not end with the text
        // sought, so it is kept.
        if (token == QXmlStreamReader::StartElement && x.name() == QLatin1String(local) &&
            x.attributes().value(QLatin1String(attribute)).endsWith(valueEnd, Qt::CaseInsensitive)) {
            // Reads on to the matching end tag, so neither the children nor the end tag reach the
            // copy.
            x.skipCurrentElement();
            continue;
        }
        copyToken(x, w);
    }
    // On an error the result is only the part copied so far. The text is not touched on success,
    // so callers pass it empty and test it before they use the result.
    if (x.hasError())
        *error = x.errorString();
    return out;
}

// A worksheet that lost formulas must not be named by the calculation chain
// any more; the spreadsheet rebuilds the chain when it is missing.
bool dropCalcChain(Package* package, const Workbook& book, QString* why)
{
    // This points into the workbook's relationship list, not into the package, so it stays valid
    // while parts are changed and removed below.
    const Relationship* chain = findType(book.rels, "/calcChain");
    if (!chain)
        return true;
    QString error;
    // No test for -1: the chain was found among relationships that were read from this very part.
    const int rels = package->find(relsOf(book.part));
    const QByteArray newRels = withoutElements(package->parts[rels].data, "Relationship", "Type", QStringLiteral("/calcChain"), &error);
    const int types = package->find(QStringLiteral("[Content_Types].xml"));
    QByteArray newTypes;
    // Content types name parts from the root with a leading slash, so "xl/calcChain.xml" is sought
    // as "/xl/calcChain.xml". This is skipped after an error in the first copy, which would
    // otherwise be overwritten or mixed up with the second.
    if (types >= 0 && error.isEmpty())
        newTypes = withoutElements(package->parts[types].data, "Override", "PartName", '/' + chain->target, &error);
    // Both new texts are complete before either is stored, so a failure leaves the package as it
    // was.
    if (!error.isEmpty())
        return fail(why, error);
    package->parts[rels].data = newRels;
    if (types >= 0)
        package->parts[types].data = newTypes;
    // The removal comes last because it shifts the parts after it, and the two indices found above
    // would no longer be right.
    const int part = package->find(chain->target);
    if (part >= 0)
        package->parts.removeAt(part);
    return true;
}

// minizip's file functions on a byte array: the package is written to
// memory and saved in one piece.
struct MemoryFile
{
    // Borrowed from the caller of writeZip. The position stays between 0 and the size of the
    // array, as writing moves it no further than the end and seeking refuses to leave that range.
    QByteArray* bytes;
    qint64 at = 0;
};

// What is returned here is handed to the other functions as their stream, which is how they come
// by the MemoryFile. The file name is not used.
voidpf ZCALLBACK memoryOpen(voidpf opaque, const void*, int) { return opaque; }
// The archive is made anew and not appended to, so there is nothing to read back.
uLong ZCALLBACK memoryRead(voidpf, voidpf, void*, uLong) { return 0; }
// Writes at the current position, over old bytes or past the end. Both are needed: minizip goes
// back to an entry's header to fill in the checksum and sizes once the data is written.
uLong ZCALLBACK memoryWrite(voidpf, voidpf stream, const void* buffer, uLong size)
{
    auto* f = static_cast<MemoryFile*>(stream);
    // The array is resized by an int, so 2147483647 bytes is the most it may hold. Returning 0,
    // fewer than asked for, is how minizip learns that the write failed.
    if (f->at + qint64(size) > qint64(std::numeric_limits<int>::max()))
        return 0;
    // Grows only. Writing 12 bytes at 14 into an array of 1000 ends at 26 and leaves the size at
    // 1000.
    if (f->at + qint64(size) > f->bytes->size())
        f->bytes->resize(int(f->at + qint64(size)));
    std::memcpy(f->bytes->data() + f->at, buffer, size);
    f->at += qint64(size);
    return size;
}
ZPOS64_T ZCALLBACK memoryTell(voidpf, voidpf stream) { return ZPOS64_T(static_cast<MemoryFile*>(stream)->at); }
long ZCALLBACK memorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* f = static_cast<MemoryFile*>(stream);
    const qint64 base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? f->at : f->bytes->size();
    const qint64 to = base + qint64(offset);
    // Refusing a place past the end keeps gaps of undefined bytes out of the array.
    if (to < 0 || to > f->bytes->size())
        return -1;
    f->at = to;
    return 0;
}
// Nothing to release: the array belongs to the caller and must outlive the archive.
int ZCALLBACK memoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK memoryError(voidpf, voidpf) { return 0; }

bool writeZip(const Package& package, QByteArray* out, QString* why)
{
    out->clear();
    MemoryFile memory{out};
    // The order is that of minizip's structure, with the pointer handed to memoryOpen last. The
    // MemoryFile is local, so the archive has to be closed before this function returns, on
    // failure too.
    zlib_filefunc64_def io{memoryOpen, memoryRead, memoryWrite, memoryTell, memorySeek, memoryClose, memoryError, &memory};
    zipFile zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip)
        return fail(why, QStringLiteral("the zip package cannot be made"));
    for (const Part& part : package.parts) {
        zip_fileinfo info{};
        // (a zip time starts in 1980)
        const QDateTime when = part.time.isValid() && part.time.date().year() >= 1980
                                   ? part.time
                                   : QDateTime(QDate(1980, 1, 1), QTime(0, 0));
        const QDate d = when.date();
        const QTime t = when.time();
        // The month goes back to counting from 0, the reverse of zipTime; the year is given in
        // full.
        info.tmz_date = {uInt(t.second()), uInt(t.minute()), uInt(t.hour()), uInt(d.day()), uInt(d.month() - 1),
                         uInt(d.year())};
        // 0x10 is the DOS attribute for a folder, given to the entries whose name ends in a slash.
        info.external_fa = part.name.endsWith('/') ? 0x10 : 0;
        const QByteArray name = part.name.toUtf8();
        bool ascii = true;
        // Any byte from 0x80 up means that the UTF-8 name differs from plain ASCII, and bit 11
        // must then be set for readers to decode it rightly. A name that was read as Latin-1 is
        // thus written as marked UTF-8.
        for (char c : name)
            ascii = ascii && uchar(c) < 0x80;
        // The negative window size asks for bare deflate data without a zlib header, as zip
        // entries hold it.
        int status = zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                             Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                             Z_DEFAULT_STRATEGY, nullptr, 0, 0, ascii ? 0 : (1u << 11), 0);
        // An empty part or a folder has nothing to write, but its entry is still opened and
        // closed, so it appears in the archive.
        if (status == ZIP_OK && !part.data.isEmpty())
            status = zipWriteInFileInZip(zip, part.data.constData(), unsigned(part.data.size()));
        if (status == ZIP_OK)
            status = zipCloseFileInZip(zip);
        if (status != ZIP_OK) {
            // Called to free the handle; the error reported is the earlier one, and the bytes
            // written so far are of no use.
            zipClose(zip, nullptr);
            return fail(why, QStringLiteral("writing %1: zip error %2").arg(part.name).arg(status));
        }
    }
    // This writes the central directory, without which the bytes cannot be opened as a zip file,
    // so its failure counts like that of a part.
    const int status = zipClose(zip, nullptr);
    if (status != ZIP_OK)
        return fail(why, QStringLiteral("zip error %1").arg(status));
    return true;
}

} // namespace

// The index counts worksheets from 0 and must not be negative; messages count from 1. Messages of
// readZip already name the file, so it gets the caller's text directly, while those of the other
// steps are collected in a local one and given the path here.
bool readXlsx(const QString& path, int index, SheetRange* out, QString* why)
{
    Package package;
    Workbook book;
    QString error;
    if (!readZip(path, &package, why))
        return false;
    if (!readWorkbook(package, &book, &error))
        return fail(why, QStringLiteral("%1: %2").arg(path, error));
    if (index >= book.worksheets.size())
        return fail(why, QStringLiteral("%1: no worksheet %2 (the workbook has %3)")
                             .arg(path)
                             .arg(index + 1)
                             .arg(book.worksheets.size()));
    QStringList shared;
    // A workbook need not have shared strings, so a missing relationship or part leaves the list
    // empty and is no error at this point.
    if (const Relationship* strings = findType(book.rels, "/sharedStrings")) {
        const int i = package.find(strings->target);
        if (i >= 0 && !readSharedStrings(package.parts[i].data, &shared, &error))
            return fail(why, QStringLiteral("%1: %2: %3").arg(path, strings->target, error));
    }
    const QString sheetPart = book.worksheets[index];
    const int i = package.find(sheetPart);
    if (i < 0)
        return fail(why, QStringLiteral("%1: worksheet part %2 is missing").arg(path, sheetPart));
    CellCollector cells;
    // The range is made only if the sheet was read to its end; both steps report through the same
    // text.
    if (!readSheetXml(package.parts[i].data, shared, &cells, &error) || !cells.toRange(out, &error))
        return fail(why, QStringLiteral("%1: %2: %3").arg(path, sheetPart, error));
    return true;
}

// All the work is done in memory, and the file is touched only by the save at the end, so any
// failure before that leaves it as it was. A missing file starts from newWorkbook and then takes
// the same path as an existing one.
bool writeXlsx(const QString& path, const Rect& rect, const QList<QVariantList>& rows, QString* why)
{
    Package package;
    Workbook book;
    QString error;
    const bool exists = QFileInfo::exists(path);
    if (!exists) {
        package = newWorkbook();
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(why, QStringLiteral("%1: %2").arg(path, file.errorString()));
        // The four bytes that begin a zip entry. An empty file or an old .xls is refused here with
        // a message of its own, before the zip code sees it.
        if (!file.read(4).startsWith("PK\x03\x04"))
            return fail(why, QStringLiteral("%1: not an .xlsx workbook; it is left as it is").arg(path));
        if (!readZip(path, &package, why))
            return false;
        // The worksheet written into must read as readSheet reads it (a cell
        // naming a shared string the workbook lacks, say, does not): a
        // write would otherwise save a workbook that does not read back.
        SheetRange current;
        // Index 0 is the worksheet that is written to below. The range read is thrown away; only
        // the success counts.
        if (!readXlsx(path, 0, &current, why))
            return false;
    }
    if (!readWorkbook(package, &book, &error))
        return fail(why, QStringLiteral("%1: %2").arg(path, error));
    if (book.worksheets.isEmpty())
        return fail(why, QStringLiteral("%1: the workbook has no worksheet").arg(path));
    const int i = package.find(book.worksheets.first());
    if (i < 0)
        return fail(why, QStringLiteral("%1: worksheet part %2 is missing").arg(path, book.worksheets.first()));

    QByteArray sheetXml;
    bool formulaDropped = false;
    if (!updateSheetXml(package.parts[i].data, rect, rows, &sheetXml, &formulaDropped, &error))
        return fail(why, QStringLiteral("%1: %2: %3").arg(path, book.worksheets.first(), error));
    package.parts[i].data = sheetXml;
    package.parts[i].time = QDateTime::currentDateTime();
    // This must come after the sheet is stored: it may remove a part that lies before the sheet,
    // and the index used above would then name another part.
    if (formulaDropped && !dropCalcChain(&package, book, &error))
        return fail(why, QStringLiteral("%1: %2").arg(path, error));

    QByteArray bytes;
    if (!writeZip(package, &bytes, &error))
        return fail(why, QStringLiteral("%1: %2").arg(path, error));
    // Written beside the old file and renamed over it only when complete.
    QSaveFile save(path);
    // The steps run in order and stop at the first that fails. Without a commit QSaveFile discards
    // its temporary file, so a short write, on a full disk for instance, leaves the old workbook
    // in place.
    if (!save.open(QIODevice::WriteOnly) || save.write(bytes) != bytes.size() || !save.commit())
        return fail(why, QStringLiteral("%1: %2").arg(path, save.errorString()));
    return true;
}

} // namespace sheet
} // namespace compat
