/*
 * Shows the stored labels as soon as the tool is switched on, with no click on the globe. Active
 * runs LoadLabels, which empties the object tree and takes the rows through parsing, group lookup
 * and a name check before making a node. Active leaves the inherited state at 2, so
 * DrawTool::handle passes over clicks.
 */
#include "COpenLabel.h"

#include "LabelNode.h"
#include "LabelStore.h"
#include "SceneObjectText.h"

#include <engine/IEngineContext.h>
#include <engine/IObjectProperty.h>
#include <scenehub/Scenehub.h>

namespace sketchpad {

namespace {
const ToolNames kNames{"508 p_OPENLABEL", "打开标注", "绘制", "mark.png", "打开标注", "", "", "打开现有标注"};
}

COpenLabel::COpenLabel() : DrawTool(kNames, A, true) {}

void COpenLabel::Active()
{
    osgCmd(kNames.hubName);
    setStatbarTip(QString::fromUtf8(kNames.tip));
    LoadLabels();
}

void COpenLabel::Deactive()
{
    emit isrun(false);
}

int COpenLabel::LoadLabels()
{
    e3d::IObjectProperty* tree = e3d::IEngineContext::Instance()->GetObjectProperty();
    tree->emitClearTreeItem();
    QSqlDatabase db = e3d::IEngineContext::Instance()->GetDatabase();
    if (!db.open())
        return -1;
    std::vector<LabelRow> rows;
    if (!LabelStore(db).readAll(rows))
        return -1;
    int listed = 0;
    for (const LabelRow& row : rows) {
        osg::Vec4f colour;
        osg::Vec3d position;
        if (!parseLabelColour(row.color, colour) || !parseLabelPosition(row.pos, position))
            continue;
        osg::Group* group = labelGroup(row.groupname);
        if (!group)
            return -1;
        // The name check keeps a second run from stacking nodes, while the row is still listed,
        // because the tree was emptied at the start.
        if (!findLabel(group, row.name))
            if (osg::ref_ptr<earth::Annotation::PlaceNode> node =
                    makeLabelNode(row.name, row.size, colour, position, row.iconname))
                group->addChild(node.get());
        tree->emitAddTreeItem(row.name, row.groupname);
        ++listed;
    }
    return listed;
}

} // namespace sketchpad
