/*
 * Builds a form with two groups, one showing the logged-in user's record and one taking their
 * current password. The constructor lays out the widgets, then asks the engine context for the
 * user name and the database and fills the labels through AccountStore. The name and the
 * connection handle are kept in members, and the button's slot uses them again to check the typed
 * password. A match opens RevisePasswordFrm; an empty field, a closed database or a wrong password
 * ends the slot with a message instead.
 */
#include "personalinfo.h"

#include "accountstore.h"
#include "revisepassword.h"

#include <engine/IEngineContext.h>
#include <framekit/myMessageBox.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

PersonalInfoFrm::PersonalInfoFrm(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("personalFrm");
    setWindowTitle("Dialog");
    resize(400, 365);
    auto* grid = new QGridLayout(this);
    auto* info = new QGroupBox("基本信息", this);
    info->setObjectName("groupBoxMessage");
    auto* infoGrid = new QGridLayout(info);
    QLabel* caption = label(info, "labelUsername", "用 户 名：");
    caption->setMaximumWidth(60);
    infoGrid->addWidget(caption, 0, 0);
    lb_username = label(info, "lb_username", QString());
    lb_username->setMinimumSize(250, 30);
    infoGrid->addWidget(lb_username, 0, 1);
    caption = label(info, "labelName", "姓    名：");
    caption->setMaximumWidth(80);
    infoGrid->addWidget(caption, 1, 0);
    lb_name = label(info, "lb_name", QString());
    lb_name->setMinimumHeight(30);
    infoGrid->addWidget(lb_name, 1, 1);
    caption = label(info, "labelCompany", "部    门：");
    caption->setMaximumWidth(80);
    infoGrid->addWidget(caption, 2, 0);
    lb_company = label(info, "lb_company", QString());
    lb_company->setMinimumHeight(30);
    infoGrid->addWidget(lb_company, 2, 1);
    grid->addWidget(info, 0, 0);

    auto* password = new QGroupBox("密码管理", this);
    password->setObjectName("groupBoxPassword");
    // This group has no layout, so its children sit at fixed coordinates. The button ends at 110 +
    // 23 = 133, which the minimum height of 150 keeps inside the frame.
    password->setMinimumHeight(150);
    label(password, "labelPassword", "输入密码：")->setGeometry(54, 68, 60, 25);
    le_oldpassword = new QLineEdit(password);
    le_oldpassword->setObjectName("le_oldpassword");
    le_oldpassword->setEchoMode(QLineEdit::Password);
    le_oldpassword->setGeometry(120, 70, 171, 20);
    bt_ok = new QPushButton("确定", password);
    bt_ok->setObjectName("bt_ok");
    bt_ok->setGeometry(150, 110, 75, 23);
    bt_ok->setMaximumWidth(120);
    grid->addWidget(password, 1, 0);

    m_titleBar->setTitleContent("个人信息", 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(bt_ok, &QPushButton::clicked, this, &PersonalInfoFrm::configOldPassword);

    m_userName = e3d::IEngineContext::Instance()->GetUserName();
    m_db = e3d::IEngineContext::Instance()->GetDatabase();
    QString name;
    QString company;
    // The record is read after the connection is known to be open, and the labels are filled when
    // the read succeeds. Otherwise they stay blank without a message; the slot below tries to open
    // the database again and reports that error.
    if ((m_db.isOpen() || m_db.open()) && AccountStore(m_db).personalInfo(m_userName, &name, &company)) {
        lb_username->setText(m_userName);
        lb_name->setText(name);
        lb_company->setText(company);
    }
}

PersonalInfoFrm::~PersonalInfoFrm() = default;

void PersonalInfoFrm::configOldPassword()
{
    auto tell = [this](const QString& text) {
        myMessageBox::showMyMessageBox(this, "提示", text, MsgInformation, MsgButtonOk, true);
    };
    if (le_oldpassword->text().isEmpty()) {
        tell("请输入密码！");
        return;
    }
    if (!m_db.isOpen() && !m_db.open()) {
        myMessageBox::showMyMessageBox(this, "Database Error", m_db.lastError().text(), MsgCritical, MsgButtonOk, true);
        return;
    }
    AccountStore store(m_db);
    bool dbOk = false;
    const bool right = store.checkPassword(m_userName, le_oldpassword->text(), &dbOk);
    // dbOk has to be tested before the result: a failed query also yields no match, and would
    // otherwise be reported to the user as a wrong password.
    if (!dbOk) {
        myMessageBox::showMyMessageBox(this, "Database Error", store.lastError(), MsgCritical, MsgButtonOk, true);
        return;
    }
    if (!right) {
        tell("密码错误，请重新输入！");
        return;
    }
    // The new dialog does not ask for the current password, so it must stay behind the check
    // above. exec() blocks until it closes, which lets it live on the stack.
    RevisePasswordFrm dialog;
    dialog.exec();
}
