// The database dialog of "数据库管理": the inspection server's databases in
// an editable combo box, and "新建" (create the typed name), "链接" (make it
// the open project) and "删除" (drop it). Every server call goes through
// the inspection core's dataset 0; the list changes only after a success.
#pragma once

#include <framekit/BaseDialog.h>

#include <string>
#include <vector>

class QComboBox;
class QPushButton;

class ko_managedbdlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_managedbdlg(QWidget* parent = nullptr);
    ~ko_managedbdlg() override;

    std::vector<std::string> m_dbNames;  // item i of the combo box shows entry i
    int m_dbIndex = -1;

    QComboBox* comboBox_bds;
    QPushButton* pushButton_new;
    QPushButton* pushButton_connect;
    QPushButton* pushButton_delete;

public slots:
    void OnNew();
    void OnConnect();
    void OnDelete();

private:
    void LoadDatabases();
    void FindDatabase();
    void InitTitle();
};
