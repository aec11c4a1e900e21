/*
 * Does its work when the handler is entered and left: InitInstance goes through the object
 * manager's hidden list, while Active only announces the tool and Deactive only reports that it
 * stopped.
 */
#include "JUnHideModel.h"

#include "ToolSupport.h"
#include "core/AreaHide.h"

#include <globe/CModel.h>
#include <globe/ObjManager.h>

namespace sightline {

JUnHideModel::JUnHideModel() : Gizmo("608 A_UnhideModel")
{
    name = "显示模型";
    toolTip = "显示模型";
    commandType = "模型管理";
    icon = toolIcon("unhideModel.png");
}

void JUnHideModel::Active()
{
    osgCmd("显示模型");
    setStatbarTip(QStringLiteral("显示被隐藏的模型"));
}

void JUnHideModel::Deactive()
{
    emit isrun(false);
}

void JUnHideModel::InitInstance()
{
    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    // An id for which GetObj gives null is skipped, yet it leaves the list with the others.
    for (long long id : manager->GetHideObjs())
        if (OBJManage::CModel* model = manager->GetObj(id))
            model->SetObjVisible(true);
    manager->ClearAllHideObjs();
}

void JUnHideModel::ExitInstance()
{
    hiddenBuildingGroup() = new osg::Group;
}

} // namespace sightline
