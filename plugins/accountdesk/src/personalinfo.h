// The logged-in user's own record (login name, name, unit) and the check of
// their current password, which opens the password change dialog.
#pragma once

#include <framekit/BaseDialog.h>

#include <QSqlDatabase>

class QLabel;
class QLineEdit;
class QPushButton;

class PersonalInfoFrm : public BaseDialog
{
    Q_OBJECT
public:
    explicit PersonalInfoFrm(QWidget* parent = nullptr);
    ~PersonalInfoFrm() override;

private slots:
    void configOldPassword();

private:
    QLabel* lb_username = nullptr;
    QLabel* lb_name = nullptr;
    QLabel* lb_company = nullptr;
    QLineEdit* le_oldpassword = nullptr;
    QPushButton* bt_ok = nullptr;
    QString m_userName;
    QSqlDatabase m_db;
};
