/*
 * Lets the user type or browse for the path of a KML or KMZ pipeline file. A change of the field,
 * whether typed, chosen or set by SetLinePath, reaches m_path through textChanged. m_path
 * therefore holds the edited text after a cancel too, and m_result, which only OnOK sets to 1,
 * tells whether to take it.
 */
#include "patrolcore/ko_linepathdlg.h"

#include "DialogForm.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/InspectionDialogs.h>

#include <QLineEdit>

using namespace dlgform;

ko_linepathdlg::ko_linepathdlg(QWidget* parent) : BaseDialog(parent)
{
    begin(this, "ko_linepathdlg", 483, 109);
    QGridLayout* outer = grid(this, "gridLayout_3");
    QGridLayout* row = innerGrid("gridLayout");
    row->addWidget(label(this, "label", QStringLiteral("管线路径")), 0, 0);
    lineEdit_linepath = named<QLineEdit>(this, "lineEdit_linepath");
    row->addWidget(lineEdit_linepath, 0, 1);
    pushButton_open = button(this, "pushButton_open", QStringLiteral("浏览"));
    row->addWidget(pushButton_open, 0, 2);
    outer->addLayout(row, 0, 0);
    QGridLayout* buttons = innerGrid("gridLayout_2");
    pushButton_OK = button(this, "pushButton_OK", QStringLiteral("确定"));
    pushButton_Cancle = button(this, "pushButton_Cancle", QStringLiteral("取消"));
    buttons->addWidget(pushButton_OK, 0, 0);
    buttons->addItem(hspace(), 0, 1);
    buttons->addWidget(pushButton_Cancle, 0, 2);
    outer->addLayout(buttons, 1, 0);
    // title takes the bar's width from the dialog, so it has to follow begin, which sets that
    // width to 483.
    title(this, QStringLiteral("编辑管线路径"), TitleMinClose);
    m_result = 0;
    connect(lineEdit_linepath, &QLineEdit::textChanged, this, &ko_linepathdlg::OnChangepath);
    connect(pushButton_open, &QPushButton::clicked, this, &ko_linepathdlg::OnSetLinePath);
    connect(pushButton_OK, &QPushButton::clicked, this, &ko_linepathdlg::OnOK);
    connect(pushButton_Cancle, &QPushButton::clicked, this, &ko_linepathdlg::OnCancle);
    updateLayout();
}

ko_linepathdlg::~ko_linepathdlg() = default;

void ko_linepathdlg::SetLinePath(const QString& path)
{
    lineEdit_linepath->setText(path);
    // OnChangepath has usually done this already; when the text equals the field's, no signal
    // comes and this line covers the case.
    m_path = path;
}

void ko_linepathdlg::OnChangepath(const QString& text)
{
    m_path = text;
}

void ko_linepathdlg::OnSetLinePath(bool)
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    const QString file = ptrl::ChooseOpenFile(ctx ? ctx->GetMainWidget() : nullptr, QStringLiteral("打开管线文件"),
                                              QStringLiteral("Shape File(*.kml *.kmz *.KML *.KMZ)"));
    // An empty name means no file was chosen, and the old path stays.
    if (!file.isEmpty())
        lineEdit_linepath->setText(file);
}

void ko_linepathdlg::OnOK(bool)
{
    // Set before close, which ends a running exec and lets the caller read it.
    m_result = 1;
    close();
}

void ko_linepathdlg::OnCancle(bool)
{
    m_result = 0;
    close();
}
