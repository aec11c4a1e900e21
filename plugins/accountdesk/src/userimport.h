// Users read from an import file: a text file of "name,username,password"
// lines (or split at blanks or slashes) or the first worksheet of a
// spreadsheet, three cells a row. A row that does not give
// exactly three values, or gives an empty one, is a bad row.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class AccountStore;

struct ImportRow
{
    int number = 0;     // text lines from 1, spreadsheet rows from 0
    QStringList values; // name, username, password; empty for a bad row
};

// The three values of a text line: split at "," first, then " ", then "/";
// the first split giving exactly three non-empty parts. Empty otherwise.
QStringList splitUserLine(const QString& line);

// The lines of a text file, decoded as UTF-8 when they are valid UTF-8 and
// as GBK otherwise; the newline that ends the file opens no line of its own.
bool readTextUsers(const QString& path, QList<ImportRow>* rows, QString* why);

// The used range of the first worksheet, a row each.
bool readSheetUsers(const QString& path, QList<ImportRow>* rows, QString* why);

struct ImportCounts
{
    int inserted = 0;
    int refused = 0; // bad rows and rows the database refused
    QString failed;  // the driver's text when the import could not be stored at all
};

// PBKDF2 iterations of imported passwords when the settings name none: a
// 10,000-user import stays well under a minute on two cores. The user's
// first password check stores the full-cost hash (AccountStore::checkPassword).
constexpr int kImportIterations = 10000;

// Rows a statement of an import.
constexpr int kImportBatchRows = 500;

// The iterations of imported passwords: [import] passwordIterations in the
// settings file `ini`, kImportIterations when it names none or no number,
// at most compat::kPasswordIterations (new hashes' own count).
int importIterations(const QString& ini);

// Inserts the good rows in file order into `company`, in one transaction,
// many rows a statement, the passwords hashed at `iterations`. A bad row
// asks `goOn` (false ends the import there; what came before is kept); a
// refused row goes to `refusedBy` with the driver's text. The hashes are
// made ahead on all processors, a batch of rows at a time, the next batch's
// while the server stores one; a batch ends before the next bad row, so a
// stop there hashes nothing more.
ImportCounts importUsers(AccountStore& store, const QList<ImportRow>& rows, const QString& company,
                         const QString& creator, int iterations, const std::function<bool(const ImportRow&)>& goOn,
                         const std::function<void(const ImportRow&, const QString&)>& refusedBy);
