// The owner search as the dialog runs it (estate::searchRows: a prepared
// statement with the text bound, every row fetched into a query model) on
// a MariaDB database, once per run; prints the rows found.
//
//   estateinfo_search_bench HOST PORT USER DATABASE TEXT   (password: MYSQL_PWD)
#include "OwnerSearch.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQueryModel>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s HOST PORT USER DATABASE TEXT (password in MYSQL_PWD)\n", argv[0]);
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL");
    db.setHostName(argv[1]);
    db.setPort(QString(argv[2]).toInt());
    db.setUserName(argv[3]);
    db.setPassword(qEnvironmentVariable("MYSQL_PWD"));
    db.setDatabaseName(argv[4]);
    if (!db.open()) {
        std::fprintf(stderr, "%s\n", db.lastError().text().toUtf8().constData());
        return 1;
    }
    QSqlQueryModel model;
    QString why;
    if (!estate::searchRows(db, estate::kOwnerColumn, QString::fromUtf8(argv[5]), &model, &why)) {
        std::fprintf(stderr, "%s\n", why.toUtf8().constData());
        return 1;
    }
    std::printf("%d rows\n", model.rowCount());
    return 0;
}
