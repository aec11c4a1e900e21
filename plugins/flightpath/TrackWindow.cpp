#include "TrackWindow.h"

#include <earth/EarthManipulator.h>
#include <globe/CXViewer.h>

#include <osgViewer/CompositeViewer>
#include <osgViewer/View>
#include <osgViewer/api/X11/GraphicsWindowX11>

#include <QCloseEvent>
#include <QGuiApplication>

#include <memory>

namespace flightpath {

TrackWindow::TrackWindow()
{
    setWindowTitle(QObject::tr("current widget"));
    setBaseSize(500, 500);
    resize(500, 500);
    setAttribute(Qt::WA_NativeWindow);
    // Left open, it must not keep the program running once the main window
    // has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
}

TrackWindow* TrackWindow::instance()
{
    static std::unique_ptr<TrackWindow> window;
    if (!window)
        window.reset(new TrackWindow());
    return window.get();
}

void TrackWindow::closeEvent(QCloseEvent* event)
{
    // Once the close is accepted (the user's, or the host's at its quit) Qt
    // destroys the X window; frames drawn into it after that corrupt the
    // GL driver's memory. So the view leaves the frame loop here, first.
    detachView();
    QWidget::closeEvent(event);
}

void TrackWindow::detachView()
{
    if (!m_view.valid())
        return;
    if (auto* host = dynamic_cast<osgViewer::CompositeViewer*>(m_view->getViewerBase()))
        host->removeView(m_view.get());
    // The context goes while its window is still there.
    if (osg::GraphicsContext* gc = m_view->getCamera()->getGraphicsContext())
        gc->close();
    m_view = nullptr;
}

bool TrackWindow::attachView()
{
    if (m_view.valid())
        return true;
    osgViewer::CompositeViewer* host = g_pCXviewer ? g_pCXviewer->getCompositeViewer() : nullptr;
    if (!host || QGuiApplication::platformName() != "xcb" || !isVisible())
        return false;
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits();
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->x = 0;
    traits->y = 0;
    traits->width = width();
    traits->height = height();
    traits->windowDecoration = false;
    traits->doubleBuffer = true;
    traits->inheritedWindowData = new osgViewer::GraphicsWindowX11::WindowData(static_cast<Window>(winId()));
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!gc.valid())
        return false;
    m_view = new osgViewer::View();
    m_view->setName("TrackView");
    osg::Camera* camera = m_view->getCamera();
    camera->setGraphicsContext(gc.get());
    camera->setViewport(0, 0, width(), height());
    camera->setProjectionMatrixAsPerspective(30.0, double(width()) / height(), 1.0, 1e8);
    camera->setNearFarRatio(0.00002);
    if (osgViewer::View* main = g_pCXviewer->getViewer())
        camera->setClearColor(main->getCamera()->getClearColor());
    m_view->setSceneData(g_pCXviewer->getRoot());
    m_view->setCameraManipulator(new earth::Util::EarthManipulator());
    host->addView(m_view.get());
    return true;
}

} // namespace flightpath
