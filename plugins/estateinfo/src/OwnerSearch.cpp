/*
 * Searches one column of a database table for a piece of text and puts the matches into a Qt model
 * for display. Both public queries end in run, which executes the prepared statement and hands it
 * to the model. The model must not be null, while why may be.
 */
#include "OwnerSearch.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

namespace estate {

const char* const kOwnerColumn = "房屋所有权人";
const char* const kIdColumn = "证件号码";
const char* const kLocationColumn = "房屋坐落";

namespace {

QString table(const QSqlDatabase& db)
{
    return db.driver()->escapeIdentifier("bdc_fwsx", QSqlDriver::TableName);
}

bool run(QSqlQuery& query, QSqlQueryModel* model, QString* why)
{
    if (!query.exec()) {
        if (why)
            *why = query.lastError().text();
        // An empty query clears the model, so rows of an earlier search do not remain after a
        // failure.
        model->setQuery(QSqlQuery());
        return false;
    }
    model->setQuery(std::move(query));
    // Some drivers deliver rows in batches; fetching them all makes the model's row count
    // complete.
    while (model->canFetchMore())
        model->fetchMore();
    return true;
}

} // namespace

QString searchStatement(const QSqlDatabase& db, const QString& column)
{
    // A column name cannot be bound as a value, so it is quoted as an identifier, while the text
    // is bound to the placeholder. Empty text matches every row whose column is not NULL.
    return "SELECT * FROM " + table(db) + " WHERE " + db.driver()->escapeIdentifier(column, QSqlDriver::FieldName) +
           " LIKE CONCAT('%',?,'%')";
}

bool searchRows(const QSqlDatabase& db, const QString& column, const QString& text, QSqlQueryModel* model,
                QString* why)
{
    QSqlQuery query(db);
    if (!query.prepare(searchStatement(db, column))) {
        if (why)
            *why = query.lastError().text();
        model->setQuery(QSqlQuery());
        return false;
    }
    query.addBindValue(text);
    return run(query, model, why);
}

bool showColumnsOnly(const QSqlDatabase& db, QSqlQueryModel* model, QString* why)
{
    QSqlQuery query(db);
    // The false condition returns no rows but still gives the model its column headers.
    if (!query.prepare("SELECT * FROM " + table(db) + " WHERE 1 = 0")) {
        if (why)
            *why = query.lastError().text();
        return false;
    }
    return run(query, model, why);
}

} // namespace estate
