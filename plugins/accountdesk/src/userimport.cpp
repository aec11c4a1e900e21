/*
 * Turns import files into numbered rows and stores them through AccountStore. Both readers append
 * a row even for bad input, with an empty value list as the mark that importUsers tests.
 * importUsers walks the rows between beginImport and endImport, cutting runs of good rows into
 * batches, hashing one batch in the background while the previous one is inserted. Its counts are
 * final after endImport, which can still turn the whole import into a failure.
 */
#include "userimport.h"

#include "accountstore.h"

#include <compat/password.h>
#include <compat/spreadsheet.h>
#include <compat/textcodec.h>

#include <QFile>
#include <QSettings>

#include <future>

QStringList splitUserLine(const QString& line)
{
    // The first separator that gives three parts decides, even if a part is empty. "a b,c d" gives
    // two parts at the comma, then "a", "b,c" and "d" at the blank. "a,,b" gives three at the
    // comma with one empty, so it is bad at once. Parts are not trimmed.
    for (const char* separator : {",", " ", "/"}) {
        const QStringList parts = line.split(separator);
        if (parts.size() != 3)
            continue;
        for (const QString& part : parts)
            if (part.isEmpty())
                return {};
        return parts;
    }
    return {};
}

bool readTextUsers(const QString& path, QList<ImportRow>* rows, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return false;
    }
    const QString text = QString::fromStdString(compat::LocalToUtf8(file.readAll().toStdString()));
    QStringList lines = text.split('\n');
    // A file ending in a newline leaves an empty last part after the split, and an empty file
    // gives a single empty part; both are dropped. Blank lines further up stay and become bad
    // rows, which keeps the numbers in step with the file.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        rows->append({i + 1, splitUserLine(line)});
    }
    return true;
}

bool readSheetUsers(const QString& path, QList<ImportRow>* rows, QString* why)
{
    compat::SheetRange range;
    if (!compat::readSheet(path, 0, &range, why))
        return false;
    for (int i = 0; i < range.rows.size(); ++i) {
        const QStringList& cells = range.rows[i];
        bool good = cells.size() == 3;
        for (const QString& cell : cells)
            good = good && !cell.isEmpty();
        rows->append({i, good ? cells : QStringList()});
    }
    return true;
}

int importIterations(const QString& ini)
{
    QSettings settings(ini, QSettings::IniFormat);
    bool number = false;
    const int iterations = settings.value("import/passwordIterations").toInt(&number);
    // A missing entry, text that is no number, zero and negative values all fall back to the
    // default; larger values are capped below.
    if (!number || iterations < 1)
        return kImportIterations;
    return std::min(iterations, compat::kPasswordIterations);
}

ImportCounts importUsers(AccountStore& store, const QList<ImportRow>& rows, const QString& company,
                         const QString& creator, int iterations, const std::function<bool(const ImportRow&)>& goOn,
                         const std::function<void(const ImportRow&, const QString&)>& refusedBy)
{
    ImportCounts counts;
    if (!store.beginImport()) {
        counts.failed = store.lastError();
        return counts;
    }
    // A batch: the good rows from `from` on, at most kImportBatchRows (6
    // bound values each, far below the server's limits), ending before the
    // next bad row.
    auto batchAt = [&rows](int from) {
        QList<int> batch;
        for (int j = from; j < rows.size() && batch.size() < kImportBatchRows && !rows[j].values.isEmpty(); ++j)
            batch << j;
        return batch;
    };
    auto hash = [&rows, iterations](const QList<int>& batch) {
        QStringList passwords;
        for (int j : batch)
            passwords << rows[j].values[2];
        return AccountStore::hashAll(passwords, iterations);
    };
    // The next batch's hashes, made while the server stores this one.
    std::future<QStringList> next;
    for (int i = 0; i < rows.size();) {
        if (rows[i].values.isEmpty()) {
            ++counts.refused;
            if (!goOn(rows[i++]))
                break;
            continue;
        }
        const QList<int> batch = batchAt(i);
        // The prepared hashes belong to exactly this batch, because they were started from the
        // same index. The first batch, and one that follows a bad row, has none waiting and is
        // hashed here.
        const QStringList made = next.valid() ? next.get() : hash(batch);
        i += batch.size();
        // With 1200 rows and a bad one at index 700, the batches are 0-499, 500-699 and 701-1199.
        // Nothing is started ahead at 700, so no hashing is pending when goOn may end the loop.
        if (i < rows.size() && !rows[i].values.isEmpty())
            next = std::async(std::launch::async, hash, batchAt(i));
        QList<AccountStore::NewUser> users;
        for (int k = 0; k < batch.size(); ++k)
            users.append({rows[batch[k]].values[0], rows[batch[k]].values[1], made[k]});
        const QStringList refused = store.insertHashedUsers(users, company, creator);
        // The reply is read by position: entry k belongs to user k of the batch, and an empty text
        // means the row was stored.
        for (int k = 0; k < batch.size(); ++k) {
            if (refused[k].isEmpty()) {
                ++counts.inserted;
            } else {
                ++counts.refused;
                refusedBy(rows[batch[k]], refused[k]);
            }
        }
    }
    if (!store.endImport()) {
        counts.failed = store.lastError();
        // Nothing was kept, so rows counted as inserted move over: 480 inserted and 3 refused
        // become 0 and 483.
        counts.refused += counts.inserted;
        counts.inserted = 0;
    }
    return counts;
}
