/*
 * Collects the data of a new account and hands it over through public members instead of a dialog
 * result code. OnOk compares the two passwords, copies the fields and marks the form accepted
 * before closing it. Empty names, empty passwords and duplicates are left to the caller, which
 * knows the existing accounts.
 */
#include "ko_newuserdlg.h"

#include "DbadminServices.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

ko_newuserdlg::ko_newuserdlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("ko_newuserdlg");
    QDialog::setWindowTitle("ko_newuserdlg");
    resize(294, 247);
    auto* fields = new QWidget(this);
    fields->setObjectName("layoutWidget");
    // Fixed coordinates: the fields end at 30 + 151 = 181, above the buttons at 200, which end at
    // 225 of the 247 high dialog.
    fields->setGeometry(30, 30, 231, 151);
    auto* grid = new QGridLayout(fields);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(0, 0, 0, 0);
    const char* labels[] = {"用户名", "主机", "密码", "确认密码"};
    const char* labelNames[] = {"label", "label_4", "label_2", "label_3"};
    // Holds the addresses of the member pointers, so the loop below sets the members themselves.
    // The four arrays run in parallel: row 1 joins "主机", label_4 and lineEdit_host. A new field
    // needs an entry in each and a higher loop limit.
    QLineEdit** edits[] = {&lineEdit_user, &lineEdit_host, &lineEdit_password, &lineEdit_repassword};
    const char* editNames[] = {"lineEdit_user", "lineEdit_host", "lineEdit_password", "lineEdit_repassword"};
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(QString::fromUtf8(labels[row]), fields);
        label->setObjectName(labelNames[row]);
        grid->addWidget(label, row, 0);
        *edits[row] = new QLineEdit(fields);
        (*edits[row])->setObjectName(editNames[row]);
        grid->addWidget(*edits[row], row, 1);
    }
    lineEdit_host->setText("%");
    lineEdit_password->setEchoMode(QLineEdit::Password);
    lineEdit_repassword->setEchoMode(QLineEdit::Password);
    auto* buttonsWidget = new QWidget(this);
    buttonsWidget->setObjectName("layoutWidget1");
    buttonsWidget->setGeometry(30, 200, 231, 25);
    auto* buttons = new QGridLayout(buttonsWidget);
    buttons->setObjectName("gridLayout_2");
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    pushButton_OK = new QPushButton(QStringLiteral("确定"), buttonsWidget);
    pushButton_OK->setObjectName("pushButton_OK");
    buttons->addWidget(pushButton_OK, 0, 0);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    pushButton_Cancle = new QPushButton(QStringLiteral("取消"), buttonsWidget);
    pushButton_Cancle->setObjectName("pushButton_Cancle");
    buttons->addWidget(pushButton_Cancle, 0, 2);

    InitTitle();
    connect(pushButton_OK, &QPushButton::clicked, this, &ko_newuserdlg::OnOk);
    connect(pushButton_Cancle, &QPushButton::clicked, this, &ko_newuserdlg::OnCancle);
    setModal(true);
}

ko_newuserdlg::~ko_newuserdlg()
{
    // The password leaves no copy behind in this object.
    m_password.fill(QChar(0));
    m_password.clear();
}

void ko_newuserdlg::InitTitle()
{
    m_titleBar->setTitleContent(QStringLiteral("新建用户"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
}

void ko_newuserdlg::OnOk()
{
    // Differing entries, such as a and b, keep the form open with m_accepted still 0. Two empty
    // entries are equal and pass; the caller rejects them.
    if (lineEdit_password->text() != lineEdit_repassword->text()) {
        dbadmin::inform(this, QStringLiteral("请输入密码一致！"));
        return;
    }
    m_user = lineEdit_user->text();
    m_host = lineEdit_host->text();
    m_password = lineEdit_password->text();
    // Must be set before the caller's exec() returns, since the caller reads nothing else to tell
    // acceptance from cancelling.
    m_accepted = 1;
    close();
}

void ko_newuserdlg::OnCancle()
{
    // The same value as the initial one, so closing the form without either button also counts as
    // cancelled.
    m_accepted = 0;
    close();
}
