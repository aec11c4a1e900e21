// Globe demo: a Qt window hosting CXViewer. Qt is the one input path: mouse,
// wheel, key and resize events go into the main view's event queue; a timer
// drives the frames. The map comes from <data>/myselftest/china-simple.earth
// and the base MBTiles under <data>/data/base (see README.md).
//
// With --scene it also shows the annotation scene of scene.h.
//
// usage: globedemo <data folder> [--frames N] [--grab picture.png] [--scene] [options of objects_scene.h]
#include "scene.h"

#include <globe/CXViewer.h>

#include "objects_scene.h"

#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>

#include <osg/Notify>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <QApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// OSG numbers its mouse buttons from 1: left, middle, right. Other buttons, such as the side ones,
// become 0.
int osgButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

// The window OSG draws into. It is used in the order show(), start(), frame() on each timer tick,
// stop(). Events arriving before start() or after stop() are dropped, since there is no viewer to
// take them.
class GlobeWidget : public QWidget
{
public:
    GlobeWidget(const std::string& dataFolder, bool scene) : m_withScene(scene)
    {
        // The viewer needs a window handle of this widget's own. Together with paintEngine()
        // returning null, the paint attributes keep Qt from drawing over what OSG renders.
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        // Without tracking, Qt reports moves only while a button is held.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        resize(1024, 768);
        m_dataFolder = dataFolder;
    }

    // Kept apart from the constructor so that main() can show the window first and the viewer gets
    // the handle of a shown window.
    void start()
    {
        m_viewer = new CXViewer(reinterpret_cast<HWND>(winId()));
        m_viewer->m_dataFolder = m_dataFolder;
        m_viewer->InitOSG();
        m_viewer->addViewPointLable();
        // Qt counts y from the top edge, OSG by default from the bottom. Told this, the queue
        // takes Qt's coordinates unconverted; otherwise vertical drags and picks would be
        // mirrored.
        m_viewer->getViewer()->getEventQueue()->getCurrentEventState()->setMouseYOrientation(
            osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS);
        if (earth::Util::EarthManipulator* m = m_viewer->getEarthManipulator())
            m->home(2.0); // fly home
        if (m_withScene)
            m_scene.reset(new DemoScene(m_viewer->getMapNode(), m_viewer->getViewer(), m_dataFolder));
    }

    // The scene was built on the viewer's map node and view, so it is released before the
    // reference to the viewer. A second call finds nothing left to do.
    void stop()
    {
        if (m_viewer.valid())
            m_viewer->UnInitOSG();
        m_scene.reset();
        m_viewer = nullptr;
    }

    void frame()
    {
        if (m_viewer.valid() && m_viewer->getCompositeViewer())
            m_viewer->getCompositeViewer()->frame();
        // Counted even when nothing was drawn, so a --frames limit is still reached. The scene
        // sees 1 on its first frame.
        ++m_frames;
        if (m_scene)
            m_scene->frame(m_frames, m_viewer->getEarthManipulator());
    }
    int frames() const { return m_frames; }

protected:
    QPaintEngine* paintEngine() const override { return nullptr; }
    void paintEvent(QPaintEvent*) override {}

    osgGA::EventQueue* queue() const
    {
        return m_viewer.valid() && m_viewer->getViewer() ? m_viewer->getViewer()->getEventQueue() : nullptr;
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (auto* q = queue())
            q->mouseButtonPress(e->x(), e->y(), osgButton(e->button()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (auto* q = queue())
            q->mouseButtonRelease(e->x(), e->y(), osgButton(e->button()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (auto* q = queue())
            q->mouseDoubleButtonPress(e->x(), e->y(), osgButton(e->button()));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (auto* q = queue())
            q->mouseMotion(e->x(), e->y());
    }
    // Only the direction counts: deltas of 120 and 240 each give one scroll step up.
    void wheelEvent(QWheelEvent* e) override
    {
        if (auto* q = queue())
            q->mouseScroll(e->angleDelta().y() > 0 ? osgGA::GUIEventAdapter::SCROLL_UP : osgGA::GUIEventAdapter::SCROLL_DOWN);
    }
    // Keys go in as the character they type, so Shift+A sends 65. Keys without text, such as the
    // arrows, send 0.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (auto* q = queue())
            q->keyPress(e->key() == Qt::Key_Space ? osgGA::GUIEventAdapter::KEY_Space : e->text().isEmpty() ? 0 : e->text()[0].unicode());
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (!m_viewer.valid() || !m_viewer->getViewer())
            return;
        osg::Camera* camera = m_viewer->getViewer()->getCamera();
        if (osg::GraphicsContext* gc = camera->getGraphicsContext())
            gc->resized(0, 0, width(), height());
        camera->setViewport(0, 0, width(), height());
        // The aspect ratio follows the window, 1024 by 768 giving 1.33, so the globe stays round.
        // A height of zero is divided as 1.
        camera->setProjectionMatrixAsPerspective(30.0, double(width()) / std::max(1, height()), 1.0, 1000.0);
        queue()->windowResize(0, 0, width(), height());
    }

private:
    std::string m_dataFolder;
    bool m_withScene = false;
    std::unique_ptr<DemoScene> m_scene;
    // Null before start() and after stop(), which is what queue(), frame() and resizeEvent() test
    // for.
    osg::ref_ptr<CXViewer> m_viewer;
    int m_frames = 0;
};

} // namespace

namespace {

void printUsage(std::FILE* to, const char* program)
{
    std::fprintf(to,
                 "usage: %s <data folder> [--frames N] [--grab picture.png] [--scene]\n"
                 "                 [--save-model] [--look-at-model] [--split] [Qt options such as -geometry WxH]\n"
                 "  --frames N       quit after N frames\n"
                 "  --grab FILE      with --frames: save the last frame as a picture\n"
                 "  --scene          show the annotation scene\n"
                 "  --save-model     file and save the demo model in the data folder's model.db\n"
                 "  --look-at-model  put the camera on the model\n"
                 "  --split          show the vice view beside the main view\n",
                 program);
}

} // namespace

int main(int argc, char** argv)
{
    // Asked before Qt starts: the usage needs no display and opens no window.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(stdout, argv[0]);
            return 0;
        }
    // Qt removes the options it knows from argc and argv, so the folder is looked for only
    // afterwards: "-geometry 800x600 data" leaves "data" as argv[1].
    QApplication app(argc, argv);
    if (argc < 2) {
        printUsage(stderr, argv[0]);
        return 2;
    }
    // Negative means no limit. With 0 the window closes after the first frame, as the check
    // follows the drawing.
    int maxFrames = -1;
    QString grab;
    bool scene = false;
    for (int i = 2; i < argc; ++i)
        scene = scene || std::string(argv[i]) == "--scene";
    // Stops one short of the end so that a value always follows; an option given last without one
    // is ignored. If repeated, the last one wins.
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--frames")
            maxFrames = std::atoi(argv[i + 1]);
        else if (std::string(argv[i]) == "--grab")
            grab = QString::fromLocal8Bit(argv[i + 1]);
    }

    GlobeWidget widget(argv[1], scene);
    widget.setWindowTitle("Globe demo");
    widget.show();
    QApplication::processEvents();
    widget.start();
    globedemo::addObjectsScene(argc, argv);

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        widget.frame();
        if (maxFrames >= 0 && widget.frames() >= maxFrames) {
            // Taken from the screen, as OSG draws past Qt, and before close(), which ends the
            // viewer.
            if (!grab.isEmpty() && !QGuiApplication::primaryScreen()->grabWindow(widget.winId()).save(grab))
                std::fprintf(stderr, "globedemo: cannot write %s\n", qPrintable(grab));
            widget.close();
        }
    });
    // Runs for the frame limit and for a user closing the window alike. The timer stops first so
    // that no frame follows the teardown, which happens while the widget still exists.
    QObject::connect(&app, &QApplication::lastWindowClosed, [&] {
        timer.stop();
        widget.stop();
    });
    timer.start(16);
    return app.exec();
}
