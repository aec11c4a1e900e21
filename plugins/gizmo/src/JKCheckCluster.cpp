/*
 * Turns a left click on the globe into an obstacle query. Active arms m_picking, and handle then
 * picks obstacles, flashes them and emits sendSelectName, which the constructor connects back to
 * setSelectNodeName to fill and show the query window.
 */
#include "JKCheckCluster.h"

#include "ObstaclePick.h"
#include "ObstacleTable.h"

#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>
#include <globe/CXViewer.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

JKCheckCluster::JKCheckCluster() : e3d::Gizmo("375 F_JKCHECKCLUSTER"), m_dialog(std::make_unique<jkCheckDlg>())
{
    name = "查询";
    toolTip = "查询";
    commandType = "净空分析";
    icon = QIcon(":/Gizmo/images/searchJL.png");
    connect(this, &JKCheckCluster::sendSelectName, this, &JKCheckCluster::setSelectNodeName, Qt::UniqueConnection);
}

JKCheckCluster::~JKCheckCluster() = default;

void JKCheckCluster::Active()
{
    e3d::SceneHubLink::Cmd("查询");
    setStatbarTip("障碍物信息查询：将障碍物信息查询和展示");
    m_picking = true;
}

void JKCheckCluster::Deactive()
{
    m_picking = false;
    emit isrun(false);
}

// Returns false on every path, so an event handled here is never reported as consumed.
bool JKCheckCluster::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    if (!m_picking || ea.getEventType() != osgGA::GUIEventAdapter::PUSH || !g_pCXviewer)
        return false;
    if (ea.getButtonMask() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
        m_picking = false;
        return false;
    }
    if (ea.getButtonMask() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
        return false;
    const std::string analysis = e3d::IEngineContext::Instance()->GetProjectName().toStdString();
    for (const PickedObstacle& p :
         pickObstacles(g_pCXviewer->getViewer(), ea, g_pCXviewer->getRoot(), analysis)) {
        // The picked node is matched to a direct child of its group by name, and that child is
        // flashed; the first match ends the search. The child stays in its group and gains a
        // second parent.
        for (unsigned i = 0; i < p.group->getNumChildren(); ++i)
            if (p.group->getChild(i)->getName() == p.node->getName()) {
                g_pCXviewer->getShanshuo()->addChild(p.group->getChild(i));
                g_pCXviewer->startshanshuo(20);
                emit sendSelectName(p.id);
                break;
            }
    }
    return false;
}

void JKCheckCluster::setSelectNodeName(int id)
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    QSqlDatabase db = context->GetDatabase();
    if (!db.isOpen() && !db.open())
        return;
    gizmo::ObstacleTable table(db, context->GetProjectName());
    const int n = table.columnCount();
    if (n < 0)
        return;
    // One text fewer than the table has columns is requested. Captions beyond the returned texts
    // get an empty cell, because QStringList::value returns an empty string there.
    const QStringList values = table.rowTexts(id, n - 1);
    auto* model = new QStandardItemModel(m_dialog->tableView);
    model->setVerticalHeaderLabels(gizmo::queryCaptions());
    model->setHorizontalHeaderLabels({"属性值"});
    for (int j = 0; j < gizmo::queryCaptions().size(); ++j)
        model->setItem(j, 0, new QStandardItem(values.value(j)));
    // setModel does not delete the model it replaces, so the previous query's model is released
    // here, after the view has let go of it.
    QAbstractItemModel* old = m_dialog->tableView->model();
    m_dialog->tableView->setModel(model);
    if (old)
        old->deleteLater();
    m_dialog->tableView->horizontalHeader()->setStretchLastSection(true);
    m_dialog->tableView->show();
    m_dialog->show();
}
