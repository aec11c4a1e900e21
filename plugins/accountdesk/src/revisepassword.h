// The new password, typed twice, stored as its salted hash for the
// logged-in user.
#pragma once

#include <framekit/BaseDialog.h>

class QLineEdit;
class QPushButton;

class RevisePasswordFrm : public BaseDialog
{
    Q_OBJECT
public:
    explicit RevisePasswordFrm(QWidget* parent = nullptr);
    ~RevisePasswordFrm() override;

private slots:
    void revisePassword();

private:
    QLineEdit* le_newpassword = nullptr;
    QLineEdit* le_configpassword = nullptr;
    QPushButton* bt_ok = nullptr;
};
