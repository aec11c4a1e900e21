/*
 * Edits a cell through a drop-down list whose entries depend on the list kind given at
 * construction. The view calls createEditor, then setEditorData to choose the entry equal to the
 * cell's text, and setModelData to write the choice back.
 */
#include "zbDelegate.h"

#include <QComboBox>

zbDelegate::zbDelegate(QObject* parent, int listKind) : QItemDelegate(parent), m_listKind(listKind) {}

QWidget* zbDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    if (m_listKind == 0)
        box->addItems({QStringLiteral("一级"), QStringLiteral("二级"), QStringLiteral("三级"), QStringLiteral("四级")});
    else if (m_listKind == 1)
        box->addItems({QStringLiteral("军用"), QStringLiteral("民用"), QStringLiteral("军民混合")});
    return box;
}

void zbDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // findText gives -1 for a text outside the list, which leaves nothing chosen. The match is
    // exact, so "民用机场" does not select "民用".
    box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// A stored value outside the list, left unchosen, stays as it was.
void zbDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    if (box->currentIndex() >= 0)
        model->setData(index, box->currentText(), Qt::EditRole);
}
