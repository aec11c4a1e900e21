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
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include <cmath>
#include <cstdio>

namespace {

const float kCompassSize = 100.0f;
const float kScaleBarWidth = 100.0f;

// A head-up camera holding one textured square; null image, empty camera.
osg::Camera* overlay(osg::Image* image, float w, float h, osg::MatrixTransform** inner)
{
    osg::Camera* camera = new osg::Camera();
    camera->setName("earthlabel");
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera->setRenderOrder(osg::Camera::POST_RENDER, 26000);
    camera->setClearMask(GL_DEPTH_BUFFER_BIT);
    camera->setAllowEventFocus(false);
    camera->setViewMatrix(osg::Matrix::identity());
    camera->setProjectionMatrixAsOrtho2D(0, 800, 0, 600);
    osg::StateSet* ss = camera->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_BLEND, osg::StateAttribute::ON);
    osg::MatrixTransform* xf = new osg::MatrixTransform();
    camera->addChild(xf);
    if (image) {
        osg::Geode* geode = new osg::Geode();
        osg::Geometry* quad = osg::createTexturedQuadGeometry(osg::Vec3(-w / 2, -h / 2, 0), osg::Vec3(w, 0, 0), osg::Vec3(0, h, 0));
        quad->getOrCreateStateSet()->setTextureAttributeAndModes(0, new osg::Texture2D(image), osg::StateAttribute::ON);
        geode->addDrawable(quad);
        xf->addChild(geode);
    }
    if (inner)
        *inner = xf;
    return camera;
}

osg::Image* readPicture(const std::string& path)
{
    osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(path);
    if (!image.valid())
        OSG_NOTICE << "globe: picture \"" << path << "\" not found" << std::endl;
    return image.release();
}

} // namespace

CLableControlEventHandler::CLableControlEventHandler(earth::Util::Controls::LabelControl* positionLabel,
                                                     earth::Util::Controls::LabelControl* scaleLabel,
                                                     earth::Util::Controls::ControlCanvas* canvas,
                                                     earth::MapNode* mapNode, osgViewer::View* view)
    : m_position(positionLabel), m_scale(scaleLabel), m_canvas(canvas), m_mapNode(mapNode), m_view(view)
{
    if (positionLabel) {
        positionLabel->setFont("simhei.ttf");
        positionLabel->setFontSize(15);
    }
}

void CLableControlEventHandler::buildCompassAndScaleBar(const std::string& dataFolder)
{
    osg::Group* root = g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
    if (!root)
        return;
    const std::string folder = earth::toUnixPath(dataFolder);
    osg::ref_ptr<osg::Image> plate = readPicture(folder + "/icon/plate.PNG");
    osg::ref_ptr<osg::Image> needle = readPicture(folder + "/icon/Compass.PNG");
    osg::ref_ptr<osg::Image> bar = readPicture(folder + "/myselftest/data/mapscale.png");

    osg::MatrixTransform* plateXf = nullptr;
    m_compassCamera = overlay(plate.get(), kCompassSize, kCompassSize, &plateXf);
    osg::MatrixTransform* needleXf = nullptr;
    osg::ref_ptr<osg::Camera> needleCamera = overlay(needle.get(), kCompassSize, kCompassSize, &needleXf);
    m_needle = needleXf;
    // the needle turns inside the compass camera
    plateXf->addChild(needleXf);
    root->addChild(m_compassCamera.get());

    m_scaleCamera = overlay(bar.get(), kScaleBarWidth, 10.0f, nullptr);
    m_scaleCamera->setNodeMask(0);
    root->addChild(m_scaleCamera.get());
}

std::string CLableControlEventHandler::positionText(double lon, double lat, double height)
{
    char text[128];
    std::snprintf(text, sizeof(text), "B:%.6f  L:%.6f  H:%.2f", lon, lat, height);
    return text;
}

std::string CLableControlEventHandler::scaleText(double metres)
{
    char text[64];
    if (metres >= 1000.0)
        std::snprintf(text, sizeof(text), "%.1fkm", metres / 1000.0);
    else
        std::snprintf(text, sizeof(text), "%.0fm", metres);
    return text;
}

bool CLableControlEventHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::MOVE:
    case osgGA::GUIEventAdapter::DRAG:
        m_mouseX = ea.getX();
        m_mouseY = ea.getY();
        break;
    case osgGA::GUIEventAdapter::FRAME:
        update(m_mouseX, m_mouseY);
        break;
    default:
        break;
    }
    return false;
}

void CLableControlEventHandler::update(float mouseX, float mouseY)
{
    osg::ref_ptr<osgViewer::View> view;
    osg::ref_ptr<earth::MapNode> mapNode;
    if (!m_view.lock(view) || !m_mapNode.lock(mapNode))
        return;
    osg::Camera* camera = view->getCamera();
    const osg::Viewport* vp = camera->getViewport();
    if (!vp)
        return;
    const float w = vp->width(), h = vp->height();

    // keep the overlays where they belong in the window
    for (osg::Camera* c : {m_compassCamera.get(), m_scaleCamera.get()})
        if (c)
            c->setProjectionMatrixAsOrtho2D(0, w, 0, h);
    if (m_compassCamera.valid() && m_compassCamera->getNumChildren())
        static_cast<osg::MatrixTransform*>(m_compassCamera->getChild(0))
            ->setMatrix(osg::Matrix::translate(w - kCompassSize * 0.5f - 10.0f, h - kCompassSize * 0.5f - 10.0f, 0));
    if (m_scaleCamera.valid() && m_scaleCamera->getNumChildren())
        static_cast<osg::MatrixTransform*>(m_scaleCamera->getChild(0))
            ->setMatrix(osg::Matrix::translate(50.0f + kScaleBarWidth * 0.5f, 15.0f, 0));

    auto* em = dynamic_cast<earth::Util::EarthManipulator*>(view->getCameraManipulator());
    if (!em)
        return;
    auto pick = [&](float x, float y, osg::Vec3d& world) {
        osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi =
            new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, y);
        osgUtil::IntersectionVisitor iv(lsi.get());
        camera->accept(iv);
        if (!lsi->containsIntersections())
            return false;
        world = lsi->getFirstIntersection().getWorldIntersectPoint();
        return true;
    };

    osg::ref_ptr<earth::Util::Controls::LabelControl> position, scale;
    osg::Vec3d world;
    if (m_position.lock(position) && mouseX >= 0.0f && pick(mouseX, mouseY, world)) {
        earth::GeoPoint p;
        if (p.fromWorld(mapNode->getMapSRS(), world))
            position->setText(positionText(p.x(), p.y(), p.z()));
    }

    const earth::Viewpoint vpt = em->getViewpoint();
    const bool close = vpt.getRange() < 6371000.0;
    if (m_scale.lock(scale)) {
        osg::Vec3d a, b;
        if (close && pick(w * 0.5f, h * 0.5f, a) && pick(w * 0.5f + 1.0f, h * 0.5f, b))
            scale->setText(scaleText((a - b).length() * kScaleBarWidth));
        scale->setVisible(close);
    }
    if (m_scaleCamera.valid())
        m_scaleCamera->setNodeMask(close ? ~0u : 0u);
    if (m_needle.valid())
        m_needle->setMatrix(osg::Matrix::rotate(osg::DegreesToRadians(vpt.getHeading()), osg::Vec3(0, 0, 1)));
}
