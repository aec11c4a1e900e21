/*
 * Shows the server's accounts in a table and creates or drops them through the shared dataset. The
 * constructor loads the accounts once into m_users and the table model. After that, a slot changes
 * both by the same row, and only when the server call succeeded, so a table row can be used
 * directly as an index into m_users. Accounts made elsewhere while the dialog is open do not
 * appear in it.
 */
#include "ko_manageuserdlg.h"

#include "DbadminServices.h"
#include "ko_newuserdlg.h"

#include <patrolcore/PipelineDataSet.h>

#include <QGridLayout>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

ko_manageuserdlg::ko_manageuserdlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("ko_manageuser");
    QDialog::setWindowTitle("ko_newdb");
    resize(444, 273);
    auto* body = new QWidget(this);
    body->setObjectName("widget");
    // Placed by coordinates, not by a layout of the dialog, so it must fit the size above: 10 +
    // 421 = 431 of 444 across, 30 + 221 = 251 of 273 down.
    body->setGeometry(10, 30, 421, 221);
    auto* grid = new QGridLayout(body);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout();
    column->setObjectName("verticalLayout");
    column->setSpacing(6);
    pushButton_new = new QPushButton(QStringLiteral("新建"), body);
    pushButton_new->setObjectName("pushButton_new");
    pushButton_delete = new QPushButton(QStringLiteral("删除"), body);
    pushButton_delete->setObjectName("pushButton_delete");
    column->addWidget(pushButton_new);
    column->addWidget(pushButton_delete);
    grid->addLayout(column, 0, 0);
    tableView_user = new QTableView(body);
    tableView_user->setObjectName("tableView_user");
    grid->addWidget(tableView_user, 0, 1);

    InitTitle();
    LoadUsers();
    connect(pushButton_new, &QPushButton::clicked, this, &ko_manageuserdlg::OnNew);
    connect(pushButton_delete, &QPushButton::clicked, this, &ko_manageuserdlg::OnDelete);
    setModal(true);
}

ko_manageuserdlg::~ko_manageuserdlg() = default;

void ko_manageuserdlg::InitTitle()
{
    m_titleBar->setTitleContent(QStringLiteral("用户管理"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
}

void ko_manageuserdlg::LoadUsers()
{
    tableView_user->clearSpans();
    delete m_model;
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels({tr("用户名"), tr("host")});
    tableView_user->setModel(m_model);
    tableView_user->setSelectionBehavior(QAbstractItemView::SelectRows);
    PipelineDataSet* db = dbadmin::dataSet();
    // Without a dataset the list is empty and the table shows only its headers.
    m_users = db ? db->GetUsers() : std::vector<std::map<std::string, std::string>>();
    for (const auto& record : m_users) {
        const auto user = record.find("user");
        const auto host = record.find("host");
        // A record lacking a key still gets a row, with an empty cell; skipping it would shift the
        // later rows against m_users.
        m_model->appendRow({new QStandardItem(QString::fromStdString(user == record.end() ? "" : user->second)),
                            new QStandardItem(QString::fromStdString(host == record.end() ? "" : host->second))});
    }
}

// The result is a flag, not a row number. Hosts are ignored, and a record without a "user" key
// matches nothing, not even an empty name.
int ko_manageuserdlg::FindUser(const std::string& user) const
{
    for (const auto& record : m_users) {
        const auto it = record.find("user");
        if (it != record.end() && it->second == user)
            return 1;
    }
    return -1;
}

void ko_manageuserdlg::OnNew()
{
    QString user, host, password;
    {
        ko_newuserdlg dialog(nullptr);
        dialog.exec();
        if (dialog.m_accepted != 1)
            return;
        // Copied out here because the form is destroyed at the end of this scope.
        user = dialog.m_user;
        host = dialog.m_host;
        password = dialog.m_password;
    }
    // Only the name counts: with u at localhost listed, u at % is refused too, before the server
    // is asked.
    if (FindUser(user.toStdString()) == 1) {
        dbadmin::inform(this, QStringLiteral("用户名重复！"));
        return;
    }
    if (user.isEmpty() || password.isEmpty()) {
        dbadmin::inform(this, QStringLiteral("用户名或密码不能为空！"));
        return;
    }
    // A new account only: an existing one (of another listing, or made
    // meanwhile) is refused by the server and keeps its password.
    PipelineDataSet* db = dbadmin::dataSet();
    // "*.*" covers every table of every database. A missing dataset is handled like a refusal by
    // the server.
    const bool made = db && db->createGrantedUser(user.toStdString(), password.toStdString(), host.toStdString(), "*.*");
    // Wiped before the result is examined, so the failure path passes through it as well.
    password.fill(QChar(0));
    if (!made) {
        dbadmin::inform(this, QStringLiteral("新建失败！"));
        return;
    }
    m_model->appendRow({new QStandardItem(user), new QStandardItem(host)});
    m_users.push_back({{"user", user.toStdString()}, {"host", host.toStdString()}});
    dbadmin::inform(this, QStringLiteral("新建成功！"));
}

void ko_manageuserdlg::OnDelete()
{
    const QModelIndex current = tableView_user->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    const std::string name = m_model->item(row, 0)->text().toStdString();
    // The name is checked first, so no question is asked about an account that is not in the
    // records.
    if (FindUser(name) == -1 || !dbadmin::confirm(QStringLiteral("是否删除当前选中用户?")))
        return;
    PipelineDataSet* db = dbadmin::dataSet();
    // Only the name is passed on, without the host. The end-to-end test expects an account at
    // localhost to end here, with its row kept.
    if (!db || !db->deleteUser(name)) {
        dbadmin::inform(this, QStringLiteral("删除失败！"));
        return;
    }
    // Both removals use the row read before the question; doing just one would make later
    // deletions hit the wrong record.
    m_model->removeRow(row);
    m_users.erase(m_users.begin() + row);
    dbadmin::inform(this, QStringLiteral("删除成功！"));
}
