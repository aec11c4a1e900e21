// A query's rows turned into records on a second thread while the first
// steps the query: SQLite's join and the building of the records then run
// on two cores instead of one after the other. The query stays on the
// thread that opened its connection (Qt's connections belong to one
// thread); the values are handed over in batches of rows, in order.
#pragma once

#include <QSqlQuery>
#include <QVariant>

#include <functional>
#include <vector>

namespace ductnet {

// One row as read from the query: value(i) of column i, as QSqlQuery gives.
struct RowValues
{
    const QVariant* values;
    const QVariant& value(int i) const { return values[i]; }
};

// Steps `query` (exec'd, positioned before its first row) to its end on
// this thread and calls `build` with each of its rows of `columns` values,
// in order, on another; returns once every row is built. An exception
// `build` throws stops the reading and is thrown here.
void streamRows(QSqlQuery& query, size_t columns, const std::function<void(const RowValues&)>& build);

} // namespace ductnet
