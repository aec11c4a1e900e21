/*
 * Asks for a bookmark's new name and keeps it only when it passes the rules that also hold for a
 * new bookmark. The OK slot either shows why the name is refused and leaves the form open, or
 * stores the name with the verdict and closes. The caller reads both after exec() and does the
 * database work itself.
 */
#include "BookmarkRenameDialog.h"

#include "bookmarks/BookmarkTable.h"

#include <engine/IEngineContext.h>
#include <framekit/myMessageBox.h>
#include <framekit/titleBar.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace sightline {

BookmarkRenameDialog::BookmarkRenameDialog(QWidget* parent) : BaseDialog(parent)
{
    setObjectName(QStringLiteral("BookmarkRenameDialog"));
    setWindowTitle(QStringLiteral("视点名称"));
    auto* label = new QLabel(QStringLiteral("&请输入新的视点名称："), this);
    lineEdit = new QLineEdit(this);
    label->setBuddy(lineEdit);
    bt_ok = new QPushButton(QStringLiteral("确定"), this);
    bt_cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->addWidget(label, 0, 0);
    grid->addWidget(lineEdit, 1, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(bt_ok);
    row->addWidget(bt_cancel);
    grid->addLayout(row, 2, 0);
    m_titleBar->setTitleContent(QStringLiteral("重命名"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    setFixedSize(320, 110);
    m_titleBar->setTitleWidth(width());
    connect(bt_ok, &QPushButton::clicked, this, &BookmarkRenameDialog::slotOk);
    connect(bt_cancel, &QPushButton::clicked, this, &BookmarkRenameDialog::slotCancel);
}

void BookmarkRenameDialog::slotOk()
{
    const QString text = lineEdit->text();
    // This call alone decides whether the name passes; the two tests below only swap in this
    // dialog's wording for an empty name or a first character that is no letter. The empty test
    // comes first because at(0) needs a character. A name such as "a:b" meets neither and keeps
    // the message about forbidden characters.
    QString problem = bookmarkNameProblem(text);
    if (text.isEmpty())
        problem = QStringLiteral("名称不能为空。");
    else if (!text.at(0).isLetter())
        problem = QStringLiteral("名称须以汉字或字母开头，请重新填写。");
    if (!problem.isEmpty()) {
        e3d::IEngineContext* context = e3d::IEngineContext::Instance();
        myMessageBox::showMyMessageBox(context ? context->GetMainWindow() : nullptr, QStringLiteral("提示"), problem,
                                       MsgWarning, MsgButtonOk, true);
        return;
    }
    m_name = text;
    m_accepted = true;
    close();
}

void BookmarkRenameDialog::slotCancel()
{
    m_accepted = false;
    close();
}

} // namespace sightline
