// The account dialog of "用户管理": the server's accounts (name, host) in a
// table, "新建" (a new account with all privileges on every database) and
// "删除" (drop the selected account by name). Row i always shows record i.
#pragma once

#include <framekit/BaseDialog.h>

#include <map>
#include <string>
#include <vector>

class QPushButton;
class QStandardItemModel;
class QTableView;

class ko_manageuserdlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_manageuserdlg(QWidget* parent = nullptr);
    ~ko_manageuserdlg() override;

    // 1 when some record has exactly that "user" value, else -1.
    int FindUser(const std::string& user) const;

    QStandardItemModel* m_model = nullptr;
    std::vector<std::map<std::string, std::string>> m_users;

    QPushButton* pushButton_new;
    QPushButton* pushButton_delete;
    QTableView* tableView_user;

public slots:
    void OnNew();
    void OnDelete();

private:
    void LoadUsers();
    void InitTitle();
};
