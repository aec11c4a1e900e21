// The Qt SQL path to the station database. Every thread that runs a
// statement gets a connection of its own (Qt SQL connections must not cross
// threads); all of them open the same file, and none may create it.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class QSqlDatabase;

// "result": "success" when the statement ran; "data": list of row maps keyed
// by column name. Empty when the statement failed.
using SqlResultMap = QVariantMap;

class sqlDriver : public QObject
{
    Q_OBJECT
public:
    explicit sqlDriver(QObject* parent = nullptr);
    ~sqlDriver() override;

    // The database file; "./VXQData.db" until set.
    void setDatabaseFile(const QString& path) { m_file = path; }
    QString databaseFile() const { return m_file; }

    // Opens the calling thread's connection. 1 open, -1 failed (missing file included).
    int connectDB(const QVariantMap& params = {});
    bool isOpen() const;

    bool execCommand(const QString& sql, const QVariantList& values = {});
    SqlResultMap execSql(const QString& sql, const QVariantList& values = {});

    // The calling thread's connection, opened on first use.
    QSqlDatabase database() const;

private:
    QString connectionName() const;

    QString m_file = QStringLiteral("./VXQData.db");
    QString m_baseName;
};
