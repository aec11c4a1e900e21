/*
 * Lists the stored bookmarks in a table of two columns, thumbnail with tick box and name, and
 * writes the user's changes back through BookmarkTable. Rename and delete reach the database at
 * once, while the ticks wait in the table until the OK button stores them and signals the dock to
 * rebuild its list. The name in column 1 is the key of those updates, so the text shown there
 * decides which database rows are touched.
 */
#include "BookmarkManagerDialog.h"

#include "bookmarks/BookmarkRenameDialog.h"
#include "bookmarks/BookmarkTable.h"

#include <engine/IEngineContext.h>
#include <engine/Gizmo.h>
#include <engine/MessageCenter.h>
#include <framekit/myMessageBox.h>
#include <framekit/titleBar.h>

#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QSqlError>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sightline {

BookmarkManagerDialog::BookmarkManagerDialog(QWidget* parent) : BaseDialog(parent)
{
    setObjectName(QStringLiteral("BookmarkManagerDialog"));
    setWindowTitle(QStringLiteral("视点管理"));
    tableWidget = new QTableWidget(0, 2, this);
    tableWidget->setHorizontalHeaderLabels({QStringLiteral("视点略图"), QStringLiteral("视点名称")});
    tableWidget->setShowGrid(false);
    tableWidget->setIconSize(QSize(64, 64));
    renameBtn = new QPushButton(QStringLiteral("重命名"), this);
    deleteBtn = new QPushButton(QStringLiteral("删除"), this);
    okBtn = new QPushButton(QStringLiteral("确定"), this);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->addWidget(tableWidget, 0, 0);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(renameBtn);
    buttons->addWidget(deleteBtn);
    buttons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    buttons->addWidget(okBtn);
    grid->addLayout(buttons, 0, 1);
    m_titleBar->setTitleContent(QStringLiteral("书签管理"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    updateLayout();
    // The size is fixed before the title bar gets its width, so that width() already returns 533.
    setFixedSize(533, 296);
    m_titleBar->setTitleWidth(width());
    connect(renameBtn, &QPushButton::clicked, this, &BookmarkManagerDialog::on_renameBtn_clicked);
    connect(deleteBtn, &QPushButton::clicked, this, &BookmarkManagerDialog::on_deleteBtn_clicked);
    connect(okBtn, &QPushButton::clicked, this, &BookmarkManagerDialog::on_okBtn_clicked);
    connect(tableWidget, &QTableWidget::itemClicked, this, &BookmarkManagerDialog::slotCurrentRow);
    // The list tool is found by its key and known here only as a QObject, hence the string-based
    // connect, which resolves the slot at run time. Without that tool the dialog works but
    // refreshes no dock.
    if (QObject* list = e3d::MessageCenter::getCommandFromName("903 p_ViewportBookmark"))
        connect(this, SIGNAL(sigUpdateBookmarkList()), list, SLOT(slotUpdateBookmarkList()));
    if (e3d::IEngineContext* context = e3d::IEngineContext::Instance())
        m_db = context->GetDatabase();
    // A failed open is reported but does not end the constructor: the query in fill() then yields
    // no rows and the table stays empty.
    if (!m_db.open())
        myMessageBox::showMyMessageBox(nullptr, QStringLiteral("Database Error"), m_db.lastError().text(), MsgCritical,
                                       MsgButtonOk, true);
    fill();
}

void BookmarkManagerDialog::tell(const QString& text)
{
    myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), text, MsgInformation, MsgButtonOk, true);
}

void BookmarkManagerDialog::fill()
{
    for (const BookmarkRow& row : BookmarkTable(m_db).list()) {
        const int r = tableWidget->rowCount();
        tableWidget->insertRow(r);
        tableWidget->setRowHeight(r, 66);
        auto* picture = new QTableWidgetItem(QIcon(QPixmap(row.path).scaled(64, 64)), QString());
        // State 1 gives a ticked box and 0 an empty one. Another number gives no box, and
        // checkState() of such an item reads as unchecked, so OK stores 0 for it.
        if (row.showState == 1 || row.showState == 0)
            picture->setCheckState(row.showState == 1 ? Qt::Checked : Qt::Unchecked);
        tableWidget->setItem(r, 0, picture);
        auto* name = new QTableWidgetItem(row.name);
        name->setTextAlignment(Qt::AlignCenter);
        tableWidget->setItem(r, 1, name);
    }
}

// A click on either cell selects the whole row, which shows the user what rename and delete will
// act on.
void BookmarkManagerDialog::slotCurrentRow(QTableWidgetItem* item)
{
    tableWidget->selectRow(item->row());
}

bool BookmarkManagerDialog::renameCurrent(const QString& newName)
{
    const int row = tableWidget->currentRow();
    // currentRow() is -1 while no cell is current, for instance in an empty table.
    if (row < 0 || row >= tableWidget->rowCount())
        return false;
    // The old name must be read before the cell is overwritten, since the update finds its row by
    // it.
    const QString oldName = tableWidget->item(row, 1)->text();
    tableWidget->item(row, 1)->setText(newName);
    return BookmarkTable(m_db).rename(oldName, newName);
}

void BookmarkManagerDialog::on_renameBtn_clicked()
{
    if (!tableWidget->currentItem()) {
        e3d::IEngineContext* context = e3d::IEngineContext::Instance();
        myMessageBox::showMyMessageBox(context ? context->GetMainWindow() : nullptr, QStringLiteral("提示"),
                                       QStringLiteral("请在列表里选择一项"), MsgWarning, MsgButtonOk, true);
        return;
    }
    // Both buttons of the rename dialog end in close(), so isAccepted() and not the result of
    // exec() tells them apart. After a cancel the && keeps renameCurrent() from running.
    BookmarkRenameDialog dialog;
    dialog.exec();
    if (dialog.isAccepted() && !renameCurrent(dialog.newName()))
        tell(QStringLiteral("选项更新失败！"));
}

void BookmarkManagerDialog::on_deleteBtn_clicked()
{
    const int row = tableWidget->currentRow();
    if (!tableWidget->currentItem() || row < 0 || row >= tableWidget->rowCount())
        return;
    // Copied first, because removeRow() destroys the item that holds the name.
    const QString name = tableWidget->item(row, 1)->text();
    tableWidget->removeRow(row);
    if (!BookmarkTable(m_db).remove(name))
        tell(QStringLiteral("选项删除失败！"));
}

void BookmarkManagerDialog::on_okBtn_clicked()
{
    BookmarkTable table(m_db);
    // Each row is written whether its tick changed or not, so 20 bookmarks mean 20 updates. A
    // failed one gets its message and the loop goes on.
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        const Qt::CheckState state = tableWidget->item(r, 0)->checkState();
        if (state == Qt::PartiallyChecked)
            continue;
        if (!table.setShowState(tableWidget->item(r, 1)->text(), state == Qt::Checked ? 1 : 0))
            tell(QStringLiteral("选项更新失败！"));
    }
    // Sent after the loop, so that the dock reads the new states when it queries the table.
    emit sigUpdateBookmarkList();
    close();
}

} // namespace sightline
