// The category window: class_define in an editable table beside the fixed
// legend of category codes and colours; "保存" writes the edits and renames
// the categories of the current analysis's obstacle table.
#pragma once

#include <framekit/BaseWindow.h>

#include <QSqlDatabase>

class QSqlTableModel;
class QTableView;

class clusterClass_color : public BaseWindow
{
    Q_OBJECT
public:
    explicit clusterClass_color(QWidget* parent = nullptr);
    ~clusterClass_color() override;

signals:
    void sendDefineClass();

public slots:
    void define_class();

private:
    QSqlDatabase m_db;
    QSqlTableModel* m_model = nullptr;
    QTableView* m_table;
};
