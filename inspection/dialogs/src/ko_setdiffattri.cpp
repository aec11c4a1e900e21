/*
 * Asks for one line of free text. Each edit is copied to m_attri as typed, blanks included, so the
 * text is ready before a button is pressed. The buttons set m_result to 1 or 0 and close the
 * dialog, and the caller reads both members after that.
 */
#include "patrolcore/ko_setdiffattri.h"

#include "DialogForm.h"

#include <QLineEdit>

using namespace dlgform;

ko_setdiffattri::ko_setdiffattri(QWidget* parent) : BaseDialog(parent)
{
    begin(this, "ko_setdiffattri", 227, 69);
    QGridLayout* outer = grid(this, "gridLayout_2");
    lineEdit_diffattri = named<QLineEdit>(this, "lineEdit_diffattri");
    outer->addWidget(lineEdit_diffattri, 0, 0);
    QGridLayout* buttons = innerGrid("gridLayout");
    pushButton_OK = button(this, "pushButton_OK", QStringLiteral("确定"));
    pushButton_Cancle = button(this, "pushButton_Cancle", QStringLiteral("取消"));
    buttons->addWidget(pushButton_OK, 0, 0);
    buttons->addItem(hspace(), 0, 1);
    buttons->addWidget(pushButton_Cancle, 0, 2);
    outer->addLayout(buttons, 1, 0);
    title(this, QStringLiteral("自定义异常属性"), TitleCloseOnly);
    updateLayout();
    // Starting at 0 makes a close from the title bar count as a cancel, since only OnOk sets 1.
    m_result = 0;
    connect(lineEdit_diffattri, &QLineEdit::textChanged, this, &ko_setdiffattri::OnChangeAttri);
    connect(pushButton_OK, &QPushButton::clicked, this, &ko_setdiffattri::OnOk);
    connect(pushButton_Cancle, &QPushButton::clicked, this, &ko_setdiffattri::OnCancle);
}

ko_setdiffattri::~ko_setdiffattri() = default;

void ko_setdiffattri::OnChangeAttri(const QString& text)
{
    m_attri = text;
}

void ko_setdiffattri::OnOk()
{
    m_result = 1;
    close();
}

void ko_setdiffattri::OnCancle()
{
    m_result = 0;
    close();
}
