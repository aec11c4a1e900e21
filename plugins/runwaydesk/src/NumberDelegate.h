// The coordinate columns of the key point tables: numbers shown whole (up to
// 8 decimals, never in exponent form, so 3320530.125 does not show as
// 3.32053e+06) and edited as the text typed, which the table stores as it
// stands (a spin box would round what it edits to its own decimals).
#pragma once

#include <QLineEdit>
#include <QStyledItemDelegate>

class NumberDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        if (value.type() != QVariant::Double)
            return QStyledItemDelegate::displayText(value, locale);
        QString text = QString::number(value.toDouble(), 'f', 8);
        while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
            text.chop(1);
        return text;
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(displayText(index.data(Qt::EditRole), QLocale()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }
};
