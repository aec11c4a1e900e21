/*
 * Shows the stored attributes of a clicked model in a table. handle picks and highlights the model
 * and pushes its id, name and position as text; OnMessage parses that text, reads the attribute
 * file and queues the table update to this object's thread. m_pickedId remembers whose highlight
 * to remove. A right click sets m_stopped, which InitInstance clears again.
 */
#include "CQueryModelInfo.h"

#include "ModelPick.h"
#include "ToolSupport.h"
#include "core/ModelQuery.h"

#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <QCoreApplication>
#include <QTableWidget>

#include <utility>
#include <vector>

namespace sightline {

namespace {

// One path for all instances. The empty string means that none was set, so setting an empty path
// brings back the default.
QString& pathSetting()
{
    static QString path;
    return path;
}

} // namespace

CQueryModelInfo::CQueryModelInfo() : Gizmo("745 p_QueryModelInfo")
{
    name = "模型查询";
    toolTip = "模型查询";
    commandType = "模型管理";
    icon = toolIcon("queryModelInfo.png");
}

CQueryModelInfo::~CQueryModelInfo()
{
    delete m_dialog.data();
}

QString CQueryModelInfo::attributePath()
{
    return pathSetting().isEmpty() ? QCoreApplication::applicationDirPath() + "/modelAttr.db" : pathSetting();
}

void CQueryModelInfo::setAttributePath(const QString& path)
{
    pathSetting() = path;
}

void CQueryModelInfo::Active()
{
    osgCmd("模型查询");
    setStatbarTip(QStringLiteral("查询模型的属性信息"));
    // A dialog that still exists is kept, so its signal is not connected twice.
    if (m_dialog)
        return;
    m_dialog = new QueryModelInfoDialog;
    m_dialog->show();
    connect(m_dialog.data(), &QueryModelInfoDialog::afterClose, this, &CQueryModelInfo::slotCloseDialog);
    m_active = true;
}

void CQueryModelInfo::Deactive()
{
    emit isrun(false);
    delete m_dialog.data();
    m_active = false;
}

void CQueryModelInfo::slotCloseDialog()
{
    ExitInstance();
}

void CQueryModelInfo::InitInstance()
{
    m_stopped = false;
    m_pickedId = -1;
}

void CQueryModelInfo::unhighlightPicked()
{
    // The id is atomic, so it is read once and the same model is used throughout. It is not reset
    // here, and calling this again repeats the removal for the same id.
    const long long id = m_pickedId;
    if (id == -1)
        return;
    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    manager->DelHighLightObj(id);
    if (OBJManage::CModel* model = manager->GetObj(id))
        model->SetModelHighLight(false);
}

bool CQueryModelInfo::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_active || !aa.asView() || ea.getEventType() != osgGA::GUIEventAdapter::RELEASE)
        return false;
    if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
        m_stopped = true;
        unhighlightPicked();
        return false;
    }
    if (ea.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON || m_stopped)
        return false;
    OBJManage::CModel* model = pickModel(ea, aa, sceneRoot());
    // A click that hits no model keeps the present highlight.
    if (!model)
        return false;
    // Has to come before the new id is stored, or the old model would stay lit. Clicking the same
    // model again removes its highlight and sets it anew.
    unhighlightPicked();
    m_pickedId = static_cast<long long>(model->m_ID);
    OBJManage::GetObjManager()->AddHighLightObj(m_pickedId);
    model->SetModelHighLight(true);
    osgPush(queryText(m_pickedId, model->getModelName(), model->GetPos()).c_str());
    return false;
}

void CQueryModelInfo::OnMessage(std::string text)
{
    QueryFields fields;
    // Other texts arrive here too and are dropped when they do not parse as a query.
    if (!readQueryText(text, fields))
        return;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string why;
    const long long id = std::strtoll(fields.id.c_str(), nullptr, 10);
    const bool read = queryModelAttributes(attributePath().toStdString(), id, pairs, &why);
    // The file is read before this call, in the caller's thread; the widgets are touched only
    // later, in this object's thread. The lambda copies its data because it runs after OnMessage
    // has returned.
    QMetaObject::invokeMethod(this, [this, fields, pairs, read] {
        // The dialog may have been deleted while the update was waiting.
        if (!m_dialog)
            return;
        if (m_dialog->isHidden())
            m_dialog->show();
        QTableWidget* table = m_dialog->queryModelTabel;
        const std::pair<const char*, std::string> fixed[] = {
            {"ID", fields.id}, {"Name", fields.name}, {"PosX", fields.x}, {"PosY", fields.y}, {"PosZ", fields.z}};
        // The rows must exist before setItem is called, as the table ignores cells outside its
        // size. Three attributes give 5 + 3 = 8 rows, and rows left from a longer earlier result
        // disappear.
        table->setRowCount(static_cast<int>(5 + pairs.size()));
        int row = 0;
        auto put = [table, &row](const QString& field, const std::string& value) {
            table->setItem(row, 0, new QTableWidgetItem(field));
            table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(value)));
            ++row;
        };
        for (const auto& f : fixed)
            put(QString::fromLatin1(f.first), f.second);
        for (const auto& p : pairs)
            put(QString::fromStdString(p.first), p.second);
        // The five fixed rows come from the message, so they are shown even when the file could
        // not be read.
        if (!read)
            tellUser(QStringLiteral("未能读取模型属性库：") + attributePath());
    }, Qt::QueuedConnection);
}

} // namespace sightline
