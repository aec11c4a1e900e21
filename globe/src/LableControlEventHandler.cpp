/*
 * Keeps a compass, a scale bar and two text labels up to date over the globe. On each frame event
 * the mouse is converted to viewport pixels and lines are shot into the scene: two at the centre,
 * one pixel apart, give the scale, and one under the mouse gives the position text. Hits on the
 * overlay itself are passed over. The compass and the bar exist only after
 * buildCompassAndScaleBar; without it just the labels are updated.
 */
#include <globe/CXViewer.h>
#include <globe/LableControlEventHandler.h>

#include <earth/Controls.h>
#include <earth/EarthManipulator.h>
#include <earth/FileUtils.h>
#include <earth/MapNode.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Notify>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include <cstdio>

namespace {

osg::Camera* hudCamera(double left, double right, double bottom, double top)
{
    osg::Camera* camera = new osg::Camera();
    camera->setProjectionMatrix(osg::Matrixd::ortho(left, right, bottom, top, -10, 10));
    camera->setRenderOrder(osg::Camera::POST_RENDER, 0);
    // Clears depth but not colour: the globe stays visible behind the overlay, and its depth
    // values cannot hide the overlay.
    camera->setClearMask(GL_DEPTH_BUFFER_BIT);
    camera->setAllowEventFocus(false);
    // The absolute frame cuts the camera off from the main view's matrices, so the overlay stays
    // put while the globe turns.
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera->setViewMatrix(osg::Matrix::identity());
    camera->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    camera->getOrCreateStateSet()->setMode(GL_BLEND, osg::StateAttribute::ON);
    camera->setName("earthlabel");
    return camera;
}

// Whether a hit lies on the overlay's own heads-up nodes (the compass, the
// scale bar, the labels: all named "earthlabel"). Their points are screen
// places, not the globe's: taken as ground they read as a point near the
// earth's centre.
bool onOverlay(const osg::NodePath& path)
{
    // One named node anywhere on the path is enough, so the quads below a named camera need no
    // name of their own.
    for (const osg::Node* node : path)
        if (node && node->getName() == "earthlabel")
            return true;
    return false;
}

// The ground point in a window position, by a line through the view.
bool pickWorld(osgViewer::View* view, float x, float y, osg::Vec3d& world)
{
    osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi =
        new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, y);
    osgUtil::IntersectionVisitor iv(lsi.get());
    // With every bit set, nodes are skipped only if their own mask is 0, as with the hidden
    // province labels.
    iv.setTraversalMask(0xffffffff);
    view->getCamera()->accept(iv);
    // Intersections are sorted from near to far, so the first one off the overlay is the visible
    // ground. On a miss world is left unchanged.
    for (const osgUtil::LineSegmentIntersector::Intersection& hit : lsi->getIntersections())
        if (!onOverlay(hit.nodePath)) {
            world = hit.getWorldIntersectPoint();
            return true;
        }
    return false;
}

} // namespace

CLableControlEventHandler::CLableControlEventHandler(earth::Util::Controls::LabelControl* positionLabel,
                                                     earth::Util::Controls::LabelControl* scaleLabel,
                                                     earth::Util::Controls::ControlCanvas* canvas,
                                                     earth::MapNode* mapNode, osgViewer::View* view)
    : m_position(positionLabel), m_scale(scaleLabel), m_mapNode(mapNode), m_view(view), m_canvas(canvas)
{
    if (g_pCXviewer && g_pCXviewer->getRoot())
        m_pickPath.push_back(g_pCXviewer->getRoot());
}

osg::MatrixTransform* CLableControlEventHandler::createImageQuad(const std::string& path, float s, float z)
{
    osg::MatrixTransform* xf = new osg::MatrixTransform();
    osg::Geode* geode = new osg::Geode();
    // The square is centred on the origin with sides of 2 * s. For s = 1.5 it runs from -1.5 to
    // 1.5 and exactly fills the compass camera.
    osg::Geometry* quad = osg::createTexturedQuadGeometry(osg::Vec3(-s, -s, z), osg::Vec3(2 * s, 0, 0), osg::Vec3(0, 2 * s, 0));
    geode->addDrawable(quad);
    osg::StateSet* ss = geode->getOrCreateStateSet();
    osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(path, osgDB::Registry::instance()->getOptions());
    if (!image.valid()) {
        // built all the same, but a quad without its picture would show as a white square
        OSG_NOTICE << "globe: picture \"" << path << "\" not found" << std::endl;
        xf->setNodeMask(0);
    }
    osg::Texture2D* texture = new osg::Texture2D(image.get());
    ss->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    xf->addChild(geode);
    return xf;
}

void CLableControlEventHandler::buildCompassAndScaleBar(const std::string& dataFolder)
{
    osg::Group* root = g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
    osg::ref_ptr<osgViewer::View> view;
    // The view is held weakly and may be gone; lock gives a real reference for the length of this
    // method.
    if (!root || !m_view.lock(view))
        return;
    const std::string folder = earth::toUnixPath(dataFolder);
    // Needle and plate are separate quads because handle turns the needle alone.
    m_needle = createImageQuad(folder + "/icon/Compass.PNG", 1.5f, -1.5f);
    m_plate = createImageQuad(folder + "/icon/plate.PNG", 1.5f, -1.5f);
    const osg::Viewport* vp = view->getCamera()->getViewport();
    const int w = vp ? static_cast<int>(vp->width()) : 0, h = vp ? static_cast<int>(vp->height()) : 0;

    m_compassCamera = hudCamera(-1.5, 1.5, -1.5, 1.5);
    // A place for the time until the first frame, when updateFrame sets it anew.
    m_compassCamera->setViewport(w - 100, h - 100, 100, 100);
    m_compassCamera->addChild(m_plate.get());
    m_compassCamera->addChild(m_needle.get());
    root->addChild(m_compassCamera.get());

    m_scaleCamera = hudCamera(-3.5, 2.5, -1.5, 1.5);
    // The empty viewport and the mask of 0 keep the bar out of sight until updateFrame has sized
    // it and found the camera close enough.
    m_scaleCamera->setViewport(0, 0, 0, 0);
    m_scaleCamera->addChild(createImageQuad(folder + "/myselftest/data/mapscale.png", 3.0f, -2.0f));
    m_scaleCamera->setNodeMask(0);
    root->addChild(m_scaleCamera.get());
}

std::string CLableControlEventHandler::positionText(double lon, double lat, double height)
{
    char text[128];
    // B is the latitude, L the longitude (as surveyors write them)
    std::snprintf(text, sizeof(text), "B:%.6f  L:%.6f  H:%.2f", lat, lon, height);
    return text;
}

std::string CLableControlEventHandler::scaleText(int metres)
{
    char text[64];
    // 1500 gives "1.5 km" and 1000 still gives "1000 m". Zero and negative values are shown as "1
    // m".
    if (metres > 1000)
        std::snprintf(text, sizeof(text), "%.6g km", metres / 1000.0);
    else
        std::snprintf(text, sizeof(text), "%d m", metres > 1 ? metres : 1);
    return text;
}

bool CLableControlEventHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    osg::ref_ptr<osgViewer::View> view;
    if (!g_pCXviewer || !g_pCXviewer->getViewer() || !m_view.lock(view))
        return false;
    if (ea.getEventType() == osgGA::GUIEventAdapter::FRAME) {
        // the mouse in the camera's window frame (y up), whatever range and
        // orientation the host's events come in
        const osg::Viewport* vp = view->getCamera()->getViewport();
        // Normalized positions run from -1 to 1, so 0 in a viewport 800 wide becomes pixel 400.
        if (vp)
            updateFrame(float(vp->x() + (ea.getXnormalized() + 1.0) * 0.5 * vp->width()),
                        float(vp->y() + (ea.getYnormalized() + 1.0) * 0.5 * vp->height()));
    }
    // the needle follows the heading on every event
    auto* em = dynamic_cast<earth::Util::EarthManipulator*>(view->getCameraManipulator());
    // At heading 90 the needle makes a quarter turn to the left, which is where north then lies.
    if (m_needle.valid() && em)
        m_needle->setMatrix(osg::Matrix::rotate(osg::DegreesToRadians(em->getViewpoint().getHeading()), osg::Vec3(0, 0, 1)));
    // False leaves the event unhandled, so the manipulator and other handlers still receive it.
    return false;
}

void CLableControlEventHandler::updateFrame(float mouseX, float mouseY)
{
    osg::ref_ptr<osgViewer::View> view;
    if (!m_view.lock(view))
        return;
    const osg::Viewport* vp = view->getCamera()->getViewport();
    if (!vp)
        return;
    const int w = static_cast<int>(vp->width()), h = static_cast<int>(vp->height());
    // Set anew on each frame, so the overlay follows a resized window without handling resize
    // events.
    if (m_canvas.valid())
        m_canvas->setViewport(0, 0, w, h);
    if (m_compassCamera.valid())
        m_compassCamera->setViewport(0, h - 100, 100, 100);
    if (m_scaleCamera.valid())
        m_scaleCamera->setViewport(0, 0, 150, 30);

    osg::ref_ptr<earth::MapNode> mapNode;
    std::string scale;
    if (m_mapNode.lock(mapNode)) {
        const earth::SpatialReference* srs = mapNode->getMapSRS();
        osg::Vec3d a, b, world;
        earth::GeoPoint pa, pb;
        if (pickWorld(view.get(), w / 2, h / 2, world))
            pa.fromWorld(srs, world);
        if (pickWorld(view.get(), w / 2 + 1, h / 2, world))
            pb.fromWorld(srs, world);
        if (pa.isValid())
            a = pa.vec3d();
        if (pb.isValid())
            b = pb.vec3d();
        // Stays 0 if no transform succeeds, and scaleText then shows "1 m".
        int metres = 0;
        // A degree has no fixed length, so both points are converted to metres in the UTM zone of
        // the first. If one pixel spans 2.5 m, the result for 30 pixels is 75.
        if (const earth::SpatialReference* utm = srs->createUTMFromLonLat(a.x(), a.y())) {
            osg::Vec3d ua, ub;
            if (srs->transform(a, utm, ua) && srs->transform(b, utm, ub))
                metres = static_cast<int>((ua - ub).length() * 30.0);
        }
        scale = scaleText(metres);
    }

    osg::Vec3d world;
    if (!pickWorld(view.get(), mouseX, mouseY, world) || !mapNode.valid())
        return; // off the globe: the labels keep what they show
    earth::GeoPoint under;
    under.fromWorld(mapNode->getMapSRS(), world);

    auto* em = dynamic_cast<earth::Util::EarthManipulator*>(view->getCameraManipulator());
    if (!em)
        return;
    const earth::Viewpoint vpt = em->getViewpoint();
    if (m_position) {
        m_position->setFont("simhei.ttf");
        m_position->setForeColor(osg::Vec4f(1, 1, 1, 1));
        m_position->setFontSize(15);
        m_position->setText(positionText(under.x(), under.y(), under.z()));
        // Starts 100 pixels left of the middle, so the text sits roughly centred.
        m_position->setPosition(w / 2 - 100, 0);
    }
    // At this range and beyond, the scale text and the bar are both hidden; the one flag keeps
    // them in step.
    const bool close = vpt.getRange() < 6371000.0;
    if (m_scale) {
        if (close) {
            m_scale->setForeColor(osg::Vec4f(1, 1, 1, 1));
            m_scale->setFontSize(15);
            m_scale->setFont("simhei.ttf");
            m_scale->setText(scale);
        }
        m_scale->setNodeMask(close ? 1u : 0u);
    }
    if (m_scaleCamera.valid())
        m_scaleCamera->setNodeMask(close ? 1u : 0u);
}
