// The user table of the management window: pc_users with manual submit; a
// password typed into column 3 is kept as its salted hash.
#pragma once

#include <QSqlTableModel>

class UserTableModel : public QSqlTableModel
{
    Q_OBJECT
public:
    static constexpr int kPasswordColumn = 3;
    UserTableModel(QObject* parent, const QSqlDatabase& db);
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
};
