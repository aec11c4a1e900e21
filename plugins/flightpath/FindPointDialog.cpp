/*
 * Builds the entry window in code and turns its three buttons into signals. A click runs a slot
 * here; the two accepting buttons first pass the field texts through read(), which stores the
 * numbers in m_longitude and m_latitude, and only then emit, so a listener finds both members up
 * to date. None of the slots hides or closes the window: that is left to whoever receives the
 * signals.
 */
#include "FindPointDialog.h"

#include <framekit/myMessageBox.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

find_airpoint_dlg::find_airpoint_dlg(QWidget* parent) : BaseWindow(parent)
{
    setObjectName("find_airpoint_dlg");
    resize(276, 228);
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout_2");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    // The label and the edit belong to the window from the start; the line layout gets its owner
    // through addLayout.
    auto row = [&](int r, const char* layoutName, const char* labelName, const char* text, const char* editName) {
        auto* line = new QHBoxLayout();
        line->setObjectName(layoutName);
        line->setSpacing(6);
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(labelName);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(editName);
        line->addWidget(label);
        line->addWidget(edit);
        grid->addLayout(line, r, 0);
        return edit;
    };
    lineEdit_longitude = row(0, "horizontalLayout", "label", "经度：", "lineEdit_longitude");
    lineEdit_latitude = row(1, "horizontalLayout_2", "label_2", "纬度：", "lineEdit_latitude");
    auto* buttons = new QGridLayout();
    buttons->setObjectName("gridLayout");
    buttons->setSpacing(6);
    auto button = [&](int column, const char* objectName, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(objectName);
        buttons->addWidget(b, 0, column);
        return b;
    };
    QPushButton* cancel = button(0, "pushButton_cancel", "取消");
    QPushButton* in = button(1, "pushButton_in", "导入");
    QPushButton* ok = button(2, "pushButton_ok", "导入完成");
    grid->addLayout(buttons, 2, 0);
    m_titleBar->setTitleContent(QString::fromUtf8("定位点"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    // width() is the 276 set by the resize above, so that call has to stay ahead of this one.
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(cancel, &QPushButton::clicked, this, &find_airpoint_dlg::SlotFind_PointClose);
    connect(ok, &QPushButton::clicked, this, &find_airpoint_dlg::SlotFind_PointOk);
    connect(in, &QPushButton::clicked, this, &find_airpoint_dlg::SlotFind_PointIn);
}

// readPosition writes the two members only when both texts pass, so a refused entry leaves the
// last accepted position in place. Only the leading number of a field counts: "12abc" is taken as
// 12, while a longitude of 181 brings up the warning.
bool find_airpoint_dlg::read()
{
    QString error;
    if (readPosition(lineEdit_longitude->text(), lineEdit_latitude->text(), m_longitude, m_latitude, error))
        return true;
    myMessageBox::showMyMessageBox(this, QString::fromUtf8("定位点"), error, MsgWarning, MsgButtonOk, true);
    return false;
}

void find_airpoint_dlg::SlotFind_PointClose()
{
    emit SignalFind_pointClose();
}

void find_airpoint_dlg::SlotFind_PointOk()
{
    if (read())
        emit SignalFind_pointOk();
}

void find_airpoint_dlg::SlotFind_PointIn()
{
    if (!read())
        return;
    // The fields can be emptied before the signal goes out because read() has already stored the
    // numbers; a listener must use the members, not the texts.
    lineEdit_longitude->clear();
    lineEdit_latitude->clear();
    emit SignalFind_pointIn();
}
