/*
 * Deletes the model under a double click and then ignores further ones until InitInstance clears
 * m_deleted. handle first takes a hit node named "addModel" out of the scene, then picks a model
 * under the building group and passes its id to deleteModelById. A refused deletion leaves
 * m_deleted false, so the user can try again.
 */
#include "DelModel.h"

#include "ModelPick.h"
#include "ToolSupport.h"

#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>
#include <objectdb/DBManage.h>

#include <osgViewer/View>

namespace sightline {

DelModel::DelModel() : Gizmo("741 p_DeleteModel")
{
    name = "删除模型";
    toolTip = "删除模型";
    commandType = "模型管理";
    icon = toolIcon("delModel.png");
}

void DelModel::Active()
{
    osgCmd("删除模型");
    setStatbarTip(QStringLiteral("删除当前模型"));
}

void DelModel::Deactive()
{
    emit isrun(false);
}

bool DelModel::deleteModelById(long long id, osg::Group* building)
{
    int small = 0;
    if (!DBManage::toObjectId(id, small))
        return false;
    osg::ref_ptr<DBManage::ShowObjProperty> record = DBManage::getDBManger()->ShowObjQueryInfo(small);
    if (!record.valid() || record->m_LodType != 0 || !building)
        return false;
    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    long long quadtree = 0;
    // Each pass takes the model out of one parent, always index 0 because the remaining parents
    // move down. The pass count is read once, so removals do not change it.
    for (unsigned i = 0, n = building->getNumChildren(); i < n; ++i) {
        osg::ref_ptr<OBJManage::CModel> model = manager->GetObj(id);
        if (!model.valid())
            break;
        // Remembered while the model can still be looked up; the final deletion needs it together
        // with the id.
        quadtree = model->getQtnID();
        if (model->getNumParents() > 0)
            model->getParent(0)->removeChild(model.get());
    }
    manager->DelObjFromSceneTree(id, quadtree);
    return true;
}

bool DelModel::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getEventType() != osgGA::GUIEventAdapter::DOUBLECLICK || m_deleted)
        return false;
    osg::Group* building = g_pCXviewer ? g_pCXviewer->getBuilding() : nullptr;
    auto* view = dynamic_cast<osgViewer::View*>(aa.asView());
    if (!building || building->getNodeMask() == 0 || !view)
        return false;
    osgUtil::LineSegmentIntersector::Intersections hits;
    if (view->computeIntersections(ea.getX(), ea.getY(), hits, 0xffffffffu) && g_pCXviewer->getScene()) {
        for (osg::Node* node : hits.begin()->nodePath)
            if (node->getName() == "addModel") {
                g_pCXviewer->getScene()->removeChild(node);
                // Removing the node may free it and the nodes below it on the path, so the walk
                // must stop here.
                break;
            }
    }
    if (OBJManage::CModel* model = pickModel(ea, aa, building))
        if (deleteModelById(model->m_ID, building))
            m_deleted = true;
    return false;
}

} // namespace sightline
