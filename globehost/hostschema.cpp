/*
 * Runs a folder's SQL scripts on a database one statement at a time and sums the run up in one
 * console line. Each file is read whole, cut into statements by the splitter and executed in
 * order. A failure is counted and the run goes on; nothing is rolled back here.
 */
#include "hostschema.h"

#include <engine/Console.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

QString hostSchemaFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/schema"));
}

// Scans once, with `current` holding the unfinished statement. For "a; -- x", a line break and
// "b", the ';' files "a", the comment shrinks to a line break that trimming removes, and the last
// flush files "b".
QStringList splitSqlStatements(const QString& script)
{
    QStringList out;
    QString current;
    const int n = script.size();
    auto flush = [&] {
        const QString s = current.trimmed();
        if (!s.isEmpty())
            out << s;
        current.clear();
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = script[i];
        // A null character stands in past the end, so the two-character tests below need no bounds
        // check.
        const QChar next = i + 1 < n ? script[i + 1] : QChar();
        if (c == '\'' || c == '"' || c == '`') {
            // Quoted text goes through whole; a doubled quote stays inside, and
            // so does a backslash escape (not in `identifiers`).
            current += c;
            int j = i + 1;
            for (; j < n; ++j) {
                current += script[j];
                // The escaped character is copied unseen, so \' does not end the text.
                if (script[j] == '\\' && c != '`' && j + 1 < n) {
                    current += script[++j];
                    continue;
                }
                if (script[j] == c) {
                    // 'it''s' stays one piece: the second quote of the pair is consumed here and
                    // cannot close the text.
                    if (j + 1 < n && script[j + 1] == c) {
                        current += script[++j];
                        continue;
                    }
                    break;
                }
            }
            // Leaves i on the closing quote, which the loop then steps over. With no closing quote
            // j is n, and the scan ends with the text kept.
            i = j;
        } else if ((c == '-' && next == '-' && (i + 2 >= n || script[i + 2].isSpace())) || c == '#') {
            while (i < n && script[i] != '\n')
                ++i;
            // The line break is put back to keep the words on either side apart.
            current += '\n';
        } else if (c == '/' && next == '*') {
            const int end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            current += ' ';
        } else if (c == ';') {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return out;
}

SchemaOutcome applySchemaFolder(const QSqlDatabase& db, const QString& folder)
{
    SchemaOutcome outcome;
    const QDir dir(folder);
    if (!dir.exists())
        return outcome;
    // Name order compares text, so "10.sql" runs before "2.sql"; a script that needs another's
    // table must sort after it.
    const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    outcome.files = files.size();
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            // A file that does not open counts as one failure, whatever it holds.
            ++outcome.failed;
            if (outcome.failure.isEmpty())
                outcome.failure = name + QStringLiteral(": ") + file.errorString();
            continue;
        }
        for (const QString& statement : splitSqlStatements(QString::fromUtf8(file.readAll()))) {
            QSqlQuery query(db);
            if (query.exec(statement)) {
                ++outcome.statements;
            } else {
                ++outcome.failed;
                if (outcome.failure.isEmpty())
                    outcome.failure = name + QStringLiteral(": ") + query.lastError().text();
            }
        }
    }
    return outcome;
}

void applyHostSchema(const QSqlDatabase& db, const QString& folder)
{
    if (!db.isOpen())
        return;
    e3d::Console* console = e3d::Console::Instance();
    const SchemaOutcome r = applySchemaFolder(db, folder);
    // Tested first, because an empty run has no failures either and would otherwise be reported as
    // ready.
    if (r.files == 0)
        console->Warning("没有数据库表脚本：" + folder.toStdString());
    else if (r.failed > 0)
        console->Warning(QStringLiteral("数据库表脚本有 %1 条语句失败：%2").arg(r.failed).arg(r.failure).toStdString());
    else
        console->Prompt(QStringLiteral("数据库表已就绪：%1 个脚本，%2 条语句").arg(r.files).arg(r.statements).toStdString());
}
