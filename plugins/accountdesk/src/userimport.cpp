#include "userimport.h"

#include <compat/spreadsheet.h>
#include <compat/textcodec.h>

#include <QFile>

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
