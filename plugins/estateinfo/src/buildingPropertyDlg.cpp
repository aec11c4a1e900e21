/*
 * Builds the dock's widget tree by hand in the constructor, with Qt's parent ownership deleting
 * the parts along with the dock.
 */
#include "buildingPropertyDlg.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

buildingPropertyDlg::buildingPropertyDlg(QWidget* parent) : QDockWidget(parent)
{
    // QMainWindow's saveState and restoreState tell dock widgets apart by their object names.
    if (objectName().isEmpty())
        setObjectName("buildingPropertyDlg");
    resize(287, 510);
    setWindowTitle(QStringLiteral("不动产信息查询结果"));
    auto* widget = new QWidget(this);
    widget->setObjectName("widget");
    auto* grid = new QGridLayout(widget);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* vertical = new QVBoxLayout;
    vertical->setObjectName("verticalLayout");
    vertical->setSpacing(0);
    vHeader = new QTableView(widget);
    vHeader->setObjectName("vHeader");
    vHeader->setShowGrid(true);
    vHeader->horizontalHeader()->setVisible(true);
    vHeader->horizontalHeader()->setStretchLastSection(true);
    vertical->addWidget(vHeader);
    vertical->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Three parts go to the table and five to the spacer: of 480 pixels the table gets about 180.
    vertical->setStretch(0, 3);
    vertical->setStretch(1, 5);
    grid->addLayout(vertical, 0, 0, 1, 1);
    setWidget(widget);
}
