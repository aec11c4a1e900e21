/*
 * Builds the small form in which a new bookmark's name is typed, and hands the text back as it
 * stands. The caller runs it with exec(), goes on only when the result is Accepted and then reads
 * name() while the dialog still exists. The name is judged later, in the save that follows.
 */
#include "AddBookmarkDialog.h"

#include <framekit/titleBar.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace sightline {

AddBookmarkDialog::AddBookmarkDialog(QWidget* parent) : BaseDialog(parent)
{
    setObjectName(QStringLiteral("addBookmarkDialog"));
    setWindowTitle(QStringLiteral("视点名称"));
    resize(341, 87);
    auto* label = new QLabel(QStringLiteral("&视点名称："), this);
    viewportNameLE = new QLineEdit(this);
    viewportNameLE->setObjectName(QStringLiteral("viewportNameLE"));
    // The "&" in the label's text marks a shortcut key, which can move the focus to this field
    // only through the buddy.
    label->setBuddy(viewportNameLE);
    okBtn = new QPushButton(QStringLiteral("确定"), this);
    okBtn->setObjectName(QStringLiteral("okBtn"));
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->addWidget(label, 0, 0);
    grid->addWidget(viewportNameLE, 0, 1, 1, 3);
    grid->addItem(new QSpacerItem(158, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0, 1, 2);
    grid->addWidget(okBtn, 1, 2);
    grid->addWidget(cancelBtn, 1, 3);
    m_titleBar->setTitleContent(QStringLiteral("添加书签"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    // Both buttons only set the result that exec() returns; the typed text stays readable after
    // either.
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QString AddBookmarkDialog::name() const
{
    return viewportNameLE->text();
}

} // namespace sightline
