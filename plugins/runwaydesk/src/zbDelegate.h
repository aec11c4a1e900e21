// A combo box editor for the airport table: levels (list kind 0) or types
// (list kind 1); the cell's text chosen when it is among them.
#pragma once

#include <QItemDelegate>

class zbDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    zbDelegate(QObject* parent, int listKind);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    int m_listKind;
};
