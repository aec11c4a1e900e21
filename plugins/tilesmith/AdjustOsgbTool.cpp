/*
 * Moves oblique-photography layers through requests that pass from a dialog to the scene. The
 * dialog's signals reach getParam and getParamItem, which store layer and offset under m_lock and
 * raise a pending flag. handle then lets runPendingPass carry out one request per event, and
 * showOffset brings the resulting height back to the spin box through a queued call. Active has to
 * run first, since it creates the dialog and makes the connections.
 */
#include "AdjustOsgbTool.h"

#include "OsgbAdjustment.h"

#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>

#include <globe/CXViewer.h>

#include <earth/ElevationQuery.h>
#include <earth/MapNode.h>

#include <osgViewer/View>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

adjustOSGBModelDlg::adjustOSGBModelDlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("adjustOSGBModelDlg");
    resize(389, 105);
    setWindowTitle("adjustOSGBModelDlg");
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* group = new QGroupBox(QStringLiteral("调整参数"), this);
    auto* column = new QVBoxLayout(group);
    column->setSpacing(6);
    column->setContentsMargins(11, 11, 11, 11);
    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    row->addWidget(new QLabel(QStringLiteral("倾斜模型图层："), group));
    comboBox = new QComboBox(group);
    row->addWidget(comboBox, 2);
    row->addStretch(1);
    radioButtonClamp = new QRadioButton(QStringLiteral("贴地"), group);
    radioButtonClamp->setObjectName("radioButtonClamp");
    radioButtonClamp->setAutoExclusive(false); // a second click clears it again
    row->addWidget(radioButtonClamp, 2);
    row->addWidget(new QLabel(QStringLiteral("高度偏移："), group), 2);
    doubleSpinBoxOffset = new QDoubleSpinBox(group);
    doubleSpinBoxOffset->setObjectName("doubleSpinBoxOffset");
    doubleSpinBoxOffset->setRange(-1000, 1000);
    row->addWidget(doubleSpinBoxOffset, 2);
    column->addLayout(row);
    grid->addWidget(group, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName("pushButtonClose");
    buttons->addWidget(close);
    grid->addLayout(buttons, 1, 0);
    m_titleBar->setTitleContent(QStringLiteral("倾斜模型调整"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(doubleSpinBoxOffset, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            qOverload<double>(&adjustOSGBModelDlg::slotAdjust));
    connect(comboBox, qOverload<const QString&>(&QComboBox::currentIndexChanged), this,
            qOverload<const QString&>(&adjustOSGBModelDlg::slotAdjust));
    // clicked is sent for user clicks but not for setChecked, so clearing the button in slotAdjust
    // does not start another request through slotchecked.
    connect(radioButtonClamp, &QRadioButton::clicked, this, &adjustOSGBModelDlg::slotchecked);
    connect(close, &QPushButton::clicked, this, &adjustOSGBModelDlg::slotClose);
}

void adjustOSGBModelDlg::slotAdjust(double)
{
    emit sendadjustOSGBModel();
}

// The order matters: getParamItem runs inside the emit when both objects live in one thread, and
// so still reads the button as it was. Choosing another layer while "贴地" is ticked therefore
// requests a clamp for that layer, and the tick goes afterwards.
void adjustOSGBModelDlg::slotAdjust(const QString&)
{
    emit sendadjustOSGBModelItem();
    radioButtonClamp->setChecked(false);
}

void adjustOSGBModelDlg::slotchecked()
{
    emit sendadjustOSGBModelItem();
}

void adjustOSGBModelDlg::slotClose()
{
    reject();
}

CAdjustOSGBmodel::CAdjustOSGBmodel() : Gizmo("616 p_CMD_ADJUSTOSGBMODEL")
{
    icon = QIcon(":/Tilesmith/images/adjustOSGBModel.png");
}

void CAdjustOSGBmodel::Active()
{
    e3d::SceneHubLink::Cmd("adjustosgbmodel");
    setStatbarTip(QStringLiteral("模型调整工具：倾斜三维模型高度调整和贴地"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_layerName.clear();
        m_offset = 0;
    }
    // Unless the dialog is used in between, the first event after activation runs an offset pass
    // with 0 and the next one the reset pass.
    m_pendingOffset = true;
    m_pendingClamp = false;
    m_pendingReset = true;
    if (m_dialog)
        m_dialog->deleteLater(); // the tool follows the newest dialog only
    m_dialog = new adjustOSGBModelDlg;
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    {
        // Adding the first item changes the current index and would set off slotAdjust. With the
        // signal blocked, the starting layer name has to be copied by hand below.
        const QSignalBlocker quiet(m_dialog->comboBox);
        if (context)
            m_dialog->comboBox->addItems(osgbadjust::layerNames(context->GetOsgbLayers()));
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_layerName = m_dialog->comboBox->currentText();
    }
    connect(m_dialog.data(), &adjustOSGBModelDlg::sendadjustOSGBModel, this, &CAdjustOSGBmodel::getParam);
    connect(m_dialog.data(), &adjustOSGBModelDlg::sendadjustOSGBModelItem, this, &CAdjustOSGBmodel::getParamItem);
    m_dialog->show();
    emit isrun(false);
}

void CAdjustOSGBmodel::Deactive()
{
    emit isrun(false);
}

void CAdjustOSGBmodel::getParam()
{
    if (!m_dialog)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_offset = m_dialog->doubleSpinBoxOffset->value();
    m_layerName = m_dialog->comboBox->currentText();
    // Without a layer the offset is still stored, but no pass is requested.
    if (!m_layerName.isEmpty())
        m_pendingOffset = true;
}

void CAdjustOSGBmodel::getParamItem()
{
    if (!m_dialog)
        return;
    const QString chosen = m_dialog->comboBox->currentText();
    std::lock_guard<std::mutex> lock(m_lock);
    // An offset belongs to one layer. Ticking the clamp button on the same layer keeps, say, 12.5
    // and hands it to the clamp pass; picking another layer starts again from 0.
    if (chosen != m_layerName)
        m_offset = 0;
    m_layerName = chosen;
    if (m_layerName.isEmpty())
        return;
    // Ticked asks for the clamp; unticking it asks for the reset, which puts the layer back.
    if (m_dialog->radioButtonClamp->isChecked())
        m_pendingClamp = true;
    else
        m_pendingReset = true;
}

// Returns false so that the event goes on to the other handlers; the tool uses events merely as a
// moment to touch the scene.
bool CAdjustOSGBmodel::handle(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter& aa)
{
    if (dynamic_cast<osgViewer::View*>(&aa) && g_pCXviewer)
        runPendingPass(g_pCXviewer->getOSGBData(), g_pCXviewer->getMapNode());
    return false;
}

// One branch runs per call, in the order offset, clamp, reset; a flag further down waits for a
// later event. With offset and reset both pending, the first call moves the layer and the second
// resets it.
void CAdjustOSGBmodel::runPendingPass(osg::Group* osgb, earth::MapNode* mapNode)
{
    QString layer;
    double offset;
    {
        // Layer and offset are copied as a pair, and the lock is released before the pass, so the
        // dialog's slots need not wait while the scene is being changed.
        std::lock_guard<std::mutex> lock(m_lock);
        layer = m_layerName;
        offset = m_offset;
    }
    const earth::SpatialReference* srs = mapNode ? mapNode->getMapSRS() : nullptr;
    if (m_pendingOffset) {
        osgbadjust::offsetPass(osgb, srs, layer, offset);
        m_pendingOffset = false;
    } else if (m_pendingClamp) {
        earth::ElevationQuery query(mapNode ? mapNode->getMap() : nullptr);
        const auto elevation = [&](double lon, double lat) {
            // Without a map node the query is not used and the height reads as -1.
            return mapNode ? query.getElevation(earth::GeoPoint(srs, lon, lat)) : -1.f;
        };
        e3d::IEngineContext* context = e3d::IEngineContext::Instance();
        const std::vector<QString> adjustments = context ? context->GetOsgbAdjustments() : std::vector<QString>();
        // Queued, so that the spin box is changed from this object's own event loop and not in the
        // middle of the pass. The lambda holds its own copy of offset, taken after clampPass has
        // returned.
        if (osgbadjust::clampPass(osgb, srs, layer, adjustments, elevation, offset) > 0)
            QMetaObject::invokeMethod(this, [this, offset] { showOffset(offset); }, Qt::QueuedConnection);
        m_pendingClamp = false;
        m_pendingOffset = false;
    } else if (m_pendingReset) {
        osgbadjust::resetPass(osgb, layer);
        // The display goes back to 0 only if the layer has nodes in the scene.
        if (!osgbadjust::matching(osgb, layer).empty())
            QMetaObject::invokeMethod(this, [this] { showOffset(0); }, Qt::QueuedConnection);
        m_pendingReset = false;
    }
}

// Runs later than the pass that asked for it, so the dialog may be gone by then; the QPointer is
// null in that case.
void CAdjustOSGBmodel::showOffset(double offset)
{
    if (!m_dialog)
        return;
    {
        // Showing the value starts no offset pass.
        const QSignalBlocker quiet(m_dialog->doubleSpinBoxOffset);
        m_dialog->doubleSpinBoxOffset->setValue(offset);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Read back from the spin box, which limits to -1000..1000 and rounds to its default two
    // decimals: 1200 is stored as 1000 and 3.456 as 3.46. Stored and shown value thus agree.
    m_offset = m_dialog->doubleSpinBoxOffset->value();
}
