// The user and unit management window: the tree of units from the
// logged-in user's unit down, the users of the unit clicked last, and the
// buttons and menus that add, rename, delete and import. Without the
// usermanage right of their own unit a user gets the window read-only.
#pragma once

#include "accountstore.h"

#include <framekit/BaseWindow.h>

#include <QSqlDatabase>

class QMenu;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class UserTableModel;

class ManageUsersFrm : public BaseWindow
{
    Q_OBJECT
public:
    explicit ManageUsersFrm(QWidget* parent = nullptr);
    ~ManageUsersFrm() override;

    // Whether the logged-in user may change anything here.
    bool canManage() const { return m_canManage; }

private slots:
    void showTable(QTreeWidgetItem* item, int column);
    void slotItemChanged(QTreeWidgetItem* item, int column);
    void addUser(QString name, QString username, QString password);
    void addUsers();
    void ImportUsers();
    void deleteSlot();
    void revise();
    void sortByColumn(int column);
    void RightClickInTreeWidget(QPoint pos);
    void slotAddCompany();
    void slotDelCompany();
    void slotSetQuanxian();
    void setItemEditable(QTreeWidgetItem* item, int column);
    void reviseItem(QTreeWidgetItem* item, int column);

private:
    void buildForm();
    void prepareTable();
    void buildTree();
    void setButtonsVisible(bool visible);
    bool submitModel();
    void closeEditor();
    void databaseError(const QString& text);
    void importRows(const QString& path, bool sheet);

    QTreeWidget* treeW_user = nullptr;
    QPushButton* bt_revise = nullptr;
    QPushButton* bt_addUser = nullptr;
    QPushButton* bt_delete = nullptr;
    QPushButton* bt_import = nullptr;
    QTableView* tableV_user = nullptr;

    QTreeWidgetItem* m_editItem = nullptr;
    QMenu* m_itemMenu = nullptr;
    QMenu* m_rootMenu = nullptr;
    QSqlDatabase m_db;
    UserTableModel* m_model = nullptr;
    QString m_userName;
    QString m_oldName;
    bool m_editing = false;
    bool m_canManage = false;
    AccountStore m_store;
};
