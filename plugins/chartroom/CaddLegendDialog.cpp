/*
 * Collects the legend's box size and two fonts: a font is stored as soon as it is picked, while
 * the size is read only on OK, which then sets m_isOk and closes.
 */
#include "CaddLegendDialog.h"

#include <QFontDialog>

CaddLegendDialog::CaddLegendDialog(QWidget* parent) : BaseDialog(parent)
{
    setupUi(this);
    m_titleBar->setTitleContent(QStringLiteral("添加图例"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(pushButton, &QPushButton::clicked, this, &CaddLegendDialog::addLegendToMap);
    connect(bt_btFont, &QPushButton::clicked, this, &CaddLegendDialog::showLegendFontDia);
    connect(bt_lbFont, &QPushButton::clicked, this, &CaddLegendDialog::showClassFontDia);
    // Return in a size box confirms.
    pushButton->setDefault(true);
    m_classFont = QFont(QStringLiteral("simSun"), 8, 8, false);
    m_titleFont = QFont(QStringLiteral("simSun"), 8, 8, false);
    // Starting sizes, which are also the result if the user changes nothing: OK then gives m_width
    // 30 and m_height 15.
    sb_width->setValue(30);
    sb_height->setValue(15);
    m_isOk = false;
}

void CaddLegendDialog::showLegendFontDia()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, this);
    // Cancelling the font dialog leaves ok false, and the earlier font stays in force.
    if (!ok)
        return;
    m_titleFont = font;
    bt_btFont->setFont(font);
}

void CaddLegendDialog::showClassFontDia()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, this);
    if (!ok)
        return;
    m_classFont = font;
    // The button takes on the picked font and so serves as its preview.
    bt_lbFont->setFont(font);
}

void CaddLegendDialog::addLegendToMap()
{
    m_width = sb_width->value();
    m_height = sb_height->value();
    m_isOk = true;
    close();
}
