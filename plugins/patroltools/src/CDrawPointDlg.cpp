/*
 * Builds the name and attribute form and keeps its answers in public members. The attribute box
 * writes through to m_attri on each text change, while the name is copied only on OK.
 * LoadAttriList must come before SetEditNode, because filling the box resets its text. OK reports
 * by signal and leaves the dialog open, so the opener can turn the input down and let the user try
 * again.
 */
#include "CDrawPointDlg.h"

#include <patrolcore/KoRecords.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

CDrawPointDlg::CDrawPointDlg(QWidget* parent) : BaseWindow(parent)
{
    setObjectName("CDrawPointDlg");
    setWindowTitle("CDrawPointDlg");
    setWindowFlags(windowFlags() | Qt::Window);
    auto* outer = new QGridLayout(this);
    outer->setObjectName("gridLayout_4");
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);

    auto* nameRow = new QGridLayout();
    nameRow->setObjectName("gridLayout");
    nameRow->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("名称："), this);
    label->setObjectName("label");
    lineEditTitle = new QLineEdit(this);
    lineEditTitle->setObjectName("lineEditTitle");
    nameRow->addWidget(label, 0, 0);
    nameRow->addWidget(lineEditTitle, 0, 1);

    auto* attriRow = new QGridLayout();
    attriRow->setObjectName("gridLayout_2");
    attriRow->setSpacing(6);
    auto* labelAttri = new QLabel(QStringLiteral("属性："), this);
    labelAttri->setObjectName("label_attri");
    combox_attri = new QComboBox(this);
    combox_attri->setObjectName("combox_attri");
    combox_attri->setEditable(true);
    attriRow->addWidget(labelAttri, 0, 0);
    attriRow->addWidget(combox_attri, 0, 1);

    auto* buttons = new QGridLayout();
    buttons->setObjectName("gridLayout_3");
    buttons->setSpacing(6);
    pushButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    pushButtonCancel->setObjectName("pushButtonCancel");
    pushButtonOK = new QPushButton(QStringLiteral("确定"), this);
    pushButtonOK->setObjectName("pushButtonOK");
    buttons->addWidget(pushButtonCancel, 0, 0);
    buttons->addItem(new QSpacerItem(41, 17, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    buttons->addWidget(pushButtonOK, 0, 2);

    outer->addLayout(nameRow, 0, 0);
    outer->addLayout(attriRow, 1, 0);
    outer->addLayout(buttons, 2, 0);
    resize(214, 99);

    m_titleBar->setTitleContent(QStringLiteral("添加特殊点"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    combox_attri->setCurrentIndex(-1);
    // editTextChanged covers typing as well as picking an entry from the list, so m_attri follows
    // both ways of input.
    connect(combox_attri, &QComboBox::editTextChanged, this, &CDrawPointDlg::SlotAttri);
    connect(pushButtonOK, &QPushButton::clicked, this, &CDrawPointDlg::SlotOK);
    connect(pushButtonCancel, &QPushButton::clicked, this, &CDrawPointDlg::SlotClose);
    m_name.clear();
}

CDrawPointDlg::~CDrawPointDlg() = default;

void CDrawPointDlg::LoadAttriList(int type)
{
    if (type != 16)
        return;
    // The lists are appended to, not replaced, so a second call on the same dialog would offer the
    // entries twice. All three sections are kept, though only the points are shown, because OK
    // rewrites the file from the whole of m_attris.
    const attrihistory::Sections read = attrihistory::load();
    m_attris.polygon << read.polygon;
    m_attris.area << read.area;
    m_attris.point << read.point;
    combox_attri->insertItems(0, m_attris.point);
    // Inserting into an empty box selects its first entry; -1 deselects it, so a new point starts
    // with no attribute instead of the first one on file.
    combox_attri->setCurrentIndex(-1);
}

void CDrawPointDlg::SetEditNode(const Special_Point& point)
{
    if (point.type != 16)
        return;
    m_titleBar->setTitleContent(QStringLiteral("编辑特殊点"), 10);
    lineEditTitle->setText(QString::fromStdString(point.name));
    combox_attri->setEditText(QString::fromStdString(point.attri));
}

void CDrawPointDlg::SlotOK()
{
    // The name has to be copied before SignalOK, since the opener reads m_name inside its slot.
    m_name = lineEditTitle->text();
    attrihistory::remember(m_attris, m_attris.point, m_attri);
    emit SignalOK();
}

void CDrawPointDlg::SlotClose()
{
    // close() runs closeEvent, which emits SignalClose itself, so Cancel emits it twice. Receivers
    // have to bear the repeat.
    close();
    emit SignalClose();
}

void CDrawPointDlg::SlotAttri(QString text)
{
    m_attri = text;
}

void CDrawPointDlg::closeEvent(QCloseEvent* event)
{
    emit SignalClose();
    BaseWindow::closeEvent(event);
}
