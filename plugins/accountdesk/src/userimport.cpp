#include "userimport.h"

#include "accountstore.h"

#include <compat/spreadsheet.h>
#include <compat/textcodec.h>

#include <QFile>
#include <QHash>
#include <QThread>

QStringList splitUserLine(const QString& line)
{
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

ImportCounts importUsers(AccountStore& store, const QList<ImportRow>& rows, const QString& company,
                         const QString& creator, const std::function<bool(const ImportRow&)>& goOn,
                         const std::function<void(const ImportRow&, const QString&)>& refusedBy)
{
    const int batch = 8 * std::max(1, QThread::idealThreadCount());
    QHash<int, QString> stored; // by row index
    ImportCounts counts;
    for (int i = 0; i < rows.size(); ++i) {
        const ImportRow& row = rows[i];
        if (row.values.isEmpty()) {
            ++counts.refused;
            if (!goOn(row))
                break;
            continue;
        }
        if (!stored.contains(i)) {
            QList<int> ahead;
            QStringList passwords;
            for (int j = i; j < rows.size() && ahead.size() < batch && !rows[j].values.isEmpty(); ++j) {
                ahead << j;
                passwords << rows[j].values[2];
            }
            const QStringList made = AccountStore::hashAll(passwords);
            for (int k = 0; k < ahead.size(); ++k)
                stored.insert(ahead[k], made[k]);
        }
        if (store.insertHashedUser(row.values[0], row.values[1], stored.take(i), company, creator)) {
            ++counts.inserted;
        } else {
            ++counts.refused;
            refusedBy(row, store.lastError());
        }
    }
    return counts;
}
