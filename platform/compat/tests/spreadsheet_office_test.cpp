// A workbook written by the spreadsheet layer, opened by LibreOffice Calc
// (headless, its own profile, as its own process) and saved as CSV: the
// office sees the values we wrote, and we read what the office sees.
#include "compat/spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(SpreadsheetOffice, WrittenWorkbookConvertsToTheSameCsv)
{
    // Emptied first, so that neither a CSV nor an office profile left by an earlier run can stand
    // in for this run's result.
    const QString dir = qEnvironmentVariable("SUITE_TEST_TMP", QDir::tempPath()) + QStringLiteral("/office");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/obstacles.xlsx");
    QString why;
    // An existing cell outside the written range stays.
    ASSERT_TRUE(compat::writeRange(path, QStringLiteral("E1"), {{QStringLiteral("kept")}}, &why)) << why.toStdString();
    // This second call writes into the file the first one made. E1 lies just right of A1:D3, so
    // the sheet becomes five columns wide. The comma and the quotes in the names make the CSV need
    // quoting.
    ASSERT_TRUE(compat::writeRange(path, QStringLiteral("A1:D3"),
                                   {{QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("高度"), QStringLiteral("超高")},
                                    {1, QStringLiteral("tower, north"), 35.5, true},
                                    {1001, QStringLiteral("say \"hi\""), -2, false}},
                                   &why))
        << why.toStdString();

    QProcess office;
    office.setWorkingDirectory(dir);
    // The 120 seconds given to timeout end before the 150 seconds waited below, so a hung office
    // shows up as a nonzero exit code with its error output. The CSV takes the workbook's base
    // name, hence obstacles.csv in the same directory.
    office.start(QStringLiteral("timeout"),
                 {QStringLiteral("120"), QStringLiteral("soffice"), QStringLiteral("--headless"),
                  QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"),
                  QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                  QStringLiteral("--outdir"), dir, path});
    ASSERT_TRUE(office.waitForFinished(150000));
    ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();

    QProcess csv;
    csv.start(qEnvironmentVariable("SUITE_PYTHON", QStringLiteral("/usr/bin/python3")),
              {qEnvironmentVariable("SUITE_SOURCE_DIR") + QStringLiteral("/platform/compat/tests/sheets_fixture.py"),
               QStringLiteral("csv"), dir + QStringLiteral("/obstacles.csv")});
    ASSERT_TRUE(csv.waitForFinished(60000));
    ASSERT_EQ(csv.exitCode(), 0) << csv.readAllStandardError().toStdString();
    QList<QStringList> rows;
    // Output that is not a JSON array gives no rows here, and the comparison below then fails.
    for (const auto& row : QJsonDocument::fromJson(csv.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const auto& cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    // Texts as displayed, not raw values: true becomes TRUE and 35.5 stays 35.5. Rows 2 and 3 end
    // in an empty cell because only row 1 has a value in column E.
    const QList<QStringList> expected{
        {QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("高度"), QStringLiteral("超高"), QStringLiteral("kept")},
        {QStringLiteral("1"), QStringLiteral("tower, north"), QStringLiteral("35.5"), QStringLiteral("TRUE"), QString()},
        {QStringLiteral("1001"), QStringLiteral("say \"hi\""), QStringLiteral("-2"), QStringLiteral("FALSE"), QString()},
    };
    EXPECT_EQ(rows, expected);

    // Our own reader takes the workbook, not the CSV, and must give the same texts as the office,
    // including the empty cells that pad the shorter rows.
    compat::SheetRange range;
    ASSERT_TRUE(compat::readSheet(path, 0, &range, &why)) << why.toStdString();
    EXPECT_EQ(range.rows, expected);
}

} // namespace
