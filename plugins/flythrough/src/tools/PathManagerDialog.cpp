/*
 * Shows path names in a list and turns button clicks into texts pushed to the scene hub. Each
 * button slot first asks chosen() for the current entry and stops on an empty answer, then pushes
 * a prefix from PathTexts.h followed by the name. Rename and delete also change the list here,
 * before their text is pushed. The dialog does not touch the stored paths itself; addPathName()
 * supplies the entries.
 */
#include "PathManagerDialog.h"

#include "PathNameDialogs.h"
#include "PathTexts.h"

#include <engine/IEngineContext.h>
#include <framekit/myMessageBox.h>
#include <scenehub/Scenehub.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace flythrough {

namespace {

QWidget* mainWindow()
{
    return e3d::IEngineContext::Instance() ? e3d::IEngineContext::Instance()->GetMainWindow() : nullptr;
}

void push(const QString& text)
{
    // toStdString() yields UTF-8, and the temporary string lives until osgPush returns, so the
    // pointer is valid only for that call.
    osgPush(text.toStdString().c_str());
}

} // namespace

PathManagerDialog::PathManagerDialog(QWidget* parent) : BaseDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName("PathManagerDialog");
    setWindowTitle(QStringLiteral("路径管理"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* row = new QHBoxLayout();
    row->setObjectName("horizontalLayout");
    row->setSpacing(6);
    listWidget = new QListWidget(this);
    listWidget->setObjectName("listWidget");
    row->addWidget(listWidget);
    auto* column = new QVBoxLayout();
    column->setObjectName("verticalLayout");
    column->setSpacing(6);
    auto add = [&](const char* objectName, const QString& text, bool spacer) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(objectName);
        column->addWidget(b);
        if (spacer)
            column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        return b;
    };
    setCurrentBtn = add("setCurrentBtn", QStringLiteral("设为当前"), true);
    clearCurrentBtn = add("clearCurrentBtn", QStringLiteral("清除当前"), true);
    renameBtn = add("renameBtn", QStringLiteral("重命名"), true);
    deleteBtn = add("deleteBtn", QStringLiteral("删除"), false);
    row->addLayout(column);
    grid->addLayout(row, 0, 0);
    // Connects the on_<object name>_clicked slots by name, so the buttons must already exist as
    // children with their object names set. Renaming a button without its slot breaks the link.
    QMetaObject::connectSlotsByName(this);
    m_titleBar->setTitleContent(QStringLiteral("路径管理"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    setFixedSize(390, 230);
    connect(listWidget, &QListWidget::itemClicked, this, &PathManagerDialog::setCurrentItem);
    // Closing the window deletes it, so it must be created with new and its pointer not used after
    // a close.
    setAttribute(Qt::WA_DeleteOnClose);
    hide();
    show();
}

void PathManagerDialog::addPathName(const QString& name)
{
    // Passing the list as parent appends the item and gives the list ownership. The flags leave
    // out dragging, checking and editing in place, so a name changes only through the rename
    // button.
    auto* item = new QListWidgetItem(name, listWidget);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

QString PathManagerDialog::chosen(QWidget* boxParent)
{
    QListWidgetItem* item = listWidget->currentItem();
    if (!item || item->text().isEmpty()) {
        myMessageBox::showMyMessageBox(boxParent, QStringLiteral("提示"), QStringLiteral("请在列表里选择一项"),
                                       MsgWarning, MsgButtonOk, true);
        return QString();
    }
    return item->text();
}

void PathManagerDialog::on_setCurrentBtn_clicked()
{
    const QString name = chosen(mainWindow());
    if (name.isEmpty())
        return;
    // The name is a copy, independent of the list that close() will lead to being deleted.
    push(kSetCurrentText + name);
    close();
}

void PathManagerDialog::on_clearCurrentBtn_clicked()
{
    const QString name = chosen(this);
    if (name.isEmpty())
        return;
    push(kClearCurrentText + name);
}

void PathManagerDialog::on_renameBtn_clicked()
{
    const QString oldName = chosen(mainWindow());
    if (oldName.isEmpty())
        return;
    PathRenameDialog dialog(mainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString newName = dialog.getNewName();
    if (newName.isEmpty()) {
        myMessageBox::showMyMessageBox(mainWindow(), QStringLiteral("提示"), QStringLiteral("名字不能为空"),
                                       MsgWarning, MsgButtonOk, true);
        return;
    }
    // An unchanged name skips the search, which would find the entry itself. With entries a and b,
    // renaming a to b is refused, but a to a goes on.
    if (newName != oldName && !listWidget->findItems(newName, Qt::MatchExactly).isEmpty()) {
        myMessageBox::showMyMessageBox(mainWindow(), QStringLiteral("提示"), QStringLiteral("已有同名路径"),
                                       MsgWarning, MsgButtonOk, true);
        return;
    }
    listWidget->currentItem()->setText(newName);
    // For a renamed to b the pushed text is the prefix followed by "a b".
    push(kRenameText + oldName + " " + newName);
}

void PathManagerDialog::on_deleteBtn_clicked()
{
    const QString name = chosen(mainWindow());
    if (name.isEmpty())
        return;
    // takeItem() hands the item over to the caller, so the unique_ptr frees it. The name was
    // copied beforehand and is still good for the push.
    std::unique_ptr<QListWidgetItem> gone(listWidget->takeItem(listWidget->currentRow()));
    push(kDeleteText + name);
    push(kHidePathText);
}

void PathManagerDialog::setCurrentItem(QListWidgetItem*)
{
}

} // namespace flythrough
