/*
 * Lets the user mark a rectangle on the globe with two left clicks and hands it to a map layout
 * dialog once the screen picture has been written. Active builds the dialog and the event handler,
 * but clicks count only after the dialog's add button has run isStartHandler, which turns the view
 * straight down and sets m_picking. handle then moves m_pickState from 0 through 1 to 2 while the
 * outline follows the mouse, and a right click confirms. confirmWhenCaptured emits AddMap and ends
 * picking, so the next rectangle needs the button again.
 */
#include "CCreateMap.h"

#include "CreateMapDialog.h"
#include "CscreenCapture.h"

#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>
#include <engine/SceneHubLink.h>

#include <framekit/myMessageBox.h>

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/GLUtils.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/Picker.h>
#include <earth/SpatialReference.h>
#include <earth/Viewpoint.h>

#include <osgViewer/View>
#include <osgViewer/ViewerEventHandlers>

#include <algorithm>
#include <cmath>

namespace {

const char* const kHubName = "专题地图";
// Stored in m_firstPick.x() to mean that no first corner is held; handle tests it before it
// follows the mouse.
constexpr double kUnset = -500.0;
// In metres, matching the 200 km named in the message of isStartHandler.
constexpr double kMaxRange = 200000.0;

} // namespace

CCreateMap::CCreateMap() : Gizmo("801 p_CREATEMAP")
{
    name = kHubName;
    toolTip = kHubName;
    commandType = kHubName;
    icon = QIcon(":/Chartroom/images/tmap.png");
    m_firstPick.x() = kUnset;
}

CCreateMap::~CCreateMap()
{
    if (m_dialog)
        m_dialog->deleteLater();
}

void CCreateMap::Active()
{
    e3d::SceneHubLink::Cmd(kHubName);
    setStatbarTip(QStringLiteral("制作专题地图"));
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    // Deactive clears m_dialog, so a new dialog is built after each end of the tool; a repeated
    // start without one keeps the dialog and its connections, which avoids connecting the signals
    // twice.
    if (!m_dialog) {
        e3d::IOsgtWindow* window = context->GetOsgWindow();
        m_dialog = new CreateMapDialog(window->GetViewWidth(), window->GetViewHeight());
        m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // A layout window left open does not keep the program from ending.
        m_dialog->setAttribute(Qt::WA_QuitOnClose, false);
        connect(this, &CCreateMap::AddMap, m_dialog.data(), &CreateMapDialog::AddMapToDia);
        connect(m_dialog->bt_AddMap, &QPushButton::clicked, this, &CCreateMap::isStartHandler);
        m_dialog->showMaximized();
    }
    osgViewer::View* view = g_pCXviewer->getViewer();
    // One capture handler and one help handler, however often the tool starts.
    if (m_captureHandler) {
        m_captureHandler->detach(view);
        view->removeEventHandler(m_captureHandler.get());
    }
    m_captureHandler = new CscreenCapture(nullptr, 1);
    view->addEventHandler(m_captureHandler.get());
    if (!m_helpAdded) {
        view->addEventHandler(new osgViewer::HelpHandler);
        m_helpAdded = true;
    }
    m_pickPath.clear();
    m_pickPath.push_back(g_pCXviewer->getRoot());
    m_picking = false;

    earth::MapNode* mapNode = g_pCXviewer->getMapNode();
    // The old group leaves the map before a new one takes its place. The feature and node are
    // cleared with it, because drawOutline builds them only when m_outlineFeature is null and
    // would otherwise leave the new group empty.
    if (m_outlineGroup)
        mapNode->removeChild(m_outlineGroup.get());
    m_outlineGroup = new osg::Group;
    m_outlineGroup->setName("MapCaptureLine");
    mapNode->addChild(m_outlineGroup.get());
    earth::GLUtils::setGlobalDefaults(m_outlineGroup->getOrCreateStateSet());
    m_outlineFeature = nullptr;
    m_outlineNode = nullptr;
    auto* line = m_outlineStyle.getOrCreate<earth::Symbology::LineSymbol>();
    line->stroke()->color() = earth::Symbology::Color(1, 0, 0, 1);
    line->stroke()->width() = 1.0f;
}

void CCreateMap::Deactive()
{
    emit isrun(false);
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
    // A confirmation still waiting for its picture is dropped, since the capture handler it counts
    // on goes away below.
    m_picking = false;
    m_confirmPending = false;
    if (g_pCXviewer && m_captureHandler) {
        m_captureHandler->detach(g_pCXviewer->getViewer());
        g_pCXviewer->getViewer()->removeEventHandler(m_captureHandler.get());
    }
    m_captureHandler = nullptr;
    // Whatever a right press hid comes back with the tool's end.
    showHidden();
}

void CCreateMap::showHidden()
{
    if (!g_pCXviewer)
        return;
    osg::Group* root = g_pCXviewer->getRoot();
    for (unsigned i = 0; root && i < root->getNumChildren(); ++i)
        if (root->getChild(i)->getName() == "earthlabel")
            root->getChild(i)->setNodeMask(~0u);
    if (m_outlineGroup)
        m_outlineGroup->setNodeMask(~0u);
}

// Every early return comes before m_picking is set, so a refused or failed start does not begin
// picking.
void CCreateMap::isStartHandler()
{
    if (!m_dialog || !g_pCXviewer)
        return;
    if (m_dialog->hasBaseMap() &&
        myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), QStringLiteral("底图已添加，是否新建图层？"),
                                       MsgQuestion, MsgButtonOkCancel, true) == 1)
        return;
    osgViewer::View* view = g_pCXviewer->getViewer();
    auto* manipulator = dynamic_cast<earth::Util::EarthManipulator*>(view->getCameraManipulator());
    if (!manipulator)
        return;
    const earth::Viewpoint current = manipulator->getViewpoint();
    const double range = current.getRange();
    if (range > kMaxRange) {
        myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"),
                                       QStringLiteral("当前视距过大，请调至200公里内制图"), MsgInformation,
                                       MsgButtonOk, true);
        return;
    }
    e3d::IOsgtWindow* window = e3d::IEngineContext::Instance()->GetOsgWindow();
    osg::Vec3d centre;
    if (!pickAt(view, window->GetViewWidth() / 2.0, window->GetViewHeight() / 2.0, &centre))
        return;
    osg::Vec3d lla;
    g_pCXviewer->getMapNode()->getMapSRS()->transformFromWorld(centre, lla);
    // Heading and pitch are almost exactly north and straight down, the range is kept, and the
    // duration of 0 makes the view jump there at once instead of flying.
    manipulator->setViewpoint(earth::Viewpoint("", lla.x(), lla.y(), lla.z(), -0.001, -89.999, range), 0.0);
    m_picking = true;
    m_dialog->showMinimized();
}

// Gives the world point under a window position. Returns false and leaves *world untouched when
// nothing is hit or the hit is exactly the origin, which is taken as no point.
bool CCreateMap::pickAt(osgViewer::View* view, double x, double y, osg::Vec3d* world) const
{
    // Along the pick path's last node, the root; overlays are not ground.
    earth::IntersectionPicker picker(view, m_pickPath.empty() ? nullptr : m_pickPath.back(), Scenehub::kRayMask, 0.0f);
    earth::IntersectionPicker::Hits hits;
    if (!picker.pick(static_cast<float>(x), static_cast<float>(y), hits) || hits.empty())
        return false;
    const osg::Vec3d point = hits.begin()->getWorldIntersectPoint();
    if (point == osg::Vec3d(0, 0, 0))
        return false;
    *world = point;
    return true;
}

// Picks the two corners the user did not click, by crossing the coordinates: clicks at (100, 200)
// and (300, 400) give sides at (300, 200) and (100, 400). Both go through locals, so a miss on
// either keeps the previous pair.
bool CCreateMap::pickSides(osgViewer::View* view)
{
    osg::Vec3d side1, side2;
    if (!pickAt(view, static_cast<int>(m_secondX), static_cast<int>(m_firstY), &side1) ||
        !pickAt(view, static_cast<int>(m_firstX), static_cast<int>(m_secondY), &side2))
        return false;
    m_sideCorner1 = side1;
    m_sideCorner2 = side2;
    return true;
}

// Returns false on every path, so the event stays available to other handlers.
bool CCreateMap::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!m_picking || !view)
        return false;
    const double x = ea.getX(), y = ea.getY();
    // AddMap speaks window positions with y upward.
    m_flipY = ea.getMouseYOrientation() == osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS;
    m_yExtent = ea.getYmin() + ea.getYmax();
    const bool left = ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        if (left) {
            m_pressX = x;
            m_pressY = y;
        } else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON && m_captureHandler) {
            // The count of written pictures before this click's own; confirmWhenCaptured waits
            // until it has grown, for example from 4 to 5.
            m_capturesAtPress = m_captureHandler->written();
        }
        break;
    case osgGA::GUIEventAdapter::FRAME:
        // Tries again on each frame until the picture asked for by the right click is there.
        if (m_confirmPending)
            confirmWhenCaptured();
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        if (left) {
            osg::Vec3d point;
            // A move of 3 or more on either axis between press and release is a drag of the globe,
            // not a corner: from (100, 100), a release at (102, 101) counts and one at (103, 100)
            // does not.
            if (std::fabs(x - m_pressX) >= 3 || std::fabs(y - m_pressY) >= 3 || !pickAt(view, x, y, &point))
                break;
            if (m_pickState == 0) {
                m_firstPick = m_secondPick = point;
                m_firstX = x;
                m_firstY = y;
                m_pickState = 1;
            } else if (m_pickState == 1) {
                m_secondPick = point;
                m_secondX = x;
                m_secondY = y;
                // In state 2 mouse moves no longer change the second corner, and further left
                // clicks do nothing.
                m_pickState = 2;
                if (pickSides(view))
                    drawOutline();
            }
        } else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON && m_pickState == 2) {
            m_confirmPending = true;
            confirmWhenCaptured();
        }
        break;
    case osgGA::GUIEventAdapter::MOVE:
        // resetOutline can clear the first corner while the state is still 1, hence the second
        // test.
        if (m_pickState == 1 && m_firstPick.x() != kUnset) {
            osg::Vec3d point;
            if (!pickAt(view, x, y, &point))
                break;
            m_secondPick = point;
            m_secondX = x;
            m_secondY = y;
            if (pickSides(view))
                drawOutline();
        }
        break;
    default:
        break;
    }
    return false;
}

void CCreateMap::confirmWhenCaptured()
{
    // Press and release may come in one frame, before the frame is drawn
    // and written: the dialog reads the file, so wait for it.
    if (!m_captureHandler || m_captureHandler->written() <= m_capturesAtPress)
        return;
    m_confirmPending = false;
    // With y counted downward and an extent of 0 + 1080, a click at y 200 is sent as 880.
    const double firstY = m_flipY ? m_yExtent - m_firstY : m_firstY;
    const double secondY = m_flipY ? m_yExtent - m_secondY : m_secondY;
    // Must come before resetOutline, which overwrites m_firstPick.x() with kUnset.
    emit AddMap(m_firstX, firstY, m_secondX, secondY, m_firstPick.x(), m_firstPick.y(), m_firstPick.z(),
                m_secondPick.x(), m_secondPick.y(), m_secondPick.z());
    m_pickState = 0;
    m_picking = false;
    showHidden();
    resetOutline();
}

void CCreateMap::drawOutline()
{
    earth::MapNode* mapNode = g_pCXviewer->getMapNode();
    const earth::SpatialReference* srs = mapNode->getMapSRS();
    osg::Vec3d corners[4];
    // In order round the rectangle, clicked and derived corners alternating; with the two clicked
    // ones side by side the line would cross itself.
    const osg::Vec3d world[4] = {m_firstPick, m_sideCorner1, m_secondPick, m_sideCorner2};
    double highest = -100000.0;
    for (int i = 0; i < 4; ++i) {
        srs->transformFromWorld(world[i], corners[i]);
        highest = std::max(highest, corners[i].z());
    }
    if (!m_outlineFeature) {
        m_outlineFeature = new earth::Features::Feature(new earth::Symbology::LineString(), srs, m_outlineStyle);
        m_outlineNode = new earth::Annotation::FeatureNode(m_outlineFeature.get());
        m_outlineNode->setMapNode(mapNode);
        m_outlineGroup->addChild(m_outlineNode.get());
    }
    auto* ring = static_cast<earth::Symbology::LineString*>(m_outlineFeature->getGeometry());
    ring->clear();
    // The first corner is repeated to close the line. All points take the greatest corner height,
    // so corners at 120, 340, 90 and 200 give a level outline at 340.
    for (int i : {0, 1, 2, 3, 0})
        ring->push_back(osg::Vec3d(corners[i].x(), corners[i].y(), highest));
    m_outlineNode->init();
}

// Empties the line but keeps the feature and node, which drawOutline fills again for the next
// rectangle.
void CCreateMap::resetOutline()
{
    m_firstPick.x() = kUnset;
    if (m_outlineFeature) {
        static_cast<earth::Symbology::LineString*>(m_outlineFeature->getGeometry())->clear();
        m_outlineNode->init();
    }
}

void CCreateMap::InitInstance()
{
    m_pickState = 0;
}

void CCreateMap::ExitInstance()
{
    resetOutline();
}
