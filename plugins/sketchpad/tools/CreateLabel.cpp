/*
 * Asks for a label in a modal dialog, then waits for one click to place it. Active passes the
 * accepted choice and the open database to arm, and DrawTool::handle brings the click to
 * PlaceLabel, which stores, shows and lists the label. m_state is 1 from arm until a successful
 * placement, a right click or Deactive, so one dialog gives at most one label.
 */
#include "CreateLabel.h"

#include "CreateLabelDialog.h"
#include "LabelNode.h"
#include "LabelStore.h"
#include "SceneObjectText.h"

#include <engine/IEngineContext.h>
#include <engine/IObjectProperty.h>
#include <framekit/myMessageBox.h>
#include <scenehub/Scenehub.h>

#include <QSqlError>

namespace sketchpad {

namespace {
const ToolNames kNames{"506 p_CREATELABEL", "创建标注", "绘制", "addmark.png", "创建标注", "", "",
                       "输入标注文本及所属小组，选择标注图标及属性，点击确认按钮后在地球上点击需要添加标注的位置"};
}

CreateLabel::CreateLabel() : DrawTool(kNames, A, true) {}

void CreateLabel::Active()
{
    m_state = 2;
    osgCmd(kNames.hubName);
    setStatbarTip(QString::fromUtf8(kNames.tip));
    emit isrun(false);
    createLabelDialog dialog(nullptr);
    dialog.exec();
    if (!dialog.accepted)
        return;
    QSqlDatabase db = e3d::IEngineContext::Instance()->GetDatabase();
    if (!db.open()) {
        myMessageBox::showMyMessageBox(nullptr, tr("Database Error"), db.lastError().text(), MsgCritical, MsgButtonOk,
                                       true);
        return;
    }
    arm(LabelChoice{dialog.name, dialog.group, dialog.iconPath, dialog.size, dialog.colour}, db);
}

void CreateLabel::arm(const LabelChoice& choice, const QSqlDatabase& db)
{
    m_choice = choice;
    m_db = db;
    m_state = 1;
}

void CreateLabel::Deactive()
{
    emit isrun(false);
    m_state = 2;
}

bool CreateLabel::PlaceLabel(const osg::Vec3d& p)
{
    const LabelChoice& c = m_choice;
    // The choice holds its colour as 0 to 255 and the node takes 0 to 1: 255 becomes 1, 51 becomes
    // 0.2. The row is written from the undivided values.
    osg::ref_ptr<earth::Annotation::PlaceNode> node = makeLabelNode(c.name, c.size, c.colour / 255.0f, p, c.iconPath);
    osg::Group* group = labelGroup(c.group);
    if (!node.valid() || !group)
        return false;
    LabelStore store(m_db);
    // The insert comes before the node is added and listed, so a failure shows no label and leaves
    // the tool waiting for another click.
    if (!store.insert(LabelRow{c.name, c.size, labelColourText(c.colour), labelPositionText(p), c.iconPath, c.group})) {
        myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), QStringLiteral("标注保存失败！"), MsgInformation,
                                       MsgButtonOk, true);
        return false;
    }
    group->addChild(node.get());
    e3d::IEngineContext::Instance()->GetObjectProperty()->emitAddTreeItem(c.name, c.group);
    m_state = 2;
    return true;
}

} // namespace sketchpad
