/*
 * Turns the two radio buttons and two interval boxes into one graticule request when OK is
 * clicked; closing the dialog any other way leaves m_isOk false.
 */
#include "CaddFicGraticuleDialog.h"

CaddFicGraticuleDialog::CaddFicGraticuleDialog(QWidget* parent) : BaseDialog(parent)
{
    setupUi(this);
    m_titleBar->setTitleContent(QStringLiteral("添加格网"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(bt_ok, &QPushButton::clicked, this, &CaddFicGraticuleDialog::addGraticuleToMap);
    bt_ok->setDefault(true);
    rb_labelAndTickMark->setChecked(true);
    m_graticuleType = 1;
    m_isOk = false;
}

void CaddFicGraticuleDialog::addGraticuleToMap()
{
    m_lonInterval = lonInterval->value();
    m_latInterval = latInterval->value();
    // The buttons exclude each other, so just one test holds: 1 for tick marks, 2 for full grid
    // lines.
    if (rb_labelAndTickMark->isChecked())
        m_graticuleType = 1;
    if (rb_labelAndGraticule->isChecked())
        m_graticuleType = 2;
    m_isOk = true;
    close();
}
