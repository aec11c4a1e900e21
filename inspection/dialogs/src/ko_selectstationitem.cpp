/*
 * Lets the user pick one observation of a station to compare with, in a modal dialog. initDlg goes
 * from an observation to its station, and initStation reads and sorts that station's observations
 * and fills the combo box. Row i of the box stands for m_items[i], which is how a change of row
 * becomes the chosen m_item. The buttons only record m_result and close, so the caller reads both
 * members afterwards.
 */
#include "patrolcore/ko_selectstationitem.h"

#include "DialogForm.h"

#include <patrolcore/KoRecords.h>

#include <QComboBox>

using namespace dlgform;

ko_selectstationitem::ko_selectstationitem(QWidget* parent) : BaseDialog(parent)
{
    begin(this, "ko_selectstationitem", 403, 105);
    QGridLayout* g = grid(this, "gridLayout");
    g->addWidget(label(this, "label", QStringLiteral("比较对象")), 0, 0);
    comboBox_compare = named<QComboBox>(this, "comboBox_compare");
    g->addWidget(comboBox_compare, 0, 1, 1, 3);
    pushButton_ok = button(this, "pushButton_ok", QStringLiteral("确定"));
    g->addWidget(pushButton_ok, 1, 0, 1, 2);
    g->addItem(hspace(87, 20), 1, 2);
    pushButton_cancle = button(this, "pushButton_cancle", QStringLiteral("取消"));
    g->addWidget(pushButton_cancle, 1, 3);
    title(this, QStringLiteral("测站选择"), TitleCloseOnly);
    updateLayout();
    pushButton_ok->setEnabled(false);  // nothing to choose yet
    connect(comboBox_compare, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ko_selectstationitem::OnChangeItem);
    connect(pushButton_ok, &QPushButton::clicked, this, &ko_selectstationitem::OnClickedOK);
    connect(pushButton_cancle, &QPushButton::clicked, this, &ko_selectstationitem::OnClickedCancle);
    setModal(true);
}

ko_selectstationitem::~ko_selectstationitem() = default;

void ko_selectstationitem::initDlg(const Ko_StationItem& item)
{
    // GetParent is called on a copy because the parameter is const. If no station comes back, the
    // list stays empty and 确定 stays disabled.
    Ko_Station station;
    if (!Ko_StationItem(item).GetParent(5, station))
        return;
    initStation(station);
}

void ko_selectstationitem::initStation(Ko_StationBase& station)
{
    std::vector<Ko_StationItem> items;
    if (!station.GetItems(items))
        return;
    Ko_StationBase::SortStations(items);
    // m_items must be set before fill: the first row inserted into an empty combo box becomes
    // current at once, and OnChangeItem then looks it up in m_items.
    m_items = items;
    fill();
}

void ko_selectstationitem::fill()
{
    for (size_t i = 0; i < m_items.size(); ++i)
        comboBox_compare->insertItem(int(i), QString::fromStdString(m_items[i].obdata.ToQString()));
    pushButton_ok->setEnabled(!m_items.empty());
}

void ko_selectstationitem::OnChangeItem(int index)
{
    // An emptied combo box reports index -1, which must not reach the vector.
    if (index >= 0 && size_t(index) < m_items.size())
        m_item = m_items[size_t(index)];
}

void ko_selectstationitem::OnClickedOK(bool)
{
    if (m_items.empty())
        return;  // an empty list offers nothing to compare with
    m_result = 1;
    close();
}

void ko_selectstationitem::OnClickedCancle(bool)
{
    m_result = 0;
    close();
}
