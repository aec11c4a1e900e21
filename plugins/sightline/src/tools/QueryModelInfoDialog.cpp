/*
 * Sets up a two-column table without rows in a titled dialog and signals when the dialog is
 * closed. The table is a public member, so its rows can be filled from outside.
 */
#include "QueryModelInfoDialog.h"

#include <framekit/titleBar.h>

#include <QCloseEvent>
#include <QGridLayout>
#include <QTableWidget>

namespace sightline {

QueryModelInfoDialog::QueryModelInfoDialog(QWidget* parent) : BaseDialog(parent)
{
    setWindowTitle(QStringLiteral("模型查询"));
    resize(272, 373);
    queryModelTabel = new QTableWidget(0, 2, this);
    queryModelTabel->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("值")});
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->addWidget(queryModelTabel, 0, 0);
    m_titleBar->setTitleContent(QStringLiteral("模型查询"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
}

void QueryModelInfoDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Directly connected slots run inside the close event, before Qt hides the window.
    emit afterClose();
}

} // namespace sightline
