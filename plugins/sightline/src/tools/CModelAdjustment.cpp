/*
 * Lets a user pick one model and change its placement through text messages. Slider and button
 * slots only push words; OnMessage parses them and calls the matching edit method, which changes
 * m_editData and hands it to the model through apply(). m_savedData keeps the placement to return
 * to. m_state orders the work: 0 waits for a pick, 1 accepts edits, 3 means saved or cancelled,
 * and InitInstance must run before another pick is taken.
 */
#include "CModelAdjustment.h"

#include "ModelPick.h"
#include "ToolSupport.h"

#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <osg/ComputeBoundsVisitor>

#include <cstdlib>

namespace sightline {

namespace {

// Turns a step in metres into degrees for move().
const double kMetresPerDegree = 111000.0;

// Callers test the result for null, as the model may not be loaded.
OBJManage::CModel* modelOf(long long id)
{
    return OBJManage::GetObjManager()->GetObj(id);
}

// Visiting all children makes the result independent of switches and of the detail level now in
// view. A node without geometry gives the box's huge initial minimum, which cancels out when
// keepBottom subtracts two such results.
double lowestZ(osg::Node* node)
{
    osg::ComputeBoundsVisitor bounds(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    node->accept(bounds);
    return bounds.getBoundingBox().zMin();
}

// Rounds each number to float precision and widens it again, so 1.1 is stored as about 1.10000002.
osg::Vec3d narrowed(double x, double y, double z)
{
    return osg::Vec3d(osg::Vec3f(float(x), float(y), float(z)));
}

} // namespace

CModelAdjustment::CModelAdjustment() : Gizmo("743 p_ModelAdjustment")
{
    name = "模型调整";
    toolTip = "模型调整";
    commandType = "模型管理";
    icon = toolIcon("modelAdjustment.png");
    m_savedData.scale = m_editData.scale = osg::Vec3d();
}

// The window goes with the tool: a window left open would keep the program
// running after its main window closed.
CModelAdjustment::~CModelAdjustment()
{
    delete m_dialog.data();
}

void CModelAdjustment::Active()
{
    osgCmd("模型调整");
    setStatbarTip(QStringLiteral("调整模型信息"));
    delete m_dialog.data(); // one window, however often the tool starts
    m_dialog = new ModelAdjustmentDialog;
    ModelAdjustmentDialog* d = m_dialog;
    // sliderMoved fires only while the user drags, so setting a slider from code sends no message.
    connect(d->verticalSlider, &QSlider::sliderMoved, this, &CModelAdjustment::slotModelVerticalChange);
    connect(d->orientationSlider, &QSlider::sliderMoved, this, &CModelAdjustment::slotModelOrientationChange);
    connect(d->frontBtn, &QPushButton::clicked, this, &CModelAdjustment::slotMoveToUp);
    connect(d->backBtn, &QPushButton::clicked, this, &CModelAdjustment::slotMoveToDown);
    connect(d->rightBtn, &QPushButton::clicked, this, &CModelAdjustment::slotMoveToRight);
    connect(d->leftBtn, &QPushButton::clicked, this, &CModelAdjustment::slotMoveToLeft);
    // This slider reports only on release, so one drag gives one scaling message. The signal
    // carries no value, so the slot reads the slider itself.
    connect(d->lengthSlider, &QSlider::sliderReleased, this, &CModelAdjustment::slotModelLengthChange);
    connect(d->heightSlider, &QSlider::sliderMoved, this, &CModelAdjustment::slotModelHightChange);
    connect(d->overallSlider, &QSlider::sliderMoved, this, &CModelAdjustment::slotModelOverallChange);
    connect(d->saveBtn, &QPushButton::clicked, this, &CModelAdjustment::slotSaveModel);
    connect(d->cancelBtn, &QPushButton::clicked, this, &CModelAdjustment::slotCloseDialog);
    d->show();
}

void CModelAdjustment::Deactive()
{
    emit isrun(false);
}

// The words must be Latin-1 text, as any other character would turn into a question mark. The
// prefix has to match the one OnMessage tests.
void CModelAdjustment::push(const QString& word)
{
    osgPush(("ModelAdjust:" + word).toLatin1().constData());
}

void CModelAdjustment::slotModelVerticalChange(int v) { push("ChangeHeightValue;" + QString::number(v)); }
void CModelAdjustment::slotModelOrientationChange(int v) { push("ChangeAngle;" + QString::number(v)); }
void CModelAdjustment::slotMoveToUp() { push("UpMove"); }
void CModelAdjustment::slotMoveToDown() { push("DownMove"); }
void CModelAdjustment::slotMoveToRight() { push("RightMove"); }
void CModelAdjustment::slotMoveToLeft() { push("LeftMove"); }
void CModelAdjustment::slotModelHightChange(int v) { push("ChangeHeight;" + factorText(v)); }
void CModelAdjustment::slotModelOverallChange(int v) { push("ChangeOverallScale;" + factorText(v)); }

void CModelAdjustment::slotModelLengthChange()
{
    if (!m_dialog)
        return;
    const int v = m_dialog->lengthSlider->value();
    // Length and width share one factor, so both texts and the other slider are set to the same
    // value before the message goes out.
    m_dialog->lengthLE->setText(factorText(v));
    m_dialog->widthLE->setText(factorText(v));
    m_dialog->widthSlider->setValue(v);
    push("ChangeLengthAndWidth;" + factorText(v));
}

void CModelAdjustment::slotModelWidthChange()
{
    if (!m_dialog)
        return;
    const int v = m_dialog->widthSlider->value();
    m_dialog->lengthLE->setText(factorText(v));
    m_dialog->widthLE->setText(factorText(v));
    m_dialog->lengthSlider->setValue(v);
    push("ChangeLengthAndWidth;" + factorText(v));
}

void CModelAdjustment::slotSaveModel()
{
    push("SaveChange;");
    if (m_dialog)
        m_dialog->close();
}

void CModelAdjustment::slotCloseDialog()
{
    // Unlike the edit words, this one is obeyed in any state.
    push("Cancel");
    if (m_dialog)
        m_dialog->close();
}

void CModelAdjustment::InitInstance()
{
    m_state = 0;
    m_value = 0;
    m_step = 10.0;
}

void CModelAdjustment::ExitInstance()
{
    endEdit();
    m_state = 0;
    m_value = 0;
}

void CModelAdjustment::beginEdit(const OBJManage::modeData& placement)
{
    // Both copies start equal, so a cancel without edits changes nothing. m_state is set last
    // because from then on OnMessage lets edits through, and they need the id and both placements.
    m_modelId = placement.id;
    m_savedData = m_editData = placement;
    OBJManage::GetObjManager()->AddHighLightObj(m_modelId);
    if (OBJManage::CModel* model = modelOf(m_modelId))
        model->SetModelHighLight(true);
    m_state = 1;
}

bool CModelAdjustment::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // Once a model is picked, further clicks are ignored, so the edit cannot jump to another model
    // halfway.
    if (ea.getEventType() != osgGA::GUIEventAdapter::RELEASE ||
        ea.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON || m_state != 0)
        return false;
    osg::Group* building = g_pCXviewer ? g_pCXviewer->getBuilding() : nullptr;
    // A node mask of 0 means the buildings are hidden, and hidden models cannot be picked.
    if (!building || building->getNodeMask() == 0)
        return false;
    OBJManage::CModel* model = pickModel(ea, aa, building);
    if (!model)
        return false;
    OBJManage::modeData placement;
    placement.id = model->m_ID;
    placement.scale = model->GetScale();
    placement.position = model->GetPos();
    placement.attitude = model->Getangle();
    beginEdit(placement);
    return false;
}

// Every edit ends here. The manager gets the edited placement even when no model is loaded for the
// id; the model itself is updated only if it exists.
void CModelAdjustment::apply()
{
    OBJManage::CModel* model = modelOf(m_modelId);
    OBJManage::GetObjManager()->AddOrChangeEditObjId(m_editData);
    if (model)
        model->SetModelData(m_editData);
}

// Leaves m_modelId and both placements alone, so a later ExitInstance repeats these calls for the
// same id.
void CModelAdjustment::endEdit()
{
    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    manager->RemoveEditObjId(m_modelId);
    manager->DelHighLightObj(m_modelId);
    if (OBJManage::CModel* model = modelOf(m_modelId))
        model->SetModelHighLight(false);
}

// Adds to the edited position, so steps build up: with m_step 10, one step is 10 / 111000, about
// 0.00009 degrees, and two steps give 0.00018.
void CModelAdjustment::move(int east, int north)
{
    m_editData.position.x() += east * m_step / kMetresPerDegree;
    m_editData.position.y() += north * m_step / kMetresPerDegree;
    apply();
}

// v is an offset from the saved height, not from the last one. With 50 saved, a slider at 30 gives
// 80, and moving it back to 20 gives 70.
void CModelAdjustment::ChangeHeightValue(double v)
{
    m_editData.position.z() = m_savedData.position.z() + v;
    apply();
}

// Also counted from the saved angle, so repeated messages do not add up; the sum is not wrapped at
// 360.
void CModelAdjustment::ChangeAngle(double v)
{
    m_editData.attitude.x() = m_savedData.attitude.x() + v;
    apply();
}

void CModelAdjustment::ChangeWidth(double v)
{
    m_editData.scale = narrowed(m_editData.scale.x(), v, m_editData.scale.z());
    apply();
}

// v replaces the old factors rather than multiplying them. The vertical scale stays, so no height
// correction follows.
void CModelAdjustment::ChangeLengthAndWidth(double v)
{
    m_editData.scale = narrowed(v, v, m_editData.scale.z());
    apply();
}

// Scales the model and then shifts it so that its lowest point stays where it was. If scaling
// moves the bottom from 100 to 95, the position rises by 5. The first apply() is needed because
// lowestZ measures the model itself, not m_editData; the second one puts the shift into effect.
// Without a loaded model nothing changes.
void CModelAdjustment::keepBottom(const osg::Vec3d& scale)
{
    OBJManage::CModel* model = modelOf(m_modelId);
    if (!model)
        return;
    const double before = lowestZ(model);
    m_editData.scale = scale;
    apply();
    m_editData.position.z() += before - lowestZ(model);
    apply();
}

void CModelAdjustment::ChangeHeight(double v)
{
    keepBottom(narrowed(m_editData.scale.x(), m_editData.scale.y(), v));
}

// Overwrites all three factors, so (2, 2, 1) with v = 1.5 becomes (1.5, 1.5, 1.5) and any earlier
// difference between the axes is lost.
void CModelAdjustment::ChangeOverallScale(double v)
{
    keepBottom(narrowed(v, v, v));
}

void CModelAdjustment::SaveChange()
{
    OBJManage::CModel* model = modelOf(m_modelId);
    if (!model) {
        g_playerManager.OnCallback("保存失败", "", nullptr);
        m_state = 3;
        return;
    }
    if (model->SaveAdjustmentModel()) {
        // A later "Cancel" goes back to m_savedData, so it has to become the placement just
        // stored. After a failed save it keeps the old one.
        m_savedData = m_editData;
        g_playerManager.OnCallback("保存成功", "", nullptr);
    } else {
        g_playerManager.OnCallback("保存失败", "", nullptr);
    }
    endEdit();
    m_state = 3;
}

void CModelAdjustment::OnMessage(std::string text)
{
    static const std::string prefix = "ModelAdjust:";
    if (text.compare(0, prefix.size(), prefix) != 0)
        return;
    const std::vector<std::string> parts = Scenehub::splitStr(text.substr(prefix.size()), ";");
    // "ChangeHeight;1.5" gives the word and m_value 1.5. Text that is not a number reads as 0, and
    // a message without a value leaves m_value as it was.
    if (parts.size() == 2)
        m_value = std::atof(parts[1].c_str());
    const std::string& word = parts[0];
    if (m_state == 1) {
        if (word == "LeftMove") LeftMove();
        else if (word == "RightMove") RightMove();
        else if (word == "UpMove") UpMove();
        else if (word == "DownMove") DownMove();
        else if (word == "ChangeLength") ChangeLength(m_value);
        else if (word == "ChangeWidth") ChangeWidth(m_value);
        else if (word == "ChangeHeight") ChangeHeight(m_value);
        else if (word == "ChangeLengthAndWidth") ChangeLengthAndWidth(m_value);
        else if (word == "ChangeOverallScale") ChangeOverallScale(m_value);
        else if (word == "ChangeAngle") ChangeAngle(m_value);
        else if (word == "ChangeHeightValue") ChangeHeightValue(m_value);
        else if (word == "Undo") Undo();
        else if (word == "Redo") Redo();
        else if (word == "SaveChange") SaveChange();
    }
    // Stands outside the state check, so it also works after a save.
    if (word == "Cancel") {
        m_editData = m_savedData;
        apply();
        endEdit();
        m_state = 3;
    }
}

} // namespace sightline
