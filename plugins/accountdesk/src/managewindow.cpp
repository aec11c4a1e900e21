/*
 * Shows the units as a tree and the users of the clicked unit as a table, and lets users with the
 * management right change both. Unit changes go through m_store to the database first and into the
 * tree afterwards; table edits wait in m_model until submitModel sends them in one transaction.
 * The caption of bt_revise decides whether unit names and cells can be edited. Store and model
 * share one connection, which prepareTable opens if need be before the tree is built.
 */
#include "managewindow.h"

#include "userimport.h"
#include "userrole.h"
#include "usertablemodel.h"

#include <engine/IEngineContext.h>
#include <engine/NoEditDeletegate.h>
#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTableView>
#include <QTreeWidget>

#include <memory>

namespace {

// Compared with the unit of the logged-in user in prepareTable: only for members of this unit does
// the table show the password column.
const char* const kSuperUnit = "超级用户";
// The first filter: no unit has a name with a line feed and a NUL.
const char* const kNoUnitFilter = "company = '\n\\0'";

// The default password of users made by "添加": [users] defaultPassword in
// accountdesk.ini of the host's base folder. There is deliberately no
// built-in fallback: a password every installation shares is no password.
QString defaultPassword()
{
    QSettings settings(QDir(framekit::baseFolder()).filePath("accountdesk.ini"), QSettings::IniFormat);
    // The codec has to be set before the first value is read, or a password outside Latin-1 would
    // be decoded wrongly.
    settings.setIniCodec("UTF-8");
    return settings.value("users/defaultPassword").toString();
}

// Callers take 0 as the OK answer and any other result as a refusal.
int ask(QWidget* parent, const QString& title, const QString& text)
{
    return myMessageBox::showMyMessageBox(parent, title, text, MsgQuestion, MsgButtonOkCancel, true);
}

void tell(QWidget* parent, const QString& title, const QString& text, MessageType type)
{
    myMessageBox::showMyMessageBox(parent, title, text, type, MsgButtonOk, true);
}

} // namespace

// The order of calls matters: buildForm makes the widgets that the connections use, prepareTable
// looks up rights and unit by m_userName, and buildTree queries over the connection that
// prepareTable has opened.
ManageUsersFrm::ManageUsersFrm(QWidget* parent)
    : BaseWindow(parent), m_db(e3d::IEngineContext::Instance()->GetDatabase()), m_store(m_db)
{
    buildForm();
    m_titleBar->setTitleContent("信息管理", 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();

    m_userName = e3d::IEngineContext::Instance()->GetUserName();
    bt_revise->setText("编辑");
    connect(bt_addUser, &QPushButton::clicked, this, &ManageUsersFrm::addUsers);
    connect(bt_revise, &QPushButton::clicked, this, &ManageUsersFrm::revise);
    connect(bt_delete, &QPushButton::clicked, this, &ManageUsersFrm::deleteSlot);
    connect(bt_import, &QPushButton::clicked, this, &ManageUsersFrm::ImportUsers);
    connect(tableV_user->horizontalHeader(), &QHeaderView::sectionClicked, this, &ManageUsersFrm::sortByColumn);
    tableV_user->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableV_user->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableV_user->verticalHeader()->hide();
    tableV_user->horizontalHeader()->setStretchLastSection(true);
    treeW_user->setHeaderLabels({"单位名称"});
    treeW_user->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(treeW_user, &QTreeWidget::itemClicked, this, &ManageUsersFrm::slotItemChanged);
    // itemChanged fires for changes made by code too, so the methods that set an item's text or
    // flags block the tree's signals around it.
    connect(treeW_user, &QTreeWidget::itemChanged, this, &ManageUsersFrm::reviseItem);
    connect(treeW_user, &QTreeWidget::customContextMenuRequested, this, &ManageUsersFrm::RightClickInTreeWidget);
    connect(treeW_user, &QTreeWidget::itemDoubleClicked, this, &ManageUsersFrm::setItemEditable);

    m_itemMenu = new QMenu(this);
    m_itemMenu->addAction("添加子项", this, &ManageUsersFrm::slotAddCompany);
    m_itemMenu->addAction("删除该项", this, &ManageUsersFrm::slotDelCompany);
    m_itemMenu->addAction("设置权限", this, &ManageUsersFrm::slotSetQuanxian);
    m_rootMenu = new QMenu(this);
    m_rootMenu->addAction("添加子项", this, &ManageUsersFrm::slotAddCompany);

    prepareTable();
    buildTree();
}

ManageUsersFrm::~ManageUsersFrm() = default;

void ManageUsersFrm::buildForm()
{
    setObjectName("ManageUsersFrm");
    setWindowTitle("用户信息管理");
    resize(868, 559);
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    treeW_user = new QTreeWidget(this);
    treeW_user->setObjectName("treeW_user");
    treeW_user->setMaximumWidth(200);
    treeW_user->setContextMenuPolicy(Qt::CustomContextMenu);
    treeW_user->setColumnCount(1);
    grid->addWidget(treeW_user, 0, 0, 2, 1);
    // Each button takes one cell of row 0; the tree fills column 0 over both rows and the table
    // lies below the buttons.
    auto button = [&](const char* name, const char* text, int column) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        grid->addWidget(b, 0, column, 1, 1);
        return b;
    };
    bt_revise = button("bt_revise", "编辑", 1);
    bt_addUser = button("bt_addUser", "添加", 2);
    bt_delete = button("bt_delete", "删除", 3);
    bt_import = button("bt_import", "导入", 4);
    grid->addItem(new QSpacerItem(317, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 5, 1, 1);
    tableV_user = new QTableView(this);
    tableV_user->setObjectName("tableV_user");
    grid->addWidget(tableV_user, 1, 1, 1, 5);
}

void ManageUsersFrm::databaseError(const QString& text)
{
    tell(nullptr, "Database Error", text, MsgCritical);
}

void ManageUsersFrm::prepareTable()
{
    // On failure the method ends before m_model is made, which is why other methods test m_model
    // before using it.
    if (!m_db.isOpen() && !m_db.open()) {
        databaseError(m_db.lastError().text());
        tell(nullptr, "Warning", "无法打开数据库！", MsgWarning);
        setButtonsVisible(false);
        return;
    }
    // Read once, when the window is made: rights changed later, even through slotSetQuanxian,
    // reach the buttons and menus only in a new window.
    m_canManage = m_store.canManageUsers(m_userName);
    m_model = new UserTableModel(tableV_user, m_db);
    m_model->setTable("pc_users");
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    const QStringList titles = {"ID", "姓名", "用户名", "密码", "单位名称", "创建者", "创建时间"};
    for (int i = 0; i < titles.size(); ++i)
        m_model->setHeaderData(i, Qt::Horizontal, titles[i]);
    m_model->setFilter(kNoUnitFilter);
    m_model->select();

    const QString unit = m_store.unitOf(m_userName);
    tableV_user->setModel(m_model);
    // whole names and times after every select (a unit clicked, a submit)
    connect(m_model, &QAbstractItemModel::modelReset, tableV_user, &QTableView::resizeColumnsToContents);
    tableV_user->hideColumn(0);
    if (unit != kSuperUnit)
        tableV_user->hideColumn(UserTableModel::kPasswordColumn);
    // Columns 4 to 6 are unit, creator and creation time. The view does not own its delegates, so
    // each gets the table as parent and is deleted with it.
    for (int column = 4; column <= 6; ++column)
        tableV_user->setItemDelegateForColumn(column, new e3d::NoEditDeletegate(tableV_user));
    if (!m_canManage)
        setButtonsVisible(false);
}

// Loads two levels only, the user's own unit as root and its direct sub-units; showTable fetches
// deeper ones when a unit is clicked.
void ManageUsersFrm::buildTree()
{
    auto* root = new QTreeWidgetItem(treeW_user, QStringList{m_store.unitOf(m_userName)});
    for (const QString& unit : m_store.subUnits(root->text(0)))
        new QTreeWidgetItem(root, QStringList{unit});
    root->setExpanded(true);
}

void ManageUsersFrm::setButtonsVisible(bool visible)
{
    for (QPushButton* b : {bt_revise, bt_addUser, bt_delete, bt_import})
        b->setVisible(visible);
}

// Does nothing harmful when no editor is open. m_editItem keeps its value, so a caller that
// deletes the item has to clear it.
void ManageUsersFrm::closeEditor()
{
    if (m_editing && m_editItem)
        treeW_user->closePersistentEditor(m_editItem, 0);
    m_editing = false;
}

// Runs on a click, not on a change. A click on another unit ends a rename in progress, and the
// root has no buttons.
void ManageUsersFrm::slotItemChanged(QTreeWidgetItem* item, int column)
{
    if (m_editing && m_editItem != item)
        closeEditor();
    setButtonsVisible(m_canManage && item->parent() != nullptr);
    showTable(item, column);
}

void ManageUsersFrm::showTable(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    if (m_model) {
        QSqlField unit("company", QVariant::String);
        unit.setValue(item->text(0));
        m_model->setFilter("company = " + m_db.driver()->formatValue(unit));
        m_model->select();
    }
    // A leaf asks the database at each click, while an item with children keeps those it has. The
    // blocker silences only the widget's signals; the view still learns of new items from its
    // model.
    if (item->childCount() == 0) {
        const QSignalBlocker quiet(treeW_user);
        for (const QString& unit : m_store.subUnits(item->text(0)))
            new QTreeWidgetItem(item, QStringList{unit});
    }
}

void ManageUsersFrm::RightClickInTreeWidget(QPoint)
{
    QTreeWidgetItem* item = treeW_user->currentItem();
    if (!item || !m_canManage)
        return;
    (item->parent() ? m_itemMenu : m_rootMenu)->exec(QCursor::pos());
}

void ManageUsersFrm::slotAddCompany()
{
    QTreeWidgetItem* parent = treeW_user->currentItem();
    if (!parent || !m_canManage)
        return;
    const QString name = m_store.freeUnitName();
    // Stored first and shown second, so the tree gets no item for a unit the database refused. The
    // tree holds no ids: an item's text is how the store is told which unit is meant.
    if (name.isEmpty() || !m_store.addUnit(name, parent->text(0), m_userName)) {
        databaseError(m_store.lastError());
        return;
    }
    const QSignalBlocker quiet(treeW_user);
    new QTreeWidgetItem(parent, QStringList{name});
    parent->setExpanded(true);
}

// Opens the name editor on a double click, but only while bt_revise reads 确认 and not for the root.
// The first click of the pair has already run slotItemChanged, which closed an editor open on
// another unit.
void ManageUsersFrm::setItemEditable(QTreeWidgetItem* item, int)
{
    if (!item || !item->parent() || bt_revise->text() != "确认")
        return;
    m_oldName = item->text(0);
    {
        // setFlags emits itemChanged, which for an item edited before (still m_editItem) would run
        // reviseItem.
        const QSignalBlocker quiet(treeW_user);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    treeW_user->openPersistentEditor(item, 0);
    if (QWidget* editor = treeW_user->itemWidget(item, 0))
        editor->setFocus(); // typing goes to the name at once
    m_editing = true;
    m_editItem = item;
}

// Runs when the editor has put its text into the item. Say 甲 became 乙: if 甲 has a row, 乙 is free
// and the user agrees, 甲 is renamed; if 甲 has no row, 乙 is added under the parent item; on a taken
// name, a refusal or an error the item gets 甲 back. An unchanged text only closes the editor.
void ManageUsersFrm::reviseItem(QTreeWidgetItem* item, int)
{
    if (!item || !item->parent() || item != m_editItem || !m_canManage)
        return;
    const QString newName = item->text(0);
    auto putBack = [&] {
        const QSignalBlocker quiet(treeW_user);
        item->setText(0, m_oldName);
    };
    if (newName != m_oldName) {
        bool ok = false;
        if (m_store.unitExists(m_oldName, &ok)) {
            // False also stands for a failed query, which is let through here: renameUnit gives
            // its own answer on a taken name or an error.
            if (m_store.nameTakenByOther(newName, m_oldName)) {
                tell(nullptr, "Warning", "已有同名项！", MsgWarning);
                putBack();
                closeEditor();
                m_editItem = item;
                return;
            }
            if (ask(this, "修改所选项", "确定修改所选项及关联项？") != 0) {
                putBack();
            } else {
                const AccountStore::Rename result = m_store.renameUnit(m_oldName, newName);
                if (result == AccountStore::Rename::NameTaken)
                    tell(nullptr, "Warning", "已有同名项！", MsgWarning);
                else if (result == AccountStore::Rename::Failed)
                    databaseError(m_store.lastError());
                if (result != AccountStore::Rename::Done) {
                    putBack();
                } else {
                    m_oldName = newName;
                    // Reloading drops cell edits not yet submitted, so while some are pending the
                    // table is left alone.
                    if (m_model && !m_model->isDirty())
                        showTable(item, 0); // its users, now under the new name
                }
            }
        } else if (!ok) {
            databaseError(m_store.lastError());
            putBack();
        } else if (!m_store.addUnit(newName, item->parent()->text(0), m_userName)) {
            databaseError(m_store.lastError());
            putBack();
        }
    }
    closeEditor();
    m_editItem = item;
}

void ManageUsersFrm::slotDelCompany()
{
    QTreeWidgetItem* item = treeW_user->currentItem();
    if (!item || !item->parent() || !m_canManage)
        return;
    if (ask(this, "删除所选项", "确定删除所选项及其子项？") != 0)
        return;
    if (!m_store.deleteUnitTree(item->text(0), m_userName)) {
        databaseError(m_store.lastError());
        return;
    }
    // The editor must be closed while its item still exists, and m_editItem cleared, since it may
    // point to this item or one below it. takeChild hands over ownership, so all of them are
    // deleted when the method ends.
    closeEditor();
    m_editItem = nullptr;
    QTreeWidgetItem* parent = item->parent();
    std::unique_ptr<QTreeWidgetItem> gone(parent->takeChild(parent->indexOfChild(item))); // with its sub-units
}

void ManageUsersFrm::slotSetQuanxian()
{
    QTreeWidgetItem* item = treeW_user->currentItem();
    if (!item || !item->parent() || !m_canManage)
        return;
    UserRoleFrm dialog;
    dialog.unitName = item->text(0);
    dialog.parentUnitName = item->parent()->text(0);
    dialog.exec();
}

// Sends all pending edits of the table, not just the caller's latest, as one transaction. On
// failure they are also dropped from the model; if kept, they would go out again with the next
// submit. Without a model nothing is pending, hence true.
bool ManageUsersFrm::submitModel()
{
    if (!m_model)
        return true;
    if (!m_db.transaction()) {
        m_model->revertAll();
        return false;
    }
    if (m_model->submitAll() && m_db.commit())
        return true;
    m_db.rollback();
    m_model->revertAll();
    return false;
}

// The caption is the state: under 编辑 the cells are locked, under 确认 they open on a double click.
// The second press locks them again even if submitting failed, as submitModel has then dropped the
// edits.
void ManageUsersFrm::revise()
{
    if (!m_canManage)
        return;
    if (bt_revise->text() == "编辑") {
        bt_revise->setText("确认");
        tableV_user->setEditTriggers(QAbstractItemView::DoubleClicked);
        if (m_model)
            tableV_user->setModel(m_model);
    } else if (bt_revise->text() == "确认") {
        if (m_model && !submitModel())
            tell(this, "提示", "信息编辑失败！", MsgWarning);
        bt_revise->setText("编辑");
        tableV_user->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

void ManageUsersFrm::addUsers()
{
    if (!m_canManage || !m_model)
        return;
    const QString password = defaultPassword();
    if (password.isEmpty()) {
        tell(this, "提示", "未设置新用户的默认密码，未添加用户：请在 accountdesk.ini 的 [users] 中设置 defaultPassword。",
             MsgWarning);
        return;
    }
    const QString candidate = m_store.freeUserName();
    if (candidate.isEmpty()) {
        // An empty candidate means either a failed query or no free name; only the first leaves a
        // text to show.
        if (!m_store.lastError().isEmpty())
            databaseError(m_store.lastError());
        return;
    }
    addUser("新用户", candidate, password);
    if (!submitModel())
        tell(this, "提示", "信息编辑失败！", MsgInformation);
}

// Only fills a new top row of the model for the unit selected in the tree; the caller has to
// submit it. The column numbers follow the titles in prepareTable, and column 0, the ID, is left
// unset.
void ManageUsersFrm::addUser(QString name, QString username, QString password)
{
    QTreeWidgetItem* item = treeW_user->currentItem();
    if (!item || !m_model)
        return;
    m_model->insertRow(0);
    m_model->setData(m_model->index(0, 1), name);
    m_model->setData(m_model->index(0, 2), username);
    m_model->setData(m_model->index(0, 3), password);
    m_model->setData(m_model->index(0, 4), item->text(0));
    m_model->setData(m_model->index(0, 5), m_userName);
    m_model->setData(m_model->index(0, 6), QDateTime::currentDateTime());
}

void ManageUsersFrm::sortByColumn(int column)
{
    if (!m_model)
        return;
    const QHeaderView* header = tableV_user->horizontalHeader();
    // The sort runs opposite to the header's indicator: if it stands on column 2 as descending, a
    // click there sorts ascending; if it is ascending or on another column, the sort is
    // descending.
    const bool descending =
        header->sortIndicatorSection() == column && header->sortIndicatorOrder() == Qt::DescendingOrder;
    m_model->sort(column, descending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ManageUsersFrm::deleteSlot()
{
    if (!m_model || !m_canManage)
        return;
    const QModelIndexList rows = tableV_user->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    if (ask(this, "删除所选项", "确定删除所选项？") != 0)
        return;
    QStringList usernames;
    for (const QModelIndex& row : rows)
        usernames << m_model->record(row.row()).value("username").toString();
    // The store deletes in the database, past the model, so the rows stay on view until the
    // select() below.
    if (!m_store.deleteUsers(usernames, m_userName))
        databaseError(m_store.lastError());
    if (!submitModel())
        tell(this, "提示", "信息编辑失败！", MsgWarning);
    m_model->select();
}

void ManageUsersFrm::ImportUsers()
{
    QTreeWidgetItem* item = treeW_user->currentItem();
    if (!item || !m_canManage)
        return;
    const QString path = framekit::getOpenFileName(this, "导入关键点文件", "../", "File(*.xls *.txt)");
    if (path.isEmpty())
        return;
    if (path.endsWith("txt"))
        importRows(path, false);
    else if (path.endsWith("xls"))
        importRows(path, true);
    showTable(treeW_user->currentItem(), 0);
}

void ManageUsersFrm::importRows(const QString& path, bool sheet)
{
    QList<ImportRow> rows;
    QString why;
    // The file is read in full before the first user is imported, so a failed read changes nothing
    // in the database.
    if (!(sheet ? readSheetUsers(path, &rows, &why) : readTextUsers(path, &rows, &why))) {
        tell(this, "错误", why, MsgWarning);
        return;
    }
    const int iterations = importIterations(QDir(framekit::baseFolder()).filePath("accountdesk.ini"));
    const ImportCounts counts = importUsers(
        m_store, rows, treeW_user->currentItem()->text(0), m_userName, iterations,
        [&](const ImportRow& row) {
            // The result says whether to go on after a malformed row: a sheet goes on after the
            // message, a text file only if the user presses OK.
            if (sheet) {
                tell(this, "提示", "数据格式有误！", MsgInformation);
                return true;
            }
            return ask(this, "提示", QStringLiteral("第%1行有误！\r\n是否继续读取？").arg(row.number)) == 0;
        },
        [&](const ImportRow& row, const QString& error) {
            // The row number is filled in before the error, so a percent sign in the driver's text
            // is not taken for a placeholder.
            tell(this, "错误", QStringLiteral("第%1行用户名已存在，导入失败\n%2").arg(row.number).arg(error),
                 MsgCritical);
        });
    if (!counts.failed.isEmpty())
        databaseError(counts.failed);
    tell(this, "结束", QStringLiteral("导入结束：成功%1行，失败%2行").arg(counts.inserted).arg(counts.refused),
         MsgInformation);
}
