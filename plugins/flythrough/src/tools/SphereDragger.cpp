/*
 * Draws a small ball in the scene that the user can drag with the mouse. The node counts itself as
 * needing events, so traverse() receives them and passes each to handle(). A press on the ball
 * starts a drag, each drag event moves the ball to the picked scene point, and the release reports
 * the final position to the callbacks. Mouse moves without a drag only update the hover colour.
 */
#include "SphereDragger.h"

#include <scenehub/CommandHandler.h>

#include <osg/AutoTransform>
#include <osg/Geode>
#include <osgGA/EventVisitor>
#include <osgViewer/View>

namespace CityLayout {

SphereDragger::SphereDragger()
{
    osg::ref_ptr<osg::AutoTransform> autoScale = new osg::AutoTransform();
    // One unit below this node is about one pixel, so the unit sphere scaled by 5 stays about 10
    // pixels across at any distance.
    autoScale->setAutoScaleToScreen(true);
    osg::ref_ptr<osg::MatrixTransform> scale = new osg::MatrixTransform(osg::Matrixd::scale(5, 5, 5));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    // Without the depth test, terrain in front of the ball does not hide it.
    geode->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::ShapeDrawable> ball = new osg::ShapeDrawable(new osg::Sphere(osg::Vec3(), 1.0f));
    m_drawable = ball.get();
    geode->addDrawable(ball.get());
    scale->addChild(geode.get());
    autoScale->addChild(scale.get());
    addChild(autoScale.get());
    setCullingActive(false);
    // Event traversal enters only nodes with a count above zero; without this, traverse() would
    // get no events.
    setNumChildrenRequiringEventTraversal(getNumChildrenRequiringEventTraversal() + 1);
    setPosition(osg::Vec3d());
    // Gives the ball its first colour, so m_drawable must be set by now.
    onHoverLeave();
}

osg::Vec4 SphereDragger::colour() const
{
    return m_drawable->getColor();
}

// Moves the ball without telling the callbacks; they are called on release.
void SphereDragger::setPosition(const osg::Vec3d& position)
{
    m_position = position;
    setMatrix(osg::Matrixd::translate(position));
}

void SphereDragger::addPositionChangedCallback(PositionChangedCallback* callback)
{
    m_callbacks.push_back(callback);
}

// The colour depends on m_hovered, green when true and yellow when false, so the flag must be
// updated before this call, as the MOVE case does.
void SphereDragger::onHoverEnter()
{
    m_drawable->setColor(m_hovered ? osg::Vec4(0, 1, 0, 1) : osg::Vec4(1, 1, 0, 1));
}

void SphereDragger::onHoverLeave()
{
    m_drawable->setColor(m_hovered ? osg::Vec4(0, 1, 0, 1) : osg::Vec4(1, 1, 0, 1));
}

void SphereDragger::traverse(osg::NodeVisitor& nv)
{
    if (auto* ev = nv.asEventVisitor()) {
        for (auto& event : ev->getEvents()) {
            osgGA::GUIEventAdapter* ea = event->asGUIEventAdapter();
            if (ea && ev->getActionAdapter() && handle(*ea, *ev->getActionAdapter()))
                ea->setHandled(true);
        }
    }
    osg::MatrixTransform::traverse(nv);
}

bool SphereDragger::hitsMe(osgGA::GUIActionAdapter& aa, const osgGA::GUIEventAdapter& ea) const
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    Scenehub::Picker picker(view, const_cast<SphereDragger*>(this), 0xffffffffu, 5.0f, Scenehub::Picker::LIMIT_ONE);
    Scenehub::Picker::Hits hits;
    return picker.pick(ea.getX(), ea.getY(), hits);
}

bool SphereDragger::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getHandled())
        return false;
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view)
        return false;
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH: {
        const osg::Viewport* vp = view->getCamera()->getViewport();
        // When the main camera has no viewport, the first slave camera's is used for the bounds
        // test.
        if (!vp && view->getNumSlaves() > 0)
            vp = view->getSlave(0)._camera->getViewport();
        const double x = ea.getX() - ea.getXmin(), y = ea.getY() - ea.getYmin();
        if (vp && !(x > 0 && x < vp->width() && y > 0 && y < vp->height()))
            return false;
        if (!hitsMe(aa, ea))
            return false;
        m_dragging = true;
        aa.requestRedraw();
        return true;
    }
    case osgGA::GUIEventAdapter::RELEASE:
        if (m_dragging) {
            // The drag is ended before the callbacks run, so they find the ball at rest. They are
            // called once per drag, even if the ball did not move.
            m_dragging = false;
            for (auto& callback : m_callbacks)
                callback->positionChanged(this, m_position);
        }
        aa.requestRedraw();
        return false;
    case osgGA::GUIEventAdapter::DRAG:
        if (!m_dragging)
            return false;
        {
            const osg::Vec3d p = Scenehub::pick(view, ea);
            if (!Scenehub::isMiss(p)) // a drag over nothing leaves the ball where it was
                setPosition(p);
        }
        aa.requestRedraw();
        return true;
    case osgGA::GUIEventAdapter::MOVE: {
        const bool over = hitsMe(aa, ea);
        // Recolours only when the pointer enters or leaves the ball, not on every move.
        if (over != m_hovered) {
            m_hovered = over;
            if (over)
                onHoverEnter();
            else
                onHoverLeave();
        }
        aa.requestRedraw();
        return false;
    }
    default:
        return false;
    }
}

} // namespace CityLayout
