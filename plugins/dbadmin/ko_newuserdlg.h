// Asks for a new account: name, host ("%" by default) and the password
// typed twice into masked fields. The caller reads the members after the
// modal run; m_accepted is 1 only after "确定" with equal passwords.
#pragma once

#include <framekit/BaseDialog.h>

class QLineEdit;
class QPushButton;

class ko_newuserdlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_newuserdlg(QWidget* parent = nullptr);
    ~ko_newuserdlg() override;

    QString m_user;
    QString m_host = QStringLiteral("%");
    QString m_password;
    int m_accepted = 0;

    QLineEdit* lineEdit_user;
    QLineEdit* lineEdit_host;
    QLineEdit* lineEdit_password;
    QLineEdit* lineEdit_repassword;
    QPushButton* pushButton_OK;
    QPushButton* pushButton_Cancle;

private slots:
    void OnOk();
    void OnCancle();

private:
    void InitTitle();
};
