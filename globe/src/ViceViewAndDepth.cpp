// The split view with its dividing line, and the depth partition of the
// main view into a far and a near camera.
#include <globe/CXViewer.h>
#include <globe/DepthPartition.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Light>
#include <osg/LineWidth>
#include <osg/Notify>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <algorithm>

namespace {

// A height of 0 counts as 1, so the aspect stays finite. Half of a 1680 by 1050 window gives
// 840/1050 = 0.8.
void perspective(osg::Camera* camera, int width, int height)
{
    camera->setProjectionMatrixAsPerspective(30.0, double(width) / double(std::max(1, height)), 1.0, 1000.0);
}

osg::Camera* partitionCamera(osg::GraphicsContext* gc, osg::Viewport* vp, osg::Camera* main, const char* name,
                             GLbitfield clearMask)
{
    osg::Camera* camera = new osg::Camera();
    camera->setGraphicsContext(gc);
    camera->setViewport(vp);
    camera->setDrawBuffer(main->getDrawBuffer());
    camera->setReadBuffer(main->getReadBuffer());
    // updateSlave sets near and far itself; automatic computation would overwrite that range
    // during cull.
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    camera->setCullingMode(osg::CullSettings::ENABLE_ALL_CULLING);
    camera->setName(name);
    camera->setClearMask(clearMask);
    return camera;
}

} // namespace

MyNewUpdateSlaveCallback::MyNewUpdateSlaveCallback(osgViewer::DepthPartitionSettings* settings, unsigned partition)
    : m_settings(settings), m_partition(partition)
{
}

// The centre is in world coordinates. Each callback keeps its own sphere, so the near and the far
// camera must be given the same one, or their shares no longer meet.
void MyNewUpdateSlaveCallback::setExcavateSphere(const osg::Vec3d& centre, double radius)
{
    m_excavateCentre = centre;
    m_excavateRadius = radius;
    m_excavateOn = true;
}

void MyNewUpdateSlaveCallback::clearExcavateSphere()
{
    m_excavateOn = false;
}

// Keeps the seam between the two shares 0.5 clear of the sphere by moving it to the nearer side.
// Split 100 with centre 105 and radius 10 has the sides 94.5 and 115.5 and goes to 94.5. With
// centre 5, radius 10 and split 10 the eye is inside the sphere and the front side is -5.5, which
// cannot be a near plane, so the split goes to 15.5. A split already outside is returned as it
// came.
double MyNewUpdateSlaveCallback::splitOutsideSphere(double split, double centreDistance, double radius)
{
    const double margin = 0.5, lowest = 0.1;
    const double before = centreDistance - radius - margin, beyond = centreDistance + radius + margin;
    if (split <= before || split >= beyond)
        return split;
    const bool front = before >= lowest && split - before <= beyond - split;
    return std::max(front ? before : beyond, lowest);
}

void MyNewUpdateSlaveCallback::updateSlave(osg::View& view, osg::View::Slave& slave)
{
    // Gives the slave the main camera's current view and projection first; the projection rebuilt
    // below starts from this fresh matrix and not from last frame's result.
    slave.updateSlaveImplementation(view);
    if (!m_settings.valid())
        return;
    osg::Camera* camera = slave._camera.get();
    double zNear, zFar;
    // False means there is no range for this share. A later update with a usable range sets the
    // node mask again, so the camera comes back.
    if (!m_settings->getDepthRange(view, m_partition, zNear, zFar)) {
        OSG_NOTICE << "Switching off Camera " << camera << std::endl;
        camera->setNodeMask(0x0);
        return;
    }
    if (m_excavateOn) {
        // both shares meet at the split: the near share's far plane, the far share's near plane
        const double centreDistance = -(m_excavateCentre * view.getCamera()->getViewMatrix()).z();
        double& split = m_partition == 0 ? zFar : zNear;
        split = splitOutsideSphere(split, centreDistance, m_excavateRadius);
    }
    if (m_partition == 0) {
        // The near share reaches 0.5 past the split and overlaps the far one, so no gap opens at
        // the seam: a split of 94.5 gives a far plane of 95. The clamp turns a reversed range into
        // an empty one, caught below.
        zFar += 0.5;
        zNear = std::min(zNear, zFar);
    } else {
        zFar = std::max(zFar, zNear);
    }
    if (zFar <= zNear) {
        // an empty share has no projection (it would be all NaN): nothing to draw
        camera->setNodeMask(0x0);
        return;
    }
    camera->setNodeMask(0xffffff);
    osg::Matrixd& p = camera->getProjectionMatrix();
    double left, right, bottom, top, n, f;
    if (p(0, 3) == 0.0 && p(1, 3) == 0.0 && p(2, 3) == 0.0) {
        p.getOrtho(left, right, bottom, top, n, f);
        p.makeOrtho(left, right, bottom, top, zNear, zFar);
    } else {
        p.getFrustum(left, right, bottom, top, n, f);
        // The sides of a frustum are measured on its near plane, so they grow with it to keep the
        // viewing angle: left -0.5 at near 1 becomes -47.25 at near 94.5. An orthographic box has
        // the same sides at any depth and needs no scaling.
        const double ratio = zNear / n;
        p.makeFrustum(left * ratio, right * ratio, bottom * ratio, top * ratio, zNear, zFar);
    }
}

void CXViewer::changeViewSize(bool half)
{
    if (!m_mainView.valid() || !m_graphicsContext || !m_graphicsContext->getTraits())
        return;
    const int w = m_graphicsContext->getTraits()->width, h = m_graphicsContext->getTraits()->height;
    osg::Camera* camera = m_mainView->getCamera();
    // A main camera with a viewport draws by itself and gets its size from the window. With the
    // depth partition on, the slaves hold the viewports, and the code below scales what is there,
    // so calls with true and false have to alternate; a second halving would start from the halved
    // size.
    if (camera->getViewport()) {
        camera->setViewport(0, 0, half ? w / 2 : w, h);
        perspective(camera, half ? w / 2 : w, h);
        return;
    }
    for (unsigned i = 0; i < m_mainView->getNumSlaves(); ++i) {
        osg::Camera* slave = m_mainView->getSlave(i)._camera.get();
        if (const osg::Viewport* vp = slave ? slave->getViewport() : nullptr)
            slave->setViewport(vp->x(), vp->y(), half ? vp->width() / 2 : vp->width() * 2, vp->height());
    }
    double fovy, aspect, zNear, zFar;
    if (camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar))
        camera->setProjectionMatrixAsPerspective(fovy, half ? aspect / 2 : aspect * 2, zNear, zFar);
}

void CXViewer::createViceView()
{
    if (!m_compositeViewer || !m_mainView.valid() || !m_graphicsContext || m_viceView.valid())
        return; // needs a started viewer, and one split at a time
    const int w = m_graphicsContext->getTraits()->width, h = m_graphicsContext->getTraits()->height;
    m_viceView = new osgViewer::View();
    osg::ref_ptr<osg::Camera> camera = new osg::Camera();
    camera->setGraphicsContext(m_graphicsContext);
    camera->setViewport(w / 2, 0, w / 2, h);
    perspective(camera.get(), w / 2, h);
    camera->setNearFarRatio(0.00002);
    camera->setDrawBuffer(m_mainView->getCamera()->getDrawBuffer());
    camera->setReadBuffer(m_mainView->getCamera()->getReadBuffer());
    camera->setClearColor(m_mainView->getCamera()->getClearColor());
    m_viceView->setCamera(camera.get());

    m_viceRoot = new osg::Group();
    m_viceRoot->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
    m_viceModels = new osg::Group();
    // Both views draw the same m_root, while m_viceModels hangs below this root alone, so its
    // models show in the second view only. The shared manipulator makes the two cameras move
    // together.
    m_viceRoot->addChild(m_root.get());
    m_viceRoot->addChild(m_viceModels.get());
    m_viceView->setSceneData(m_viceRoot.get());
    m_viceView->setCameraManipulator(m_mainView->getCameraManipulator(), true);

    m_viceView->setLightingMode(osg::View::SKY_LIGHT);
    osg::Light* light = m_viceView->getLight();
    light->setAmbient(osg::Vec4(1, 1, 1, 1));
    light->setPosition(osg::Vec4(500, 500, 1000, 0));
    light->setDiffuse(osg::Vec4(1, 1, 1, 1));
    m_compositeViewer->addView(m_viceView.get());

    // The line's camera has no viewport of its own and uses the second view's, so x = 2 lies just
    // right of the middle of the window.
    m_viceRoot->addChild(createDividingLine(2, 1050, 0));
    m_models = new osg::Group();
    m_scene->addChild(m_models.get());
    changeViewSize(true);
}

void CXViewer::clearViceView()
{
    if (m_models.valid())
        m_models->removeChildren(0, m_models->getNumChildren());
    if (m_viceModels.valid())
        m_viceModels->removeChildren(0, m_viceModels->getNumChildren());
}

void CXViewer::deleteViceView()
{
    if (!m_viceView.valid())
        return;
    if (m_viceRoot.valid())
        m_viceRoot->removeChildren(0, m_viceRoot->getNumChildren());
    m_compositeViewer->removeView(m_viceView.get());
    m_viceView = nullptr;
    m_viceRoot = nullptr;
    m_viceModels = nullptr;
    // Undoes the halving of createViceView; the test for m_viceView at the top makes sure it
    // happens once per split.
    changeViewSize(false);
    if (m_models.valid()) {
        m_models->removeChildren(0, m_models->getNumChildren());
        m_scene->removeChild(m_models.get());
        m_models = nullptr;
    }
}

osg::Camera* CXViewer::createDividingLine(int x, int y1, int y2)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry();
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array();
    vertices->push_back(osg::Vec3(x, y1, 0));
    vertices->push_back(osg::Vec3(x, y2, 0));
    geometry->setVertexArray(vertices.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 2));
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array();
    colours->push_back(osg::Vec4(0, 0, 0, 1));
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(geometry.get());
    geode->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(4.0f), osg::StateAttribute::ON);
    geode->getOrCreateStateSet()->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);

    osg::Camera* camera = new osg::Camera();
    // Coordinates are in a fixed 1680 by 1050 space stretched over the viewport, so they are not
    // pixels: y from 0 to 1050 spans the full height at any window size.
    camera->setProjectionMatrixAsOrtho2D(0, 1680, 0, 1050);
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera->setViewMatrix(osg::Matrix::identity());
    // Only depth is cleared, so the finished picture stays and the line, drawn after it, lies on
    // top.
    camera->setClearMask(GL_DEPTH_BUFFER_BIT);
    camera->setRenderOrder(osg::Camera::POST_RENDER, 0);
    camera->setAllowEventFocus(false);
    camera->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    camera->addChild(geode.get());
    return camera;
}

bool CXViewer::setUpDepthPartition()
{
    if (!m_mainView.valid())
        return false;
    osg::ref_ptr<osg::Camera> main = m_mainView->getCamera();
    osg::ref_ptr<osg::GraphicsContext> gc = main->getGraphicsContext();
    osg::ref_ptr<osg::Viewport> vp = main->getViewport();
    if (!main || !gc || !vp)
        return false;
    osg::ref_ptr<osgViewer::DepthPartitionSettings> settings =
        new osgViewer::DepthPartitionSettings(osgViewer::DepthPartitionSettings::BOUNDING_VOLUME);
    OSG_INFO << "View::setUpDepthPartitionForCamera(..) Replacing main Camera" << std::endl;
    // Without a context the main camera stops drawing and only supplies view and projection to its
    // slaves. A second call finds no context and returns false, so the slaves are not added twice.
    main->setGraphicsContext(nullptr);
    main->setViewport(nullptr);
    osg::Camera* far = partitionCamera(gc.get(), vp.get(), main.get(), "farcamera", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_mainView->addSlave(far, osg::Matrixd(), osg::Matrixd(), true);
    m_mainView->getSlave(m_mainView->getNumSlaves() - 1)._updateSlaveCallback = new MyNewUpdateSlaveCallback(settings.get(), 1);
    // Added after the far camera so that it draws over it; clearing only depth keeps the far
    // picture, while the far depths, made with another range, are thrown away.
    osg::Camera* near = partitionCamera(gc.get(), vp.get(), main.get(), "nearcamera", GL_DEPTH_BUFFER_BIT);
    m_mainView->addSlave(near, osg::Matrixd(), osg::Matrixd(), true);
    m_mainView->getSlave(m_mainView->getNumSlaves() - 1)._updateSlaveCallback = new MyNewUpdateSlaveCallback(settings.get(), 0);
    return true;
}

void CXViewer::ToggleDepthPartition()
{
    if (!m_mainView.valid() || !m_compositeViewer)
        return;
    // Cameras and contexts must not change while viewer threads are using them; threading restarts
    // at the end only if it was running.
    const bool running = m_compositeViewer->areThreadsRunning();
    if (running)
        m_compositeViewer->stopThreading();
    osg::Camera* main = m_mainView->getCamera();
    if (m_depthPartitionEnable) {
        // Start-up leaves the view whole; then there is nothing to take back.
        if (m_mainView->getNumSlaves() > 0) {
            // The far camera's context and viewport go back to the main camera before the slaves
            // are removed, because removal may delete the far camera.
            osg::Camera* far = m_mainView->getSlave(0)._camera.get();
            main->setGraphicsContext(far->getGraphicsContext());
            main->setViewport(far->getViewport());
            while (m_mainView->getNumSlaves() > 0)
                m_mainView->removeSlave(m_mainView->getNumSlaves() - 1);
        }
        m_depthPartitionEnable = false;
    } else {
        osg::ref_ptr<osg::GraphicsContext> gc = main->getGraphicsContext();
        osg::ref_ptr<osg::Viewport> vp = main->getViewport();
        if (gc.valid() && vp.valid()) {
            osg::ref_ptr<osgViewer::DepthPartitionSettings> settings =
                new osgViewer::DepthPartitionSettings(osgViewer::DepthPartitionSettings::BOUNDING_VOLUME);
            main->setGraphicsContext(nullptr);
            main->setViewport(nullptr);
            osg::Camera* far = partitionCamera(gc.get(), vp.get(), main, "farcamera", GL_DEPTH_BUFFER_BIT);
            m_mainView->addSlave(far, osg::Matrixd(), osg::Matrixd(), true);
            m_mainView->getSlave(m_mainView->getNumSlaves() - 1)._updateSlaveCallback =
                new MyNewUpdateSlaveCallback(settings.get(), 1);
            osg::Camera* near = partitionCamera(gc.get(), vp.get(), main, "nearcamera", GL_DEPTH_BUFFER_BIT);
            m_mainView->addSlave(near, osg::Matrixd(), osg::Matrixd(), true);
            m_mainView->getSlave(m_mainView->getNumSlaves() - 1)._updateSlaveCallback =
                new MyNewUpdateSlaveCallback(settings.get(), 0);
        }
        m_depthPartitionEnable = true;
    }
    if (running)
        m_compositeViewer->startThreading();
}
