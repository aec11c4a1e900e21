/*
 * Takes a new password in two fields and stores it for the user the engine context names. The
 * constructor builds the form and connects its button to revisePassword, which compares the
 * fields, opens the database if needed and hands the password to AccountStore. A failure on the
 * way leaves the dialog open with both entries in place, so the user can try again; success closes
 * it. The current password is not asked for here: PersonalInfoFrm checks it before opening this
 * dialog.
 */
#include "revisepassword.h"

#include "accountstore.h"

#include <engine/IEngineContext.h>
#include <framekit/myMessageBox.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>

RevisePasswordFrm::RevisePasswordFrm(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("RevisePasswordFrm");
    setWindowTitle("修改密码");
    resize(334, 194);
    auto* grid = new QGridLayout(this);
    auto* box = new QGroupBox("密码管理", this);
    box->setObjectName("groupBox_2");
    // The children are placed by coordinates, not by a layout; the button reaches down to 120 + 23
    // = 143, so the group must not shrink below that.
    box->setMinimumHeight(150);
    auto* label = new QLabel("新 密 码：", box);
    label->setObjectName("label_6");
    label->setGeometry(44, 41, 60, 16);
    le_newpassword = new QLineEdit(box);
    le_newpassword->setObjectName("le_newpassword");
    le_newpassword->setEchoMode(QLineEdit::Password);
    le_newpassword->setGeometry(110, 41, 133, 20);
    label = new QLabel("确认密码：", box);
    label->setObjectName("label_7");
    label->setGeometry(44, 80, 60, 16);
    le_configpassword = new QLineEdit(box);
    le_configpassword->setObjectName("le_configpassword");
    le_configpassword->setEchoMode(QLineEdit::Password);
    le_configpassword->setGeometry(110, 80, 133, 20);
    bt_ok = new QPushButton("确认", box);
    bt_ok->setObjectName("bt_ok");
    // With auto-default off, Enter in a password field does not press this button.
    bt_ok->setAutoDefault(false);
    bt_ok->setGeometry(140, 120, 75, 23);
    grid->addWidget(box, 0, 0);
    setTabOrder(le_newpassword, le_configpassword);
    setTabOrder(le_configpassword, bt_ok);

    m_titleBar->setTitleContent("修改密码", 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(bt_ok, &QPushButton::clicked, this, &RevisePasswordFrm::revisePassword);
}

RevisePasswordFrm::~RevisePasswordFrm() = default;

void RevisePasswordFrm::revisePassword()
{
    const QString password = le_newpassword->text();
    // An empty field ends the slot silently, before the comparison, so two empty fields do not
    // count as a matching pair.
    if (password.isEmpty() || le_configpassword->text().isEmpty())
        return;
    // The comparison is exact, with case and blanks significant: "abc" and "abc " differ.
    if (password != le_configpassword->text()) {
        myMessageBox::showMyMessageBox(this, "提示", "两次密码输入不一致！", MsgInformation, MsgButtonOk, true);
        return;
    }
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    QSqlDatabase db = context->GetDatabase();
    if (!db.isOpen() && !db.open()) {
        myMessageBox::showMyMessageBox(this, "Database Error", db.lastError().text(), MsgCritical, MsgButtonOk, true);
        return;
    }
    AccountStore store(db);
    if (!store.setPassword(context->GetUserName(), password)) {
        myMessageBox::showMyMessageBox(this, "Database Error", store.lastError(), MsgCritical, MsgButtonOk, true);
        return;
    }
    myMessageBox::showMyMessageBox(this, "提示", "密码修改成功！", MsgInformation, MsgButtonOk, true);
    close();
}
