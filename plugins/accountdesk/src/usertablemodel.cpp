/*
 * Puts two column rules over QSqlTableModel: the view gets a formatted creation time, and an
 * edited password goes through AccountStore::hash before the model takes it.
 */
#include "usertablemodel.h"

#include "accountstore.h"

#include <QDateTime>

UserTableModel::UserTableModel(QObject* parent, const QSqlDatabase& db) : QSqlTableModel(parent, db) {}

QVariant UserTableModel::data(const QModelIndex& index, int role) const
{
    const QVariant value = QSqlTableModel::data(index, role);
    // Display role only, so an editor still receives the date value itself.
    if (role == Qt::DisplayRole && index.column() == kCreateTimeColumn && value.canConvert<QDateTime>())
        return value.toDateTime().toString("yyyy-MM-dd hh:mm:ss");
    return value;
}

bool UserTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role == Qt::EditRole && index.column() == kPasswordColumn) {
        const QString text = value.toString();
        if (text.isEmpty() || text == data(index, Qt::EditRole).toString())
            return false; // nothing typed, or the stored hash left as it was
        // An empty hash is refused here, so the cell keeps its old value.
        const QString stored = AccountStore::hash(text);
        return !stored.isEmpty() && QSqlTableModel::setData(index, stored, role);
    }
    return QSqlTableModel::setData(index, value, role);
}
