/*
 * Hides the building model under a left button release, and can do so for one model after another.
 * A right button release sets m_stop to 1, after which handle ignores everything while that value
 * stands.
 */
#include "HideAll.h"

#include "ModelPick.h"
#include "ToolSupport.h"

#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

namespace sightline {

HideAll::HideAll() : Gizmo("607 A_HideModel")
{
    name = "点选拆除";
    toolTip = "点选拆除";
    commandType = "模型管理";
    icon = toolIcon("hideModel.png");
}

void HideAll::Active()
{
    osgCmd("点选拆除");
    setStatbarTip(QStringLiteral("拆除（隐藏）当前模型"));
}

void HideAll::Deactive()
{
    emit isrun(false);
}

bool HideAll::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getEventType() != osgGA::GUIEventAdapter::RELEASE || m_stop == 1)
        return false;
    if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
        m_stop = 1;
        return false;
    }
    if (ea.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
        return false;
    osg::Group* building = g_pCXviewer ? g_pCXviewer->getBuilding() : nullptr;
    // A node mask of 0 means the building group is switched off, so models the user cannot see are
    // not picked.
    if (!building || building->getNodeMask() == 0)
        return false;
    if (OBJManage::CModel* model = pickModel(ea, aa, building)) {
        // The id is also entered in the manager's hidden list, since SetObjVisible acts only on
        // this model object.
        OBJManage::GetObjManager()->AddHideObjId(static_cast<long long>(model->m_ID));
        model->SetObjVisible(false);
    }
    return false;
}

} // namespace sightline
