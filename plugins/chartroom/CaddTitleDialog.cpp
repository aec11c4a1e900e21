/*
 * Takes the title text and font: a picked font is stored and shown in the line edit at once, the
 * text is read only on OK, which sets m_isOk and closes.
 */
#include "CaddTitleDialog.h"

#include <QFontDialog>

CaddTitleDialog::CaddTitleDialog(QWidget* parent) : BaseDialog(parent)
{
    setupUi(this);
    m_titleBar->setTitleContent(QStringLiteral("添加图名"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(pushButton, &QPushButton::clicked, this, &CaddTitleDialog::showFontDia);
    connect(bt_ok, &QPushButton::clicked, this, &CaddTitleDialog::addTitleToMap);
    // Return in the line edit confirms.
    bt_ok->setDefault(true);
    m_title = QString();
    m_font.setFamily(QStringLiteral("simSun"));
    m_font.setPointSize(8);
    m_font.setWeight(8);
    m_isOk = false;
}

void CaddTitleDialog::showFontDia()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, this);
    // On cancel the returned font is not the user's choice, so m_font and the line edit stay
    // unchanged.
    if (!ok)
        return;
    m_font = font;
    lineEdit->setFont(font);
}

void CaddTitleDialog::addTitleToMap()
{
    m_title = lineEdit->text();
    m_isOk = true;
    close();
}
