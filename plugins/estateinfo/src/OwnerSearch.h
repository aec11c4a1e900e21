// The owner search's query on the property table `bdc_fwsx`: the rows whose
// column contains a text, the text bound as a value (LIKE CONCAT('%',?,'%')),
// so that no character of it changes the statement; `%` and `_` keep their
// LIKE meaning. The column name is quoted by the driver.
#pragma once

#include <QSqlDatabase>
#include <QString>

class QSqlQueryModel;

namespace estate {

// The three searched columns.
extern const char* const kOwnerColumn;    // 房屋所有权人
extern const char* const kIdColumn;       // 证件号码
extern const char* const kLocationColumn; // 房屋坐落

// The statement for one column (the value as its one parameter).
QString searchStatement(const QSqlDatabase& db, const QString& column);

// Fills the model with the matching rows, in the database's order; a failed
// query leaves it without rows and says why.
bool searchRows(const QSqlDatabase& db, const QString& column, const QString& text, QSqlQueryModel* model,
                QString* why = nullptr);

// The model shows the table's columns and no rows.
bool showColumnsOnly(const QSqlDatabase& db, QSqlQueryModel* model, QString* why = nullptr);

} // namespace estate
