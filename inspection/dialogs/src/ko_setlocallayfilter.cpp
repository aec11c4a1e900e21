/*
 * Lets the user choose which image suffixes count as layers, in a modal dialog. The two check
 * boxes are read only when 确定 is pressed; OnOk then turns them into file name patterns in
 * m_filters and sets m_result to 1. Cancelling leaves the patterns untouched.
 */
#include "patrolcore/ko_setlocallayfilter.h"

#include "DialogForm.h"

#include <QCheckBox>

using namespace dlgform;

ko_setlocallayfilter::ko_setlocallayfilter(QWidget* parent) : BaseDialog(parent)
{
    begin(this, "ko_setlocallayfilter", 204, 124);
    QGridLayout* outer = grid(this, "gridLayout_3");
    QGridLayout* boxes = innerGrid("gridLayout");
    checkBox_tif = checkBox(this, "checkBox_tif", QStringLiteral("tif/TIFF"));
    checkBox_tif->setChecked(true);
    checkBox_jpg = checkBox(this, "checkBox_jpg", QStringLiteral("jpg/JPG"));
    boxes->addWidget(checkBox_tif, 0, 0);
    boxes->addWidget(checkBox_jpg, 1, 0);
    outer->addLayout(boxes, 0, 0);
    QGridLayout* buttons = innerGrid("gridLayout_2");
    pushButton_OK = button(this, "pushButton_OK", QStringLiteral("确定"));
    pushButton_Cancle = button(this, "pushButton_Cancle", QStringLiteral("取消"));
    buttons->addWidget(pushButton_OK, 0, 0);
    buttons->addWidget(pushButton_Cancle, 0, 1);
    outer->addLayout(buttons, 1, 0);
    title(this, QStringLiteral("设置有效图层后缀"), TitleCloseOnly);
    updateLayout();
    m_result = 0;
    connect(pushButton_OK, &QPushButton::clicked, this, &ko_setlocallayfilter::OnOk);
    connect(pushButton_Cancle, &QPushButton::clicked, this, &ko_setlocallayfilter::OnCancle);
    setModal(true);
}

ko_setlocallayfilter::~ko_setlocallayfilter() = default;

void ko_setlocallayfilter::OnOk()
{
    // Each ticked box adds a lower-case and an upper-case pattern, tif before jpg. Both ticked
    // give *.tif, *.TIFF, *.jpg, *.JPG; with neither ticked nothing is added, and the dialog still
    // counts as accepted.
    if (checkBox_tif->isChecked())
        m_filters << QStringLiteral("*.tif") << QStringLiteral("*.TIFF");
    if (checkBox_jpg->isChecked())
        m_filters << QStringLiteral("*.jpg") << QStringLiteral("*.JPG");
    m_result = 1;
    close();
}

void ko_setlocallayfilter::OnCancle()
{
    m_result = 0;
    close();
}
