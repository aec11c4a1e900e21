/*
 * Shows the two arrow pictures as icons and, on OK, translates the selected row into the resource
 * path of its picture, which the caller finds in m_northPath.
 */
#include "CaddNorthDialog.h"

CaddNorthDialog::CaddNorthDialog(QWidget* parent) : BaseDialog(parent)
{
    setupUi(this);
    m_titleBar->setTitleContent(QStringLiteral("添加指北针"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(pushButton, &QPushButton::clicked, this, &CaddNorthDialog::addNorthToMap);
    pushButton->setDefault(true);
    listView->setViewMode(QListView::IconMode);
    listView->setMovement(QListView::Static);
    listView->setIconSize(QSize(100, 100));
    listView->setGridSize(QSize(100, 100));
    listView->setResizeMode(QListView::Adjust);
    // Row order matters: the row number is later used as index into m_pathList, so a new arrow
    // needs its item and its path at the same position.
    m_item1 = new QStandardItem(QIcon(QStringLiteral(":/Chartroom/images/North1.png")), QStringLiteral("指北针1"));
    m_item2 = new QStandardItem(QIcon(QStringLiteral(":/Chartroom/images/North2.png")), QStringLiteral("指北针2"));
    m_model = new QStandardItemModel(this);
    m_model->appendRow(m_item1);
    m_model->appendRow(m_item2);
    listView->setModel(m_model);
    m_pathList << QStringLiteral(":/Chartroom/images/North1.png") << QStringLiteral(":/Chartroom/images/North2.png");
    m_isOk = false;
}

void CaddNorthDialog::addNorthToMap()
{
    int row = listView->currentIndex().row();
    // Without a selection currentIndex() is invalid and its row is -1; row 0 is taken instead, so
    // m_northPath becomes North1.png.
    if (row < 0 || row >= m_pathList.size())
        row = 0;
    m_northPath = m_pathList.at(row);
    m_isOk = true;
    close();
}
