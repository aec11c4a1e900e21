/*
 * Builds a frameless dialog in code: a title bar with a close button, a wrapped text and a centred
 * row of three buttons, of which those the type does not call for are then hidden. The buttons end
 * in done(), whose Accepted or Rejected value ends the loop that exec() waits in and becomes its
 * result. Mouse events are handed to m_drag, because a window without a native frame has no system
 * title bar to be dragged by.
 */
#include "mymessagebox.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyleOption>
#include <QToolButton>

namespace {
// Shared by the cancel and return buttons, which both reject the dialog.
const char* kCancelStyle =
    "QPushButton{color:#FFFFFF;font:10pt '微软雅黑';background:#F5A623;border:1px solid #EBEBEB;border-radius:4px;}"
    "QPushButton:hover{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #F5A623,stop:1 #FF8C00);}";
const char* kOkStyle =
    "QPushButton{color:#FFFFFF;font:10pt '微软雅黑';background:#399D2B;border:1px solid #EBEBEB;border-radius:4px;}"
    "QPushButton:hover{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #399D2B,stop:1 #70BE1A);}";
}

MyMessageBox::MyMessageBox(const QString& title, const QString& text, int type, QWidget* parent)
    : QDialog(parent), m_type(type)
{
    // The style sheet set further down selects "#MyMessageBox", so this name and that selector
    // must change together or the border and white background are lost. Selecting by name also
    // keeps the border off the child widgets.
    setObjectName("MyMessageBox");
    resize(381, 212);
    setWindowTitle("Dialog");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(9, 0, 9, 9);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName("widget");
    titleBar->setFixedHeight(40);
    auto* tl = new QHBoxLayout(titleBar);
    tl->setSpacing(0);
    tl->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(titleBar);
    m_title->setObjectName("label_9");
    m_title->setStyleSheet("font-family:'微软雅黑';font-size:16px;font-weight:bold;color:black;background:transparent;");
    m_close = new QToolButton(titleBar);
    m_close->setObjectName("toolButton_2");
    m_close->setFixedSize(25, 25);
    m_close->setIcon(QIcon(":/img/public/close.png"));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setStyleSheet("background-color: transparent;");
    tl->addWidget(m_title);
    tl->addItem(new QSpacerItem(166, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tl->addWidget(m_close);
    grid->addWidget(titleBar, 0, 0, 1, 3);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0, 1, 3);

    m_text = new QLabel(this);
    m_text->setObjectName("label_3");
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setStyleSheet("font-family:'微软雅黑';font-size:16px;color:black;background:transparent;");
    m_text->setWordWrap(true);
    grid->addWidget(m_text, 2, 0, 1, 3);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0, 1, 3);

    auto* buttons = new QWidget(this);
    buttons->setObjectName("widget_2");
    buttons->setFixedHeight(40);
    m_buttonRow = new QHBoxLayout(buttons);
    m_buttonRow->setObjectName("horizontalLayout_2");
    m_buttonRow->setSpacing(6);
    m_buttonRow->setContentsMargins(0, 0, 0, 0);
    // The buttons are children of the row widget, which deletes them. The lambda holds references
    // to locals and must not outlive the constructor.
    auto makeButton = [&](const char* name, const QString& label, const char* style) {
        auto* b = new QPushButton(label, buttons);
        b->setObjectName(name);
        b->setFixedSize(110, 40);
        b->setStyleSheet(style);
        return b;
    };
    m_cancel = makeButton("pushButton_cancel", QStringLiteral("取消"), kCancelStyle);
    m_return = makeButton("pushButton_return", QStringLiteral("返回"), kCancelStyle);
    m_ok = makeButton("pushButton_OK", QStringLiteral("确定"), kOkStyle);
    // This spacer and its twin after the buttons stretch equally, and hidden buttons take no room
    // in the layout, so whichever buttons remain stay centred.
    m_buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_buttonRow->addWidget(m_cancel);
    m_buttonRow->addWidget(m_return);
    m_buttonRow->addWidget(m_ok);
    m_buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addWidget(buttons, 4, 0, 1, 3);

    // Qt::Window replaces the dialog window type but still makes the box a top-level window when
    // it has a parent. Setting flags hides a visible widget, so it belongs before the box is
    // shown.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    connect(m_ok, &QPushButton::clicked, this, &MyMessageBox::slotOKClicked);
    connect(m_cancel, &QPushButton::clicked, this, &MyMessageBox::slotCancelClicked);
    connect(m_return, &QPushButton::clicked, this, &MyMessageBox::slotCancelClicked);
    // Closing a visible QDialog rejects it, so exec() returns 0 here just as it does for the
    // cancel button.
    connect(m_close, &QToolButton::clicked, this, &QDialog::close);
    setStyleSheet("#MyMessageBox{border:2px solid #399D2B; border-radius: 4px;background: #FFFFFF;}");
    m_title->setText(title);
    m_text->setText(text);

    switch (type) {
    case 0:
        m_return->hide();
        // Two buttons take 110 + 30 + 110 = 250 of the 363 pixels inside the margins. With three,
        // a gap of 30 would need 390, so the other types keep the gap of 6.
        m_buttonRow->setSpacing(30);
        break;
    case 1:
        m_cancel->hide();
        m_return->hide();
        break;
    case 10:
        m_cancel->hide();
        m_ok->hide();
        break;
    default:
        break;
    }
}

MyMessageBox::~MyMessageBox() = default;

QString MyMessageBox::title() const { return m_title->text(); }
QString MyMessageBox::text() const { return m_text->text(); }

int MyMessageBox::exec()
{
    // The log keeps what the operator was asked and what was answered. The
    // title is kept aside: the box can go with its parent while it is up.
    const QString shownTitle = title();
    qInfo() << "MyMessageBox shown" << shownTitle << text() << m_type;
    // If the box is destroyed while it is up, QDialog::exec() returns Rejected. From here on only
    // locals may be used, since members can be gone.
    const int result = QDialog::exec();
    qInfo() << "MyMessageBox closed" << result << shownTitle;
    return result;
}

void MyMessageBox::slotOKClicked() { done(QDialog::Accepted); }
void MyMessageBox::slotCancelClicked() { done(QDialog::Rejected); }

// A press on a button is taken by that button and does not arrive here, so dragging starts from
// the rest of the box.
void MyMessageBox::mousePressEvent(QMouseEvent* e)
{
    m_drag.press(e);
    QDialog::mousePressEvent(e);
}

void MyMessageBox::mouseMoveEvent(QMouseEvent* e)
{
    m_drag.move(this, e);
    QDialog::mouseMoveEvent(e);
}

void MyMessageBox::mouseReleaseEvent(QMouseEvent* e)
{
    m_drag.release();
    QDialog::mouseReleaseEvent(e);
}

void MyMessageBox::paintEvent(QPaintEvent*)
{
    paintStyleSheet(this);
}

// The meta-object code lives with the class, so a program using only this
// class does not pull in every other class of the library.
#include "moc_mymessagebox.cpp"
