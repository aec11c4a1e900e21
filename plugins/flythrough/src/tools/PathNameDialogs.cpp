/*
 * Builds two small dialogs that ask for a path name and check it before they close. Both OK slots
 * go through acceptName(), which shows the reason for a refusal and leaves the dialog open for
 * another try. The naming dialog shows itself and hands its result over by signal; the rename
 * dialog waits for its caller to run it and then to read the text.
 */
#include "PathNameDialogs.h"

#include "RoadFile.h"

#include <framekit/myMessageBox.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace flythrough {

namespace {

QPushButton* button(QWidget* parent, const char* objectName, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    // The object name is what connectSlotsByName() later matches against the on_..._clicked slots.
    b->setObjectName(objectName);
    return b;
}

} // namespace

// The name is converted to UTF-8 and back first: half of a surrogate pair has no UTF-8 form and
// returns as something else. This has to come before validPathName(), which sees only the
// converted text, where the loss no longer shows.
bool acceptName(QWidget* parent, const QString& name)
{
    QString why;
    if (QString::fromStdString(name.toStdString()) != name) // a half of a surrogate pair
        why = QStringLiteral("路径名称含有不能保存的字符");
    else if (validPathName(name.toStdString(), &why))
        return true;
    myMessageBox::showMyMessageBox(parent, QStringLiteral("提示"), why, MsgWarning, MsgButtonOk, true);
    return false;
}

PathNameDialog::PathNameDialog(QWidget* parent) : BaseDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName("PathNameDialog");
    setWindowTitle(QStringLiteral("路径名称"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* row = new QHBoxLayout();
    row->setObjectName("horizontalLayout");
    row->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("&路径名称："), this);
    label->setObjectName("label");
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName("lineEdit");
    // The "&" in the label makes a shortcut, and the buddy is the field that receives the focus
    // from it.
    label->setBuddy(lineEdit);
    row->addWidget(label);
    row->addWidget(lineEdit);
    grid->addLayout(row, 0, 0);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName("horizontalLayout_2");
    buttons->setSpacing(6);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okBtn = button(this, "okBtn", QStringLiteral("确定"));
    cancelBtn = button(this, "cancelBtn", QStringLiteral("取消"));
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    grid->addLayout(buttons, 1, 0);
    okBtn->setDefault(true); // Return answers OK
    QMetaObject::connectSlotsByName(this);
    m_titleBar->setTitleContent(QStringLiteral("路径命名"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    setFixedSize(270, 90 + 30);
    hide();
    // The dialog is visible once constructed, so the creator needs no show() of its own.
    show();
}

// The text is taken first, then accept() hides the dialog, and only then is the signal sent, so
// the receivers run with the dialog already closed. A refused name sends no signal.
void PathNameDialog::on_okBtn_clicked()
{
    const QString text = lineEdit->text();
    if (!acceptName(this, text))
        return;
    accept();
    emit S_OKClicked(1, text);
}

void PathNameDialog::on_cancelBtn_clicked()
{
    reject();
}

// Unlike PathNameDialog this one does not show itself; exec() does that, after the window flags
// below have been set.
PathRenameDialog::PathRenameDialog(QWidget* parent) : BaseDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName("PathRenameDialog");
    setWindowTitle(QStringLiteral("路径重命名"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* row = new QHBoxLayout();
    row->setObjectName("horizontalLayout");
    row->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("&重命名："), this);
    label->setObjectName("label");
    renameLE = new QLineEdit(this);
    renameLE->setObjectName("renameLE");
    label->setBuddy(renameLE);
    row->addWidget(label);
    row->addWidget(renameLE);
    grid->addLayout(row, 0, 0);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName("horizontalLayout_2");
    buttons->setSpacing(6);
    okBtn = button(this, "okBtn", QStringLiteral("确定"));
    cancelBtn = button(this, "cancelBtn", QStringLiteral("取消"));
    buttons->addWidget(okBtn);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(cancelBtn);
    grid->addLayout(buttons, 1, 0);
    okBtn->setDefault(true); // Return answers OK
    QMetaObject::connectSlotsByName(this);
    m_titleBar->setTitleContent(QStringLiteral("路径重命名"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    setFixedSize(240, 90 + 30);
    // Kept frameless (its own title bar stays), on top of the main window,
    // and a window of its own: the frame's flags carry no window type, and
    // with the main window as parent the dialog would be a child widget
    // under the 3D view while its modal loop blocks the program.
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::WindowStaysOnTopHint);
}

// The field keeps its text after the dialog closes. Read it only after exec() returned Accepted,
// since a cancelled dialog returns whatever was typed, unchecked.
QString PathRenameDialog::getNewName() const
{
    return renameLE->text();
}

void PathRenameDialog::on_okBtn_clicked()
{
    if (!acceptName(this, renameLE->text()))
        return;
    accept();
}

void PathRenameDialog::on_cancelBtn_clicked()
{
    reject();
}

} // namespace flythrough
