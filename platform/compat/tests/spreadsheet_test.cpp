// The spreadsheet layer against openpyxl and xlwt (python3, run as their own
// processes): workbooks each side writes are read by the other, a written
// workbook keeps its other parts, damaged files are refused and left alone.
#include "compat/spreadsheet.h"
#include "src/spreadsheet_parts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <ostream>

// Readable failures.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString tempDir()
{
    const QString dir = qEnvironmentVariable("SUITE_TEST_TMP", QDir::tempPath()) + QStringLiteral("/spreadsheet");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Runs the fixture script; its standard output.
QByteArray fixture(const QStringList& args)
{
    QProcess p;
    p.start(qEnvironmentVariable("SUITE_PYTHON", QStringLiteral("/usr/bin/python3")),
            QStringList{qEnvironmentVariable("SUITE_SOURCE_DIR") + QStringLiteral("/platform/compat/tests/sheets_fixture.py")} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

QJsonDocument fixtureJson(const QStringList& args)
{
    return QJsonDocument::fromJson(fixture(args));
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `bytes` over `path`, then reads it: refused with a reason that
// holds `reason`, and the file left as written.
void expectRefused(const QString& path, const QByteArray& bytes, const QString& reason, const std::string& what = {})
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();
    compat::SheetRange range;
    QString why;
    EXPECT_FALSE(compat::readSheet(path, 0, &range, &why)) << what;
    EXPECT_TRUE(why.contains(reason)) << why.toStdString();
    EXPECT_EQ(bytesOf(path), bytes);
}

QStringList texts(std::initializer_list<const char*> cells)
{
    QStringList row;
    for (const char* c : cells)
        row << QString::fromUtf8(c);
    return row;
}

// openpyxl's cells of one sheet as "C3 s 名称" lines.
QStringList openpyxlCells(const QJsonDocument& dump, int sheet)
{
    QStringList lines;
    for (const auto& cell : dump.object()[QStringLiteral("sheets")].toArray()[sheet].toArray()) {
        const QJsonArray c = cell.toArray();
        const QString value = c[2].isBool()     ? (c[2].toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                              : c[2].isDouble() ? QString::number(c[2].toDouble(), 'g', QLocale::FloatingPointShortest)
                                                : c[2].toString();
        lines << c[0].toString() + ' ' + c[1].toString() + ' ' + value + (c[3].toBool() ? " bold" : "");
    }
    return lines;
}

TEST(Spreadsheet, CellNames)
{
    struct Case
    {
        int row, column;
        const char* name;
    };
    for (const Case& c : {Case{0, 0, "A1"}, Case{2, 2, "C3"}, Case{0, 25, "Z1"}, Case{0, 26, "AA1"}, Case{9, 51, "AZ10"},
                          Case{0, 702, "AAA1"}, Case{1048575, 16383, "XFD1048576"}}) {
        EXPECT_EQ(compat::cellName(c.row, c.column), QLatin1String(c.name));
        int row = -1, column = -1;
        ASSERT_TRUE(compat::parseCellName(QString::fromLatin1(c.name).toLower(), &row, &column)) << c.name;
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
    }
    for (const char* bad : {"", "A", "1", "A0", "1A", "A1B", "$A$1", "XFE1", "A1048577", "A01", "Ä1"}) {
        int row, column;
        EXPECT_FALSE(compat::parseCellName(QString::fromUtf8(bad), &row, &column)) << bad;
    }
}

// Cell texts of worksheet XML, as the spreadsheet shows them.
TEST(Spreadsheet, CellTexts)
{
    const QStringList shared{QStringLiteral("zero"), QStringLiteral("one")};
    struct Case
    {
        const char* cell;
        const char* text;
    };
    const Case cases[] = {
        {"<c r='A1'><v>1001</v></c>", "1001"},
        {"<c r='A1' t='n'><v>1001.0</v></c>", "1001"},
        {"<c r='A1'><v>1000000</v></c>", "1000000"},
        {"<c r='A1'><v>-3</v></c>", "-3"},
        {"<c r='A1'><v>2.5</v></c>", "2.5"},
        {"<c r='A1'><v>1.5E-3</v></c>", "0.0015"},
        {"<c r='A1'><v>0.1</v></c>", "0.1"},
        {"<c r='A1' t='b'><v>1</v></c>", "TRUE"},
        {"<c r='A1' t='b'><v>0</v></c>", "FALSE"},
        {"<c r='A1' t='s'><v>1</v></c>", "one"},
        {"<c r='A1' t='inlineStr'><is><t>plain</t></is></c>", "plain"},
        {"<c r='A1' t='inlineStr'><is><r><t>ri</t></r><r><rPr/><t>ch</t></r><rPh><t>x</t></rPh></is></c>", "rich"},
        {"<c r='A1' t='str'><f>A2&amp;\"\"</f><v>formula text</v></c>", "formula text"},
        {"<c r='A1' t='e'><v>#DIV/0!</v></c>", "#DIV/0!"},
        {"<c r='A1' t='inlineStr'><is><t>a_x000D_b</t></is></c>", "a\rb"},
        {"<c r='A1' s='3'/>", ""},
    };
    for (const Case& c : cases) {
        const QByteArray xml = QByteArray("<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                                          "<sheetData><row r='1'><c r='A1'><v>0</v></c>") +
                               QByteArray(c.cell).replace("r='A1'", "r='B1'") + "</row></sheetData></worksheet>";
        compat::sheet::CellCollector cells;
        compat::SheetRange range;
        QString why;
        ASSERT_TRUE(compat::sheet::readSheetXml(xml, shared, &cells, &why)) << c.cell << ": " << why.toStdString();
        ASSERT_TRUE(cells.toRange(&range, &why));
        ASSERT_EQ(range.rows.size(), 1);
        EXPECT_EQ(range.rows[0].value(1), QString::fromUtf8(c.text)) << c.cell;
    }
    // Characters XML cannot carry, and texts that look like their escape.
    for (const QString& text : {QStringLiteral("a\x01" "b"), QStringLiteral("a_x0041_b"), QStringLiteral("_x_ plain")})
        EXPECT_EQ(compat::sheet::decodeEscapes(compat::sheet::encodeEscapes(text)), text) << text.toStdString();
    EXPECT_EQ(compat::sheet::encodeEscapes(QStringLiteral("a\x01" "b")), QLatin1String("a_x0001_b"));
    EXPECT_EQ(compat::sheet::encodeEscapes(QStringLiteral("a_x0041_b")), QLatin1String("a_x005F_x0041_b"));

    // Cells and rows without their reference follow the one before.
    compat::sheet::CellCollector cells;
    compat::SheetRange range;
    ASSERT_TRUE(compat::sheet::readSheetXml("<worksheet><sheetData><row r='2'><c r='C2'><v>1</v></c><c><v>2</v></c></row>"
                                            "<row><c><v>3</v></c></row></sheetData></worksheet>",
                                            shared, &cells, nullptr));
    ASSERT_TRUE(cells.toRange(&range, nullptr));
    EXPECT_EQ(range.firstRow, 1);
    EXPECT_EQ(range.firstColumn, 0);
    EXPECT_EQ(range.rows, (QList<QStringList>{texts({"", "", "1", "2"}), texts({"3", "", "", ""})}));
    // Refused: a shared string outside the table, a bad number, a cell beyond the limits.
    for (const char* bad : {"<c r='A1' t='s'><v>2</v></c>", "<c r='A1'><v>abc</v></c>", "<c r='XFE1'><v>1</v></c>",
                            "<c r='A1' t='z'><v>1</v></c>"}) {
        compat::sheet::CellCollector none;
        QString why;
        EXPECT_FALSE(compat::sheet::readSheetXml(QByteArray("<worksheet><sheetData><row r='1'>") + bad + "</row></sheetData></worksheet>",
                                                 shared, &none, &why))
            << bad;
        EXPECT_FALSE(why.isEmpty());
    }
}

// A worksheet written with a prefix for its namespace (and no declaration)
// keeps the prefix on the cells written into it.
TEST(Spreadsheet, PrefixedWorksheetUpdated)
{
    const QByteArray xml = "<x:worksheet xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
                           "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
                           "<x:dimension ref='A1'/><x:sheetData><x:row r='1' spans='1:1'><x:c r='A1' s='2'><x:v>1</x:v></x:c>"
                           "</x:row></x:sheetData><x:legacyDrawing r:id='rId1'/></x:worksheet>";
    QByteArray out;
    bool formulaDropped = true;
    QString why;
    ASSERT_TRUE(compat::sheet::updateSheetXml(xml, {0, 1, 1, 1}, {{QStringLiteral(" t ")}, {2.5}}, &out, &formulaDropped, &why))
        << why.toStdString();
    EXPECT_FALSE(formulaDropped);
    EXPECT_TRUE(out.contains("<x:dimension ref=\"A1:B2\"/>")) << out.toStdString();
    EXPECT_TRUE(out.contains("<x:row r=\"1\"><x:c r=\"A1\" s=\"2\"><x:v>1</x:v></x:c><x:c r=\"B1\" t=\"inlineStr\">"
                             "<x:is><x:t xml:space=\"preserve\"> t </x:t></x:is></x:c></x:row>"
                             "<x:row r=\"2\"><x:c r=\"B2\"><x:v>2.5</x:v></x:c></x:row>"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("<x:legacyDrawing r:id=\"rId1\"/>")) << out.toStdString();
    compat::sheet::CellCollector cells;
    compat::SheetRange range;
    ASSERT_TRUE(compat::sheet::readSheetXml(out, {}, &cells, &why)) << why.toStdString();
    ASSERT_TRUE(cells.toRange(&range, &why));
    EXPECT_EQ(range.rows, (QList<QStringList>{texts({"1", " t "}), texts({"", "2.5"})}));
}

// A shared formula whose first cell is overwritten: the cells that shared it
// keep their values, without a formula that no longer exists.
TEST(Spreadsheet, OverwrittenSharedFormula)
{
    const QByteArray xml = "<worksheet><sheetData><row r='1'>"
                           "<c r='A1'><f t='shared' ref='A1:C1' si='0'>ROW()*2</f><v>2</v></c>"
                           "<c r='B1'><f t='shared' si='0'/><v>2</v></c><c r='C1'><f t='shared' si='0'/><v>2</v></c>"
                           "<c r='D1'><f t='shared' si='1'/><v>9</v></c></row></sheetData></worksheet>";
    QByteArray out;
    bool formulaDropped = false;
    QString why;
    ASSERT_TRUE(compat::sheet::updateSheetXml(xml, {0, 0, 0, 0}, {{QStringLiteral("x")}}, &out, &formulaDropped, &why));
    EXPECT_TRUE(formulaDropped);
    EXPECT_TRUE(out.contains("<c r=\"B1\"><v>2</v></c><c r=\"C1\"><v>2</v></c>"
                             "<c r=\"D1\"><f t=\"shared\" si=\"1\"/><v>9</v></c>"))
        << out.toStdString();
}

TEST(Spreadsheet, WrittenByUsReadByOpenpyxl)
{
    const QString dir = tempDir();
    const QString path = dir + QStringLiteral("/ours.xlsx");
    const QList<QVariantList> rows{
        {QStringLiteral("序号"), QStringLiteral("name"), QStringLiteral("height"), QStringLiteral("flag")},
        {1, QStringLiteral("  tower "), 35.5, true},
        {2, QStringLiteral("a_b<&>\"'"), -1e-05, false},
        {3, QVariant(), 1001, QStringLiteral("line\nbreak")},
        // Beyond the range: left out.
        {4, QStringLiteral("out"), 0, false},
    };
    QString why;
    ASSERT_TRUE(compat::writeRange(path, QStringLiteral("A1:D4"), rows, &why)) << why.toStdString();

    const QJsonDocument dump = fixtureJson({QStringLiteral("openpyxl-dump"), path});
    EXPECT_EQ(dump.object()[QStringLiteral("names")].toArray(), QJsonArray{QStringLiteral("Sheet1")});
    EXPECT_EQ(openpyxlCells(dump, 0),
              QStringList({QStringLiteral("A1 s 序号"), "B1 s name", "C1 s height", "D1 s flag", "A2 n 1", "B2 s   tower ",
                           "C2 n 35.5", "D2 b true", "A3 n 2", "B3 s a_b<&>\"'", "C3 n -1e-05",
                           "D3 b false", "A4 n 3", "C4 n 1001", "D4 s line\nbreak"}));

    compat::SheetRange range;
    ASSERT_TRUE(compat::readSheet(path, 0, &range, &why)) << why.toStdString();
    EXPECT_EQ(range.firstRow, 0);
    EXPECT_EQ(range.firstColumn, 0);
    EXPECT_EQ(range.rows, (QList<QStringList>{texts({"序号", "name", "height", "flag"}), texts({"1", "  tower ", "35.5", "TRUE"}),
                                              texts({"2", "a_b<&>\"'", "-1e-05", "FALSE"}),
                                              texts({"3", "", "1001", "line\nbreak"})}));
}

// Texts that look like the file format's "_xHHHH_" escapes or hold what it
// escapes (characters XML cannot carry, and the carriage return, which XML
// turns into a line feed): written, then read back byte for byte by our
// reader and by openpyxl.
TEST(Spreadsheet, WrittenTextsReadBackExactly)
{
    const QStringList cases{
        QStringLiteral("_x0041\x01"),      // a literal escape just before an escaped character
        QStringLiteral("\x01_x0041_"),     // ... and just after one
        QStringLiteral("_x0041_\x02_x004A_"),
        QStringLiteral("_x0041_x0042_"),
        QStringLiteral("_x005F_"),
        QStringLiteral("_x005F_x0041_"),
        QStringLiteral("_x00_x0041_"),
        QStringLiteral("_x_ _x1_ _x12345_ x0041_ _X0041_"),
        QStringLiteral("_"),
        QStringLiteral("a\rb"),
        QStringLiteral("a\r\nb"),
        QStringLiteral("\r\n\r"),
        QStringLiteral("a\nb"),
        QStringLiteral("\x01\x1f\x0b\x0c\x7f end"),
        QStringLiteral("\x01_x0001_"),
        QStringLiteral("\ttab\t"),
        QStringLiteral("  spaces  "),
        QStringLiteral(" "),
        QString::fromUtf8("\xF0\x9F\x97\xBA map \xF0\xA0\x80\x80 点"), // outside the BMP, and CJK
        QString::fromUtf16(u"\uFFFE\uFFFF"),
    };
    const QString path = tempDir() + QStringLiteral("/texts.xlsx");
    QList<QVariantList> rows;
    for (const QString& text : cases)
        rows << QVariantList{text};
    QString why;
    ASSERT_TRUE(compat::writeRange(path, QStringLiteral("A1:A%1").arg(cases.size()), rows, &why)) << why.toStdString();

    // Written again beside them: the stored texts read and written anew.
    ASSERT_TRUE(compat::writeRange(path, QStringLiteral("B1"), {{QStringLiteral("beside")}}, &why)) << why.toStdString();

    compat::SheetRange range;
    ASSERT_TRUE(compat::readSheet(path, 0, &range, &why)) << why.toStdString();
    ASSERT_EQ(range.rows.size(), cases.size());
    EXPECT_EQ(range.rows[0].value(1), QLatin1String("beside"));
    // openpyxl leaves the "_xHHHH_" escapes to its caller: texts that need
    // none come back from it as they are, the others once decoded.
    const QJsonArray theirs = fixtureJson({QStringLiteral("openpyxl-texts"), path}).array();
    ASSERT_EQ(theirs.size(), cases.size());
    static const QRegularExpression needsEscape(QStringLiteral("[\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F\\x{FFFE}\\x{FFFF}]|_x[0-9A-Fa-f]{4}"));
    for (int i = 0; i < cases.size(); ++i) {
        const QString shown = QString::fromLatin1(cases[i].toUtf8().toPercentEncoding(" "));
        EXPECT_EQ(range.rows[i].value(0), cases[i]) << "ours: " << shown.toStdString();
        EXPECT_EQ(theirs[i].toArray()[1].toString(), cases[i]) << "openpyxl, decoded: " << shown.toStdString();
        if (!cases[i].contains(needsEscape))
            EXPECT_EQ(theirs[i].toArray()[0].toString(), cases[i]) << "openpyxl: " << shown.toStdString();
    }
}

// A workbook of openpyxl (two sheets, shared and inline strings, a used range
// from C3): read where it starts; writing into sheet 1 keeps the rest.
TEST(Spreadsheet, WrittenByOpenpyxlKeptWhenWritten)
{
    const QString dir = tempDir();
    const QString path = dir + QStringLiteral("/theirs.xlsx");
    fixture({QStringLiteral("openpyxl-make"), path});

    compat::SheetRange range;
    QString why;
    ASSERT_TRUE(compat::readSheet(path, 0, &range, &why)) << why.toStdString();
    EXPECT_EQ(range.firstRow, 2);
    EXPECT_EQ(range.firstColumn, 2);
    const QList<QStringList> sheet1{texts({"名称", "value", "flag"}), texts({"alpha", "1001", "TRUE"}),
                                    texts({"beta", "2.5", "FALSE"}), texts({"  spaced ", "-3", "alpha"})};
    EXPECT_EQ(range.rows, sheet1);
    ASSERT_TRUE(compat::readSheet(path, 1, &range, &why)) << why.toStdString();
    EXPECT_EQ(range.firstRow, 0);
    EXPECT_EQ(range.rows, (QList<QStringList>{texts({"keep", ""}), texts({"", "42"}), texts({"TRUE", "alpha"})}));
    EXPECT_FALSE(compat::readSheet(path, 2, &range, &why));
    EXPECT_TRUE(why.contains(QLatin1String("no worksheet 3"))) << why.toStdString();

    const QJsonDocument before = fixtureJson({QStringLiteral("openpyxl-dump"), path});
    // D4 (bold, 1001) and E4 overwritten, D5 cleared, F5 new; the rest stays.
    ASSERT_TRUE(compat::writeRange(path, QStringLiteral("D4:F5"),
                                   {{QStringLiteral("new"), 7}, {QVariant(), QVariant(), QStringLiteral("far")}}, &why))
        << why.toStdString();

    const QJsonDocument after = fixtureJson({QStringLiteral("openpyxl-dump"), path});
    EXPECT_EQ(after.object()[QStringLiteral("names")], before.object()[QStringLiteral("names")]);
    EXPECT_EQ(openpyxlCells(after, 1), openpyxlCells(before, 1));
    EXPECT_EQ(openpyxlCells(after, 0),
              QStringList({QStringLiteral("C3 s 名称 bold"), "D3 s value", "E3 s flag", "C4 s alpha", "D4 s new bold", "E4 n 7",
                           "C5 s beta", "F5 s far", "C6 s   spaced ", "D6 n -3", "E6 s alpha"}));
    const QJsonObject partsBefore = before.object()[QStringLiteral("parts")].toObject();
    const QJsonObject partsAfter = after.object()[QStringLiteral("parts")].toObject();
    EXPECT_EQ(partsAfter.keys(), partsBefore.keys());
    for (const QString& name : partsBefore.keys()) {
        if (name != QLatin1String("xl/worksheets/sheet1.xml"))
            EXPECT_EQ(partsAfter[name], partsBefore[name]) << name.toStdString();
    }
    EXPECT_NE(partsAfter[QStringLiteral("xl/worksheets/sheet1.xml")], partsBefore[QStringLiteral("xl/worksheets/sheet1.xml")]);
    ASSERT_TRUE(compat::readSheet(path, 0, &range, &why)) << why.toStdString();
    EXPECT_EQ(range.rows, (QList<QStringList>{texts({"名称", "value", "flag", ""}), texts({"alpha", "new", "7", ""}),
                                              texts({"beta", "", "", "far"}), texts({"  spaced ", "-3", "alpha", ""})}));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("theirs.xlsx")});
}

// Overwriting a formula drops the calculation chain that names its cell (the
// spreadsheet rebuilds it); other writes keep it.
TEST(Spreadsheet, OverwrittenFormulaDropsCalculationChain)
{
    const QString dir = tempDir();
    const QString plain = dir + QStringLiteral("/plain.xlsx"), path = dir + QStringLiteral("/chain.xlsx");
    fixture({QStringLiteral("openpyxl-make"), plain});
    fixture({QStringLiteral("calc-chain"), plain, path});
    QString why;
    ASSERT_TRUE(compat::writeRange(path, QStringLiteral("A1"), {{QStringLiteral("note")}}, &why)) << why.toStdString();
    QJsonObject dump = fixtureJson({QStringLiteral("openpyxl-dump"), path}).object();
    EXPECT_TRUE(dump[QStringLiteral("parts")].toObject().contains(QStringLiteral("xl/calcChain.xml")));
    EXPECT_TRUE(dump[QStringLiteral("chainNamed")].toBool());

    ASSERT_TRUE(compat::writeRange(path, QStringLiteral("G10"), {{5}}, &why)) << why.toStdString();
    dump = fixtureJson({QStringLiteral("openpyxl-dump"), path}).object();
    EXPECT_FALSE(dump[QStringLiteral("parts")].toObject().contains(QStringLiteral("xl/calcChain.xml")));
    EXPECT_FALSE(dump[QStringLiteral("chainNamed")].toBool());
    compat::SheetRange range;
    ASSERT_TRUE(compat::readSheet(path, 0, &range, &why)) << why.toStdString();
    EXPECT_EQ(range.rows.last().last(), QLatin1String("5"));
    EXPECT_EQ(range.rows.first().first(), QLatin1String("note"));
}

// A compound file whose directory gives an entry a name longer than its
// 64-byte field is refused before FreeXL reads past its buffer for it; the
// file stays as it was.
TEST(Spreadsheet, XlsWithOverlongDirectoryNameIsRefused)
{
    const QString path = tempDir() + QStringLiteral("/names.xls");
    fixture({QStringLiteral("xlwt-make"), path});
    QByteArray bytes = bytesOf(path);
    ASSERT_GE(bytes.size(), 1024);
    const auto u32 = [&](int at) { return uint32_t(uchar(bytes[at])) | uint32_t(uchar(bytes[at + 1])) << 8 |
                                          uint32_t(uchar(bytes[at + 2])) << 16 | uint32_t(uchar(bytes[at + 3])) << 24; };
    const int lastEntry = int((u32(48) + 1) * 512) + 3 * 128; // the directory's first sector, its fourth entry
    ASSERT_LE(lastEntry + 128, bytes.size());
    bytes[lastEntry + 64] = char(0xFF);
    bytes[lastEntry + 65] = char(0xFF);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();
    compat::SheetRange range;
    QString why;
    EXPECT_FALSE(compat::readSheet(path, 0, &range, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("directory entry 3 gives a name of 65535 bytes"))) << why.toStdString();
    EXPECT_TRUE(range.rows.isEmpty());
    EXPECT_EQ(bytesOf(path), bytes);
}

// A workbook whose first worksheet does not read (its cells name shared
// strings the workbook lacks) is not written into: the write is refused with
// the reader's reason and the file stays as it was.
TEST(Spreadsheet, UnreadableWorksheetIsNotWrittenInto)
{
    const QString dir = tempDir();
    const QString plain = dir + QStringLiteral("/plain.xlsx"), path = dir + QStringLiteral("/nostrings.xlsx");
    fixture({QStringLiteral("openpyxl-make"), plain});
    fixture({QStringLiteral("no-strings"), plain, path});
    const QByteArray before = bytesOf(path);
    compat::SheetRange range;
    QString why;
    ASSERT_FALSE(compat::readSheet(path, 0, &range, &why));
    const QString readReason = why;
    EXPECT_FALSE(compat::writeRange(path, QStringLiteral("B2:C3"), {{QStringLiteral("点"), 1.5}, {true, QVariant()}}, &why));
    EXPECT_EQ(why, readReason);
    EXPECT_EQ(bytesOf(path), before);
}

// A directory that starts outside the file (FreeXL's sector arithmetic would
// wrap round to the header and read that as the directory) is refused.
TEST(Spreadsheet, XlsWithDirectoryOutsideTheFileIsRefused)
{
    const QString path = tempDir() + QStringLiteral("/outside.xls");
    fixture({QStringLiteral("xlwt-make"), path});
    QByteArray bytes = bytesOf(path);
    for (int i = 48; i < 52; ++i)
        bytes[i] = char(0xFF);
    expectRefused(path, bytes, QStringLiteral("the directory starts outside the file"));
}

// The offset of the first FORMAT record of a workbook stream that lies
// unbroken in the file from `at` on; -1 when there is none.
int formatRecordAt(const QByteArray& bytes, int at)
{
    while (at + 4 <= bytes.size()) {
        const int type = uchar(bytes[at]) | uchar(bytes[at + 1]) << 8, length = uchar(bytes[at + 2]) | uchar(bytes[at + 3]) << 8;
        if (type == 0x041E)
            return at;
        at += 4 + length;
    }
    return -1;
}

// Makes the FORMAT record at `format` announce 0x7200 characters, more than
// it holds.
void overstateFormatText(QByteArray& bytes, int format)
{
    bytes[format + 6] = 0x00;
    bytes[format + 7] = 0x72;
}

// A FORMAT record announcing more text than it holds is refused before
// FreeXL copies that much from its record buffer; the file stays as it was.
TEST(Spreadsheet, XlsWithOverlongFormatTextIsRefused)
{
    const QString path = tempDir() + QStringLiteral("/format.xls");
    fixture({QStringLiteral("xlwt-make"), path});
    QByteArray bytes = bytesOf(path);
    // xlwt puts the workbook stream first, from the first sector on.
    const int format = formatRecordAt(bytes, 512);
    ASSERT_GT(format, 0);
    overstateFormatText(bytes, format);
    // Also with a header that claims a larger mini-stream size than the
    // workbook stream's (FreeXL reads the stream all the same).
    for (const uint8_t cutoff : {0x00, 0x07}) {
        bytes[56] = char(cutoff);
        expectRefused(path, bytes, QStringLiteral("FORMAT record at"), std::to_string(cutoff));
    }
}

// The workbook stream is checked whatever its directory entry's type, and by
// its name as FreeXL reads it (the characters the name's length gives, up to
// a zero): FreeXL opens it in each case.
TEST(Spreadsheet, XlsWorkbookEntryCheckedAsFreeXLFindsIt)
{
    const QString path = tempDir() + QStringLiteral("/entry.xls");
    fixture({QStringLiteral("xlwt-make"), path});
    QByteArray sound = bytesOf(path);
    const int format = formatRecordAt(sound, 512);
    ASSERT_GT(format, 0);
    overstateFormatText(sound, format);
    // The workbook is the directory's second entry (the directory's first
    // sector is named at 48): its name's length at 64, its type at 66.
    const int entry = int((uchar(sound[48]) + 1) * 512) + 128;
    struct Case
    {
        int at;
        char value;
    };
    for (const Case& c : {Case{entry + 66, 7}, Case{entry + 66, 0}, Case{entry + 64, 16}, Case{entry + 64, 40}}) {
        QByteArray bytes = sound;
        bytes[c.at] = c.value;
        expectRefused(path, bytes, QStringLiteral("FORMAT record at"),
                      std::to_string(c.at) + " " + std::to_string(int(c.value)));
    }
}

// A workbook stream below 4096 bytes lives in the mini stream; its text
// records are checked there too. The sound file reads; with a FORMAT record
// announcing more text than it holds it is refused and stays as it was.
TEST(Spreadsheet, XlsInTheMiniStreamIsChecked)
{
    const QString path = tempDir() + QStringLiteral("/mini.xls");
    fixture({QStringLiteral("xlwt-mini"), path});
    compat::SheetRange range;
    QString why;
    ASSERT_TRUE(compat::readSheet(path, 0, &range, &why)) << why.toStdString();
    EXPECT_EQ(range.rows, (QList<QStringList>{texts({"1001.5"}), texts({"点"})}));
    QByteArray bytes = bytesOf(path);
    // The mini stream fills the file from sector 3 (behind the header's 512
    // bytes) on; the workbook is its first stream.
    const int format = formatRecordAt(bytes, 512 + 3 * 512);
    ASSERT_GT(format, 0);
    overstateFormatText(bytes, format);
    expectRefused(path, bytes, QStringLiteral("FORMAT record at"));
}

// Shared strings as Excel stores them: in the SST record and CONTINUE
// records of at most 8224 bytes (long strings of both widths split, the
// option byte repeated, the width changing), and in records of a few bytes
// where every kind of split occurs (characters, rich text runs, a phonetic
// block); compressed and UTF-16 strings, rich text, phonetic blocks. Read
// as xlrd reads them.
TEST(Spreadsheet, XlsSharedStringsAcrossContinueRecords)
{
    for (const QString& kind : {QStringLiteral("excel"), QStringLiteral("small")}) {
        const QString path = tempDir() + QStringLiteral("/shared.xls");
        const QJsonArray xlrd = fixtureJson({QStringLiteral("biff8-make"), kind, path}).array();
        ASSERT_GE(xlrd.size(), 7) << kind.toStdString();
        QList<QStringList> expected;
        for (const auto& text : xlrd)
            expected << QStringList{text.toString()};
        EXPECT_TRUE(expected.contains(QStringList{QStringLiteral("東京")})) << kind.toStdString();
        compat::SheetRange range;
        QString why;
        ASSERT_TRUE(compat::readSheet(path, 0, &range, &why)) << kind.toStdString() << ": " << why.toStdString();
        ASSERT_EQ(range.rows.size(), expected.size()) << kind.toStdString();
        // Compared cell by cell: the long strings would fill the screen.
        for (int r = 0; r < expected.size(); ++r)
            EXPECT_TRUE(range.rows[r] == expected[r]) << kind.toStdString() << " row " << r << ": "
                                                      << range.rows[r].join('|').left(60).toStdString();
    }
}

// Workbooks whose shared strings or records run past what holds them, and
// one whose worksheet has a second DIMENSION record (three of them crash
// FreeXL, the others make it read what is not there): refused with the
// damage named, nothing read, the file as it was.
TEST(Spreadsheet, XlsWithDamagedRecordsIsRefused)
{
    struct Case
    {
        const char* kind;
        const char* reason;
    };
    // The record's offset, then the fault.
    for (const Case& c : {Case{"string-past-end", "SST record at *: string 1 of its 5 runs past the record"},
                          Case{"phonetic-past-end", "SST record at *: string 2 of its 5 runs past the record"},
                          Case{"unique-beyond", "SST record at *: string 6 of its 40 runs past the record"},
                          Case{"sst-past-stream", "record 0x00fc at * runs past the end of the workbook stream"},
                          Case{"sheet-past-stream", "record 0x0085 at * runs past the end of the workbook stream"},
                          Case{"second-dimension", "a second DIMENSION record at * after one BOF record"},
                          Case{"empty-continue", "SST record at *: string 5 of its 5 runs past the record"}}) {
        const QString path = tempDir() + QStringLiteral("/damaged.xls");
        fixture({QStringLiteral("biff8-damaged"), QLatin1String(c.kind), path});
        const QByteArray bytes = bytesOf(path);
        compat::SheetRange range;
        QString why;
        EXPECT_FALSE(compat::readSheet(path, 0, &range, &why)) << c.kind;
        const QStringList parts = QString::fromLatin1(c.reason).split('*');
        const QRegularExpression reason(QRegularExpression::escape(parts[0]) + QStringLiteral("[0-9]+") +
                                        QRegularExpression::escape(parts[1]));
        EXPECT_TRUE(why.startsWith(path + QStringLiteral(": not a readable .xls workbook (damaged file: ")) &&
                    why.contains(reason))
            << c.kind << ": " << why.toStdString();
        EXPECT_TRUE(range.rows.isEmpty()) << c.kind;
        EXPECT_EQ(bytesOf(path), bytes) << c.kind;
    }
}

// A worksheet whose DIMENSION record gives 4294967295 rows and no columns is
// refused at once (a fuzz finding: the import walked all those rows, seconds
// to minutes); an empty worksheet (neither rows nor columns) reads empty.
TEST(Spreadsheet, XlsWithRowsButNoColumnsIsRefused)
{
    const QString path = tempDir() + QStringLiteral("/dimension.xls");
    fixture({QStringLiteral("biff8-dimension"), path});
    compat::SheetRange range;
    QString why;
    EXPECT_FALSE(compat::readSheet(path, 0, &range, &why));
    EXPECT_EQ(why, path + QStringLiteral(": worksheet 1: damaged file (its dimensions give 4294967295 rows and no columns)"));
    EXPECT_TRUE(range.rows.isEmpty());

    const QString empty = tempDir() + QStringLiteral("/empty.xls");
    fixture({QStringLiteral("xlwt-make"), empty, QStringLiteral("empty-first")});
    EXPECT_TRUE(compat::readSheet(empty, 0, &range, &why)) << why.toStdString();
    EXPECT_TRUE(range.rows.isEmpty());
}

TEST(Spreadsheet, XlsFromXlwt)
{
    const QString path = tempDir() + QStringLiteral("/points.xls");
    fixture({QStringLiteral("xlwt-make"), path});
    compat::SheetRange range;
    QString why;
    ASSERT_TRUE(compat::readSheet(path, 0, &range, &why)) << why.toStdString();
    EXPECT_EQ(range.firstRow, 1);
    EXPECT_EQ(range.firstColumn, 1);
    EXPECT_EQ(range.rows, (QList<QStringList>{texts({"1001", "1001.5", "text"}), texts({"-7", "0.25", "点"}),
                                              texts({"123456789012", "1e+15", ""})}));
    ASSERT_TRUE(compat::readSheet(path, 1, &range, &why)) << why.toStdString();
    EXPECT_EQ(range.rows, QList<QStringList>{texts({"3"})});
    EXPECT_FALSE(compat::readSheet(path, 2, &range, &why));
    // Only .xlsx is written; the .xls stays as it is.
    const QByteArray bytes = bytesOf(path);
    EXPECT_FALSE(compat::writeRange(path, QStringLiteral("A1"), {{1}}, &why));
    EXPECT_EQ(bytesOf(path), bytes);
}

// Damaged workbooks: a message naming the file, and the file as it was.
TEST(Spreadsheet, DamagedWorkbookRefusedAndKept)
{
    const QString dir = tempDir();
    const QString good = dir + QStringLiteral("/good.xlsx");
    fixture({QStringLiteral("openpyxl-make"), good});
    const QByteArray goodBytes = bytesOf(good);

    const QString truncated = dir + QStringLiteral("/truncated.xlsx");
    {
        QFile f(truncated);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(goodBytes.left(goodBytes.size() * 2 / 3));
    }
    const QString badXml = dir + QStringLiteral("/badxml.xlsx");
    fixture({QStringLiteral("bad-xml"), good, badXml});
    const QString badCrc = dir + QStringLiteral("/badcrc.xlsx");
    fixture({QStringLiteral("bad-crc"), good, badCrc});
    const QString notZip = dir + QStringLiteral("/text.xlsx");
    {
        QFile f(notZip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("id,name\n1,tower\n");
    }
    struct Case
    {
        QString path;
        const char* reason;
    };
    for (const Case& c : {Case{truncated, "zip"}, Case{badXml, "sheet1.xml"}, Case{badCrc, "damaged"},
                          Case{notZip, "not a"}}) {
        const QByteArray bytes = bytesOf(c.path);
        compat::SheetRange range;
        QString why;
        EXPECT_FALSE(compat::readSheet(c.path, 0, &range, &why)) << c.path.toStdString();
        EXPECT_TRUE(why.contains(c.path) && why.contains(QLatin1String(c.reason))) << why.toStdString();
        why.clear();
        EXPECT_FALSE(compat::writeRange(c.path, QStringLiteral("A1:B1"), {{1, 2}}, &why)) << c.path.toStdString();
        EXPECT_TRUE(why.contains(c.path) && why.contains(QLatin1String(c.reason))) << why.toStdString();
        EXPECT_EQ(bytesOf(c.path), bytes) << c.path.toStdString();
    }
    // No temporary file left behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 5);

    // A range that is not one: nothing written, not even a new file.
    for (const char* range : {"", "A0", "1A:B2", "A1:B2:C3", "A1:XFE1"}) {
        QString why;
        EXPECT_FALSE(compat::writeRange(dir + QStringLiteral("/new.xlsx"), QLatin1String(range), {{1}}, &why)) << range;
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/new.xlsx")));
}

} // namespace
