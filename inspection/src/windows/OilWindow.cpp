// The oilfield tree: its kinds, loading and menus.
#include "patrolcore/OilWindow.h"

#include "WindowMaker.h"

#include "patrolcore/Workers.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {
// A widget needs a widget application: a headless process (a core tool or
// test) gets no window, as before any window registered.
const bool registered = (T3dFactory::RegisterMaker("OilWindow", &ptrl::MakeWindow<OilWindow>), true);
}

// 28 is the survey area at the top of this tree and 29 the stations under it, the same numbers
// that loading, tooltips and menus use.
OilWindow::OilWindow(QWidget* parent)
    : KoTreeWindow(parent, Traits{28, 29, QStringLiteral("测站观测日期"), QStringLiteral("测站观测信息重复！"),
                                  "PTRL/oil", QStringLiteral("是否删除测站观测信息?"), -1,
                                  QStringLiteral("测区数据已存在,是否删除测区再新建?"), QStringLiteral("是否删除测区?")})
{
    setWindowTitle(tr("油田"));  // the host's 视图 menu entry and tab
}

QString OilWindow::kindTooltip(int kind) const
{
    switch (kind) {
    case 28: return QStringLiteral("测区");
    case 29: return QStringLiteral("测站");
    case 6: return QStringLiteral("事故");
    case 16: return QStringLiteral("特殊点");
    case 17: return QStringLiteral("特殊面");
    default: return QString();
    }
}

bool OilWindow::loadProject()
{
    int unused = 0;
    return AddSurveyArea(unused);
}

// Fills the tree from the database: the survey area, its stations with their observations, then
// the special objects. Returns false only without a connection; a project that has no survey area
// still gets its special objects and true.
bool OilWindow::AddSurveyArea(int&)
{
    m_checkNewSpecial = false;
    if (!connected())
        return false;
    Ko_BasicNode area;
    if (m_dataSet->QueryNode("", 28, area)) {
        AddNodeToTree(nullptr, area);
        // The stations need their parent item, which is found by the area's name once
        // AddNodeToTree has added it.
        QTreeWidgetItem* a = m_nameIndex.value(QString::fromStdString(area.name));
        std::vector<Ko_OilStation> stations;
        area.GetChildren(29, stations);
        for (Ko_OilStation& station : stations)
            addStationWithObservations(a, station);
    }
    addSpecialObjects();
    return true;
}

// The new, delete and edit actions are shared by several menus, so their texts are set for the
// asked kind before its menu is returned. Kinds 16 and 17, for example, both get m_specialMenu and
// differ only in the delete text. Null means the kind has no menu.
QMenu* OilWindow::menuFor(int kind)
{
    switch (kind) {
    case 28:
        m_newAction->setText(QStringLiteral("增加测站"));
        m_deleteAction->setText(QStringLiteral("删除测区"));
        m_editAction->setText(QStringLiteral("编辑测区"));
        return m_pipelineMenu;
    case 29:
        m_deleteAction->setText(QStringLiteral("删除测站"));
        m_editAction->setText(QStringLiteral("编辑测站"));
        return m_stationMenu;
    case 7: return m_observationMenu;
    case 16: m_deleteAction->setText(QStringLiteral("删除特殊点")); return m_specialMenu;
    case 17: m_deleteAction->setText(QStringLiteral("删除特殊面")); return m_specialMenu;
    case KindPointSet:
    case KindAreaSet: return m_setMenu;
    case KindDsm:
    case KindDom: return m_fileMenu;
    case KindDiff: return m_diffMenu;
    default: return nullptr;
    }
}

void OilWindow::OnSetProj()
{
    // Without a current item, or when its record can't be read, nothing is emitted.
    Ko_OilStation station;
    if (m_currentItem && readItemNode(m_currentItem, station))
        emit msg_SetProj(station);
}

std::unique_ptr<BasicThread> OilWindow::sortWorker(const Ko_StationBase& station)
{
    // Only the Ko_StationBase part is copied; any fields Ko_OilStation adds keep their defaults in
    // the worker's station.
    Ko_OilStation s;
    static_cast<Ko_StationBase&>(s) = station;
    return std::make_unique<ComputSortOilDiff_Thread>(s);
}

std::unique_ptr<BasicThread> OilWindow::currentWorker(const std::vector<Ko_StationItem>& items)
{
    return std::make_unique<ComputCurrentOilDiff_Thread>(items);
}

std::unique_ptr<BasicThread> OilWindow::pairWorker(const std::vector<Ko_StationItem>& items)
{
    return std::make_unique<ComputTwoOilStationDiff_Thread>(items);
}

void OilWindow::OnNewSurveyArea(bool)
{
    newTopNode();
}

void OilWindow::OnDeleteSurveyArea(bool)
{
    deleteTopNode();
}
