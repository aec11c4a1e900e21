/*
 * Turns a centre click and the pointer's position into a control height and a radius, and
 * highlights the models they select. The centre click stores the point and its screen depth.
 * Pointer moves are unprojected at that depth, and computeHeight splits the offset from the centre
 * into a vertical part, which ends in m_heightPoint, and a sideways rest, which becomes the
 * radius. showResult then redraws line, label and disc and updates m_candidates. State 0 waits for
 * the centre, 1 follows the pointer, and 2 ignores left clicks until InitInstance.
 */
#include "HeightControlAnalysis.h"

#include "ToolSupport.h"
#include "core/OsgArrays.h"

#include <globe/CXViewer.h>

#include <earth/MapNode.h>
#include <earth/PlaceNode.h>

#include <osg/Depth>
#include <osg/Geometry>
#include <osgViewer/View>

#include <cmath>
#include <cstdio>

namespace sightline {

HeightControlAnalysis::HeightControlAnalysis() : Gizmo("883 A_HeightControlAnalysis")
{
    name = "控高分析";
    toolTip = "控高分析";
    commandType = "方案分析";
    icon = toolIcon("heightControlAnalysis.png");
}

HeightControlAnalysis::~HeightControlAnalysis()
{
    clearResult();
}

void HeightControlAnalysis::Active()
{
    osgCmd("控高分析");
    setStatbarTip(QStringLiteral("第一次点击鼠标左键确定控高中心点，第二次点击鼠标左键确认控高区域及高度，点击鼠标右键清除结果"));
    m_centre.x() = -99999999.0;
}

void HeightControlAnalysis::Deactive()
{
    emit isrun(false);
}

void HeightControlAnalysis::InitInstance()
{
    // Starting at -1 makes the first pointer move count as 0, which is both drawn and allowed to
    // gather.
    m_moveCount = -1;
    m_gatherRadius = 0;
    m_state = 0;
    // This x value marks an unset centre; updateHeightLine and the pointer handling do nothing
    // while it is there.
    m_centre.x() = -99999999.0;
}

void HeightControlAnalysis::ExitInstance()
{
    clearResult();
}

std::string HeightControlAnalysis::heightText(double height)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f 米", std::fabs(height));
    return text;
}

// Keeps gathering rare by collecting 100 further than the radius needs. The first call, with
// radius 0, gathers within 1000 and sets last to 1000. A radius of 1500 then gathers within 1600;
// 1550 is still covered and returns false, 1601 gathers within 1701. From 1500, shrinking to 1390
// gathers within 1490, but a radius under 1000 keeps the larger set. After the first block has
// fired, last equals r, so the second cannot fire as well.
bool HeightControlAnalysis::shouldGather(double& last, double r, double& gather)
{
    if (last == 0) {
        gather = r < 1000 ? 1000 : r + 100;
        last = 1000;
        return true;
    }
    bool again = false;
    if ((last <= 1000 && r > 1000) || (last >= 1000 && r > last + 100)) {
        gather = r + 100;
        last = r;
        again = true;
    }
    if (last >= 1000 && r >= 1000 && r < last - 100) {
        gather = r + 100;
        last = r;
        again = true;
    }
    return again;
}

void HeightControlAnalysis::clearResult()
{
    m_centre.x() = -99999999.0;
    for (osg::Node* node : {static_cast<osg::Node*>(m_heightLine.get()), static_cast<osg::Node*>(m_labelTransform.get()),
                            static_cast<osg::Node*>(m_areaDisc.get())})
        detach(node);
    // Dropping the references makes the next showResult build new nodes instead of updating ones
    // that are no longer in the scene.
    m_heightLine = nullptr;
    m_labelTransform = nullptr;
    m_areaDisc = nullptr;
    m_candidates.clearHighlights();
}

bool HeightControlAnalysis::pickTerrain(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out)
{
    const osg::Vec3d p = Scenehub::pick(view, ea);
    if (Scenehub::isMiss(p))
        return false;
    out = p;
    return true;
}

double HeightControlAnalysis::screenDepth(const osg::Vec3d& point) const
{
    osgViewer::View* view = mainView();
    if (!view)
        return 0;
    const osg::Camera* camera = view->getCamera();
    // Depth in normalised device coordinates, the frame of the pointer's
    // normalised position.
    return (point * (camera->getViewMatrix() * camera->getProjectionMatrix())).z();
}

osg::Vec3d HeightControlAnalysis::unprojectAtDepth(float x, float y, double depth) const
{
    osgViewer::View* view = mainView();
    if (!view)
        return osg::Vec3d();
    const osg::Camera* camera = view->getCamera();
    const osg::Matrixd m = camera->getViewMatrix() * camera->getProjectionMatrix();
    return osg::Vec3d(x, y, depth) * osg::Matrixd::inverse(m);
}

// Projects the offset from the centre onto the up direction, giving a height that is negative
// below the centre. With up (0, 0, 1) and an offset of (30, 0, 40), the length is 50, the cosine
// 0.8 and the height 40; m_heightPoint lies 40 above the centre and the pointer 30 beside it.
// m_heightPoint is set here, so this must succeed before showResult is called.
bool HeightControlAnalysis::computeHeight(float x, float y, osg::Vec3d& pointer, double& height)
{
    pointer = unprojectAtDepth(x, y, m_centreDepth);
    if (pointer == osg::Vec3d())
        return false;
    osg::Vec3d d = pointer - m_centre;
    osg::Vec3d up = m_centre;
    up.normalize();
    const double length = d.length();
    // A pointer exactly on the centre has no direction; skipping the division leaves d at zero and
    // the height at 0.
    if (length > 0)
        d /= length;
    height = length * (d * up);
    m_heightPoint = m_centre + up * height;
    return true;
}

void HeightControlAnalysis::showResult(double radius, double height)
{
    // The line comes before the label, because updateHeightLabel returns early while there is no
    // line.
    updateHeightLine();
    updateHeightLabel();
    osg::Vec3d up = m_centre;
    up.normalize();
    updateAreaDisc(m_heightPoint, up, radius);
    // The count is 0 on one in four drawn moves, so gathering is considered less often than the
    // highlight is refreshed.
    if (m_moveCount == 0)
        gatherCandidates(m_heightPoint, radius);
    m_candidates.highlight(radius, height);
}

void HeightControlAnalysis::updateHeightLine()
{
    if (m_centre.x() == -99999999.0)
        return;
    if (m_heightLine.valid()) {
        moveLine(m_heightLine.get(), {m_centre, m_heightPoint});
        return;
    }
    m_heightLine = makeLine({m_centre, m_heightPoint}, osg::Vec4(1, 0, 0, 0.5), 1.0f);
    if (osg::Group* root = sceneRoot())
        root->addChild(m_heightLine.get());
}

void HeightControlAnalysis::updateHeightLabel()
{
    if (!m_heightLine.valid())
        return;
    if (!m_labelTransform.valid()) {
        m_labelTransform = new osg::AutoTransform;
        m_labelTransform->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
        Scenehub::markOverlay(m_labelTransform.get());
        if (osg::Group* root = sceneRoot())
            root->addChild(m_labelTransform.get());
    }
    // The label is replaced rather than edited, so the old one has to go first or the texts would
    // pile up.
    m_labelTransform->removeChildren(0, m_labelTransform->getNumChildren());
    if (earth::Annotation::PlaceNode* label =
            makeLabel(m_heightPoint, heightText((m_heightPoint - m_centre).length()), osg::Vec4(1, 0, 0, 1)))
        m_labelTransform->addChild(label);
}

void HeightControlAnalysis::updateAreaDisc(const osg::Vec3d& centre, const osg::Vec3d& up, double r)
{
    // Index 0 stays at the origin as the fan's centre, and indices 1 to 361 hold the rim from 0 to
    // 360 degrees, the last repeating the first to close the circle. With r 100, the 90 degree
    // point is index 91 at about (0, 100, 0).
    osg::ref_ptr<osg::Vec3dArray> fan = new osg::Vec3dArray(362);
    for (int i = 0; i <= 360; ++i) {
        const float a = float(i * osg::PI / 180.0);
        (*fan)[i + 1].set(r * std::cos(a), r * std::sin(a), 0);
    }
    if (m_areaDisc.valid()) {
        auto* geode = dynamic_cast<osg::Geode*>(m_areaDisc->getChild(0));
        osg::Geometry* geometry = geode ? geode->getDrawable(0)->asGeometry() : nullptr;
        if (auto* v = geometry ? dynamic_cast<osg::Vec3dArray*>(geometry->getVertexArray()) : nullptr) {
            // The stored array also has 362 entries, so the copy fits. dirty sends the new
            // vertices to the buffer object, and dirtyBound makes the bounds follow the changed
            // radius.
            std::copy(fan->begin(), fan->end(), v->begin());
            v->dirty();
            geometry->dirtyBound();
        }
    } else {
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        geometry->setVertexArray(fan.get());
        geometry->setColorArray(filled<osg::Vec4Array>(1, osg::Vec4(0, 1, 0, 0.3f)), osg::Array::BIND_OVERALL);
        geometry->setNormalArray(filled<osg::Vec3Array>(1, osg::Vec3(0, 0, -1)), osg::Array::BIND_OVERALL);
        geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_FAN, 0, 362));
        geometry->setUseDisplayList(false);
        geometry->setUseVertexBufferObjects(true);
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(geometry.get());
        geode->setCullingActive(false);
        osg::StateSet* state = geode->getOrCreateStateSet();
        state->setMode(GL_BLEND, osg::StateAttribute::ON);
        state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        // The disc is translucent, so it goes into a later, depth-sorted bin and blends over what
        // is already drawn.
        state->setRenderBinDetails(11, "DepthSortedBin");
        m_areaDisc = new osg::MatrixTransform;
        m_areaDisc->addChild(geode.get());
        Scenehub::markOverlay(m_areaDisc.get());
        if (osg::Group* root = sceneRoot())
            root->addChild(m_areaDisc.get());
    }
    // The disc is modelled flat around the origin, so it is turned from z to up first and moved
    // afterwards; the other order would swing it around the world origin.
    m_areaDisc->setMatrix(osg::Matrixd::rotate(osg::Vec3d(0, 0, 1), up) * osg::Matrixd::translate(centre));
}

void HeightControlAnalysis::gatherCandidates(const osg::Vec3d& centre, double radius)
{
    double gather = 0;
    if (shouldGather(m_gatherRadius, radius, gather))
        m_candidates.gather(g_pCXviewer ? g_pCXviewer->getBuilding() : nullptr, centre, gather);
}

bool HeightControlAnalysis::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    osgViewer::View* view = viewOf(aa);
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        m_pressX = ea.getX();
        m_pressY = ea.getY();
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            clearResult();
            m_state = 2;
        } else if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON &&
                   std::fabs(m_pressX - ea.getX()) < 3 && std::fabs(m_pressY - ea.getY()) < 3) {
            osg::Vec3d hit;
            if (!pickTerrain(view, ea, hit))
                break;
            if (m_state == 0 && hit != osg::Vec3d()) {
                m_state = 1;
                m_centre = hit;
                // With no gathering done yet, radius 0 still collects within 1000, so candidates
                // exist before the pointer moves.
                gatherCandidates(m_centre, 0);
                m_centreDepth = screenDepth(m_centre);
            } else if (m_state == 1) {
                osg::Vec3d pointer;
                double height = 0;
                if (computeHeight(ea.getXnormalized(), ea.getYnormalized(), pointer, height)) {
                    m_state = 2;
                    showResult((hit - m_heightPoint).length(), height);
                }
            }
        }
        break;
    case osgGA::GUIEventAdapter::MOVE: {
        ++m_moveCount;
        // Only counts 0, 5, 10, 15 and 20 go on, and 20 becomes 0 before showResult tests for it.
        // After the first move, gathering is therefore considered once in 20 moves.
        if (m_moveCount % 5 != 0)
            break;
        if (m_moveCount >= 20)
            m_moveCount = 0;
        if (m_state != 1 || m_centre.x() == -99999999.0)
            break;
        osg::Vec3d pointer;
        double height = 0;
        if (computeHeight(ea.getXnormalized(), ea.getYnormalized(), pointer, height))
            showResult((pointer - m_heightPoint).length(), height);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace sightline
