/*
 * Lets the user outline an area on the terrain and shows the fill and cut volumes inside it for a
 * reference elevation. Clicks reach handle(), which collects world points while m_nState goes from
 * 0 (empty) through 1 (one point) and 2 (two or more) to 3 (finished). compute() converts the
 * points and computeFromGeo() builds m_surface from them; after that, a new elevation in the
 * window comes back through slotOnEleChange(), which reuses the stored surface instead of sampling
 * the terrain again. Closing the window, by its button or its title bar, ends in slotclose(), and
 * handle() ignores input while no window is up.
 */
#include "TianWaFangHandler.h"

#include "ToolSupport.h"
#include "core/TerrainVolumes.h"

#include <framekit/titleBar.h>

#include <earth/ElevationQuery.h>
#include <earth/MapNode.h>

#include <osgViewer/View>

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sightline {

using namespace earth::Symbology;

TianWaFangDialog::TianWaFangDialog(QWidget* parent) : BaseWindow(parent)
{
    setWindowTitle(QStringLiteral("填挖方计算"));
    resize(386, 232);
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    auto label = [&](const char* text, int row) { grid->addWidget(new QLabel(QString::fromUtf8(text), this), row, 0); };
    auto field = [&](const char* objectName, int row) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(objectName);
        edit->setEnabled(false);
        grid->addWidget(edit, row, 1, 1, 2);
        return edit;
    };
    label("参 考 面 高 程（米）：", 0);
    SpinBoxEle = new QDoubleSpinBox(this);
    SpinBoxEle->setObjectName("SpinBoxEle");
    // Six decimals keep the box within 0.0000005 of the value it is given, below the 1e-6 that
    // slotOnEleChange() treats as no change.
    SpinBoxEle->setDecimals(6);
    SpinBoxEle->setMinimum(-99999);
    SpinBoxEle->setMaximum(99999);
    grid->addWidget(SpinBoxEle, 0, 1, 1, 2);
    label("填  方  量（立方米）：", 1);
    lineEdit_TFL = field("lineEdit_TFL", 1);
    label("挖  方  量（立方米）：", 2);
    lineEdit_WFL = field("lineEdit_WFL", 2);
    label("净填挖方量（立方米）：", 3);
    lineEdit_JTWFL = field("lineEdit_JTWFL", 3);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 4, 0, 1, 2);
    okBtn = new QPushButton(QStringLiteral("确定"), this);
    okBtn->setObjectName("okBtn");
    grid->addWidget(okBtn, 4, 2);
    m_titleBar->setTitleContent(QStringLiteral("填挖方分析"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(SpinBoxEle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &TianWaFangDialog::EleHaveChanged);
}

void TianWaFangDialog::EleHaveChanged(double val)
{
    emit S_ELEChanged(val);
}

void TianWaFangDialog::closeEvent(QCloseEvent* event)
{
    emit formClose();
    event->accept();
}

TianWaFangHandler::TianWaFangHandler() : Gizmo("699 TIANWAFANG")
{
    name = "填挖方计算";
    toolTip = "填挖方计算";
    commandType = "地形分析";
    icon = toolIcon("TWF.png");
}

TianWaFangHandler::~TianWaFangHandler()
{
    // The dialog is created without a parent, so no other widget deletes it. Deleting a null
    // pointer does nothing.
    delete m_pDialog.data();
    m_sketch.detachGroups();
}

void TianWaFangHandler::Active()
{
    osgCmd("填挖方计算");
    // A second activation while the window is up keeps that window and its connections; connecting
    // again would run each slot twice.
    if (!m_pDialog) {
        m_pDialog = new TianWaFangDialog;
        m_pDialog->show();
        m_bDialogShown = true;
        connect(m_pDialog.data(), &TianWaFangDialog::S_ELEChanged, this, &TianWaFangHandler::slotOnEleChange);
        connect(m_pDialog->okBtn, &QPushButton::clicked, this, &TianWaFangHandler::slotclose);
        connect(m_pDialog.data(), &TianWaFangDialog::formClose, this, &TianWaFangHandler::slotclose);
        m_refElevation = -9999999;
    }
    setStatbarTip(QStringLiteral("多次点击鼠标左键绘制多边形区域，点击鼠标右键计算填挖方，再次点击鼠标右键清除计算结果"));
}

void TianWaFangHandler::Deactive()
{
    emit isrun(false);
    // m_pDialog is a QPointer and turns null by itself here, so the next Active() builds a new
    // window.
    delete m_pDialog.data();
    m_refElevation = -9999999;
    m_bDialogShown = false;
}

void TianWaFangHandler::InitInstance()
{
    m_nState = 0;
    m_firstPoint.x() = -9999999;
    Style polygon;
    polygon.getOrCreate<PolygonSymbol>()->fill() = Fill(Color(1, 0, 0, 0.5f));
    polygon.getOrCreate<AltitudeSymbol>()->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    polygon.getOrCreate<AltitudeSymbol>()->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    Style line;
    line.getOrCreate<LineSymbol>()->stroke() = Stroke(Color(1, 0, 0, 1));
    line.getOrCreate<LineSymbol>()->stroke()->width() = 2.0f;
    line.getOrCreate<AltitudeSymbol>()->verticalOffset() = NumericExpression(0.1);
    line.getOrCreate<AltitudeSymbol>()->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    line.getOrCreate<AltitudeSymbol>()->technique() = AltitudeSymbol::TECHNIQUE_SCENE;
    m_sketch.attach(polygon, line);
}

void TianWaFangHandler::ExitInstance()
{
    clearResults();
}

// Empties the drawing and the data but leaves m_nState to the caller. An x of -9999999 means that
// there is no first point, which makes handle() skip pointer moves; the empty surface makes
// slotOnEleChange() return early.
void TianWaFangHandler::clearResults()
{
    m_firstPoint.x() = -9999999;
    m_sketch.clear();
    m_points.clear();
    m_surface = TerrainSurface();
}

// Runs for changes of the spin box and once directly from computeFromGeo(). The net volume is cut
// minus fill: a cut of 120 and a fill of 80 show 40, and a negative number means more fill than
// cut. Six significant digits are shown, so 1234567 appears as 1.23457e+06.
void TianWaFangHandler::slotOnEleChange(double x)
{
    if (m_nState != 3 || std::fabs(m_refElevation - x) < 1e-6 || m_surface.triangles.empty() || !m_pDialog)
        return;
    m_refElevation = x;
    const Volumes v = computeVolumes(m_surface.triangles, m_surface.vertices, x);
    m_pDialog->lineEdit_TFL->setText(QString::number(v.fill, 'g', 6));
    m_pDialog->lineEdit_WFL->setText(QString::number(v.cut, 'g', 6));
    m_pDialog->lineEdit_JTWFL->setText(QString::number(v.cut - v.fill, 'g', 6));
}

// The close() below leads to closeEvent(), whose formClose signal calls this slot again;
// m_bClosing makes that inner call return at once. deleteLater() is needed because the slot can be
// running inside a signal of the dialog itself, which must outlive the call.
void TianWaFangHandler::slotclose()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    clearResults();
    if (m_pDialog) {
        m_pDialog->close();
        m_pDialog->deleteLater();
    }
    m_pDialog = nullptr;
    m_bDialogShown = false;
    m_bClosing = false;
}

bool TianWaFangHandler::computeFromGeo(const std::vector<osg::Vec3d>& vertices)
{
    // Set before anything can fail: slotOnEleChange() works only in state 3, and after a refusal a
    // right click still leads back to state 0.
    m_nState = 3;
    earth::MapNode* map = mapNode();
    if (!map || !map->getMap())
        return false;
    earth::ElevationQuery query(map->getMap());
    std::string why;
    if (!buildTerrainSurface(vertices, map->getMapSRS(), query, m_samplesPerEdge, GridKind::BoundsTenByTen, m_surface,
                             why)) {
        // Drops whatever a failed build left behind, so that no volume is computed from it.
        m_surface = TerrainSurface();
        tellUser(QString::fromUtf8(why.c_str()));
        return false;
    }
    const double mean = m_surface.meanVertexAltitude;
    if (m_pDialog)
        m_pDialog->SpinBoxEle->setValue(mean);
    // If setValue() changed the box, the slot has already run with the mean rounded to six
    // decimals, and this call returns because the difference is below 1e-6. It does the work when
    // the box already held the value and sent no signal.
    slotOnEleChange(mean);
    m_refElevation = mean;
    return true;
}

void TianWaFangHandler::compute()
{
    m_nState = 3;
    // Redraws the polygon from the clicked points alone, without the pointer position that the
    // last move had added.
    m_sketch.drawPolygon(m_points);
    std::vector<osg::Vec3d> geo;
    for (const osg::Vec3d& p : m_points)
        geo.push_back(worldToGeo(p));
    computeFromGeo(geo);
}

// Returns false on every path, so the events stay available to other handlers such as the
// camera's.
bool TianWaFangHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_bDialogShown)
        return false;
    osgViewer::View* view = viewOf(aa);
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        m_pressX = int(ea.getX());
        m_pressY = int(ea.getY());
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            osg::Vec3d hit;
            if (!pickPoint(view, ea, hit))
                break;
            // A release away from the press is a drag and adds no vertex.
            if (m_pressX != ea.getX() || m_pressY != ea.getY())
                break;
            if (m_nState == 0) {
                m_firstPoint = hit;
                m_points.push_back(hit);
                m_nState = 1;
            } else if (m_nState == 1) {
                m_points.push_back(hit);
                m_nState = 2;
            } else if (m_nState == 2) {
                m_points.push_back(hit);
                m_sketch.drawPolygon(m_points);
            }
        } else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            // With no point or only one, a right click does nothing.
            if (m_nState == 2) {
                compute();
            } else if (m_nState == 3) {
                m_nState = 0;
                clearResults();
            }
        }
        break;
    case osgGA::GUIEventAdapter::MOVE: {
        if (m_firstPoint.x() == -9999999)
            break;
        osg::Vec3d hit;
        if (!pickPoint(view, ea, hit))
            break;
        m_cursorPoint = hit;
        if (m_nState == 1) {
            m_sketch.drawLine(m_firstPoint, m_cursorPoint);
        } else if (m_nState == 2) {
            // The pointer serves as a provisional last vertex on a copy; m_points holds clicked
            // points only.
            std::vector<osg::Vec3d> points = m_points;
            points.push_back(m_cursorPoint);
            m_sketch.drawPolygon(points);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace sightline
