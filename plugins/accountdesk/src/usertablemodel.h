// The user table of the management window: pc_users with manual submit; a
// password typed into column 3 is kept as its salted hash; the creation time
// reads "yyyy-MM-dd hh:mm:ss".
#pragma once

#include <QSqlTableModel>

class UserTableModel : public QSqlTableModel
{
    Q_OBJECT
public:
    static constexpr int kPasswordColumn = 3;
    static constexpr int kCreateTimeColumn = 6;
    UserTableModel(QObject* parent, const QSqlDatabase& db);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
};
