/*
 * Turns a typed model name into a highlight and a camera move. The dialog's buttons only push
 * prefixed texts; OnMessage receives them, looks the name up and does the work on the models.
 * m_locatedId links the steps: it holds the one model this tool highlighted, or -1, and must be
 * cleared whenever that highlight goes.
 */
#include "CLocationByModelName.h"

#include "LocationByModelNameDialog.h"
#include "ToolSupport.h"

#include <framekit/myMessageBox.h>
#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>
#include <objectdb/DBManage.h>

#include <earth/EarthManipulator.h>
#include <earth/Viewpoint.h>

#include <QLineEdit>
#include <QPushButton>

namespace sightline {

namespace {

const std::string kLocatePrefix = "三维模型名称定位:";
const std::string kClearPrefix = "清除高亮:";

// A text shorter than the prefix compares unequal, so it needs no length check first.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

CLocationByModelName::CLocationByModelName() : Gizmo("902 p_LocationByModelName")
{
    name = "名称定位";
    toolTip = "名称定位";
    commandType = "模型管理";
    icon = toolIcon("locationModelByName.png");
}

CLocationByModelName::~CLocationByModelName()
{
    delete m_dialog.data();
}

void CLocationByModelName::Active()
{
    m_dialog = new LocationByModelNameDialog;
    connect(m_dialog->locationBtn, &QPushButton::clicked, this, &CLocationByModelName::slotLocationModel);
    connect(m_dialog->cancelBtn, &QPushButton::clicked, this, &CLocationByModelName::slotCancelLocation);
    // Sender and receiver are both this object, so each further Active would add another
    // connection and show the warning box several times; UniqueConnection stops that. The
    // connection stays automatic, so the box opens in this object's thread even if the signal
    // comes from another one.
    connect(this, &CLocationByModelName::signalWarning, this, &CLocationByModelName::slotWarning,
            Qt::UniqueConnection);
    m_dialog->show();
    setStatbarTip(QStringLiteral("输入模型名称，点击确认按钮定位模型"));
}

void CLocationByModelName::Deactive()
{
    emit isrun(false);
}

void CLocationByModelName::slotLocationModel()
{
    if (!m_dialog)
        return;
    const QString text = m_dialog->modelNameLE->text();
    if (text.isEmpty()) {
        myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), QStringLiteral("请输入模型名称！"),
                                       MsgWarning, MsgButtonOk, true);
        return;
    }
    osgPush((kLocatePrefix + text.toStdString()).c_str());
}

void CLocationByModelName::slotCancelLocation()
{
    osgPush(kClearPrefix.c_str());
    emit isrun(false);
    delete m_dialog.data();
}

void CLocationByModelName::slotWarning()
{
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), QStringLiteral("未查找到模型！"), MsgInformation,
                                   MsgButtonOk, true);
}

bool CLocationByModelName::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    // Only the model located by this tool loses its highlight here, and the event is passed on
    // unhandled.
    if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE &&
        ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON)
        unhighlightCurrent();
    return false;
}

void CLocationByModelName::OnMessage(std::string text)
{
    if (startsWith(text, kLocatePrefix)) {
        osg::ref_ptr<DBManage::ShowObjProperty> record =
            DBManage::getDBManger()->ShowObjQueryInfoByName(text.substr(kLocatePrefix.size()));
        // An unknown name leaves the earlier highlight and the view as they were.
        if (!record.valid()) {
            emit signalWarning();
            return;
        }
        // Must run before the new id is stored, because it finds the old model through m_locatedId
        // and then resets it to -1.
        unhighlightCurrent();
        m_locatedId = static_cast<long long>(record->m_ID);
        highlightCurrent();
        earth::Util::EarthManipulator* manip = g_pCXviewer ? g_pCXviewer->getEarthManipulator() : nullptr;
        // Pitch -90 looks straight down and duration 0 jumps without a flight. A radius of 30
        // gives a range of 300.
        if (manip)
            manip->setViewpoint(
                earth::Viewpoint("", record->m_X, record->m_Y, record->m_Z, 0.0, -90.0, record->m_Radius * 10.0), 0.0);
    }
    if (startsWith(text, kClearPrefix)) {
        clearAllHighlights();
        m_locatedId = -1;
    }
}

void CLocationByModelName::highlightCurrent()
{
    if (m_locatedId == -1)
        return;
    // The id is listed with the manager even when GetObj finds no model to light up.
    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    manager->AddHighLightObj(m_locatedId);
    if (OBJManage::CModel* model = manager->GetObj(m_locatedId))
        model->SetModelHighLight(true);
}

void CLocationByModelName::unhighlightCurrent()
{
    if (m_locatedId != -1) {
        OBJManage::CObjManager* manager = OBJManage::GetObjManager();
        manager->DelHighLightObj(m_locatedId);
        if (OBJManage::CModel* model = manager->GetObj(m_locatedId))
            model->SetModelHighLight(false);
    }
    m_locatedId = -1;
}

// Works on the manager's shared list, so highlights set by other tools go too. The ids are copied
// out first, since clearing the list would lose track of which models to switch off.
void CLocationByModelName::clearAllHighlights()
{
    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    std::vector<long long> ids;
    manager->GetHightLightObj(ids);
    for (long long id : ids)
        if (OBJManage::CModel* model = manager->GetObj(id))
            model->SetModelHighLight(false);
    manager->ClearHighLightObjList();
}

} // namespace sightline
