/*
 * Builds a titled window around one empty table view. The class sets no model itself, so the code
 * that opens the window has to fill the public tableView with the obstacle's values.
 */
#include "jkCheckDlg.h"

#include <QGridLayout>
#include <QTableView>

jkCheckDlg::jkCheckDlg(QWidget* parent) : BaseWindow(parent)
{
    setObjectName("jkCheckDlg");
    resize(400, 300);
    setWindowTitle("jkCheckDlg");
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    tableView = new QTableView(this);
    tableView->setObjectName("tableView");
    grid->addWidget(tableView, 0, 0);
    m_titleBar->setTitleContent("聚类结果查询", 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
}

jkCheckDlg::~jkCheckDlg() = default;
