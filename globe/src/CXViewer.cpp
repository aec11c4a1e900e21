/*
 * Sets up a globe in one OSG view, drawn into a host's X11 window or into a pbuffer, and owns the
 * scene groups that its accessors hand out. InitOSG builds in a fixed order, because later steps
 * use what earlier ones made: context and view, distances, scene graph, handlers, map with sky and
 * layers, then place labels. UnInitOSG stops paging and drops the view again. Beside this, a
 * mutex-guarded queue hands commands to the code that runs them, and a table keeps visibility
 * flags by pipe kind.
 */
#include <globe/CXEarthManipulator.h>
#include <globe/CXViewer.h>
#include <globe/LableControlEventHandler.h>
#include <globe/ObjManager.h>
#include <globe/PagelodCullCallBack.h>
#include <globe/ReadosgbCallback.h>

#include <earth/AutoClipPlaneCullCallback.h>
#include <earth/Controls.h>
#include <earth/EarthManipulator.h>
#include <earth/FileUtils.h>
#include <earth/MapNode.h>
#include <earth/PlaceNode.h>
#include <earth/SkyNode.h>
#include <earth/XmlUtils.h>

#include <osg/DisplaySettings>
#include <osg/GraphicsContext>
#include <osg/Light>
#include <osg/MatrixTransform>
#include <osg/Notify>
#include <osg/Uniform>
#include <osgDB/DatabasePager>
#include <osgDB/FileNameUtils>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgGA/StateSetManipulator>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>
#include <osgViewer/ViewerEventHandlers>
#include <osgViewer/api/X11/GraphicsWindowX11>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <thread>

// The last viewer constructed. It can be null, so users such as the label handler test it before
// each use.
CXViewer* g_pCXviewer = nullptr;
// These starting values hold wherever distance.xml has no element or attribute to replace them.
const LodDistances kLessTenDistanceDefault{300, 800, 1000, 3000};
const LodDistances kLessSixtyDistanceDefault{300, 1500, 2000, 4000};
const LodDistances kOtherDistanceDefault{500, 1500, 2000, 4000};

// ------------------------------------------------------- FrameCommandQueue
FrameCommandQueue::FrameCommandQueue(const FrameCommandQueue& rhs)
{
    // Only rhs needs its lock, since no other thread can know the object still being built. The
    // commands themselves are shared between both queues, not cloned.
    std::lock_guard<std::mutex> lock(rhs.m_lock);
    m_pending = rhs.m_pending;
}

FrameCommandQueue& FrameCommandQueue::operator=(const FrameCommandQueue& rhs)
{
    if (this != &rhs) {
        // Copying under one lock and swapping under the other means the two mutexes are never held
        // together. Two threads that run a = b and b = a at once therefore cannot deadlock.
        std::vector<osg::ref_ptr<FrameCommand>> copy;
        {
            std::lock_guard<std::mutex> lock(rhs.m_lock);
            copy = rhs.m_pending;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        // The old commands end up in copy, which is destroyed after the lock is released. A
        // command whose destructor touches this queue does not block on it.
        m_pending.swap(copy);
    }
    return *this;
}

void FrameCommandQueue::push(FrameCommand* command)
{
    // The queue keeps a reference, so a command made with new lives on until it has been run. A
    // null pointer is accepted here and skipped in runPending.
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.push_back(command);
}

void FrameCommandQueue::takeAll(std::vector<osg::ref_ptr<FrameCommand>>& list)
{
    // Emptied before the swap; otherwise the caller's old entries would land in the queue and run
    // later.
    list.clear();
    std::lock_guard<std::mutex> lock(m_lock);
    list.swap(m_pending);
}

void FrameCommandQueue::runPending()
{
    // The commands are moved to a local list so that no lock is held while they run. A command may
    // push others from execute without deadlock; those wait for the next call.
    std::vector<osg::ref_ptr<FrameCommand>> list;
    takeAll(list);
    for (auto& command : list) {
        if (!command.valid())
            continue;
        try {
            // A deferred command returns to the end of the queue instead of running. As this loop
            // walks the list taken earlier, it meets the command once per call and cannot spin on
            // it.
            if (command->isDeferred())
                push(command.get());
            else
                command->execute();
        } catch (...) {
            // a failing command must not stop the frame loop
        }
    }
}

size_t FrameCommandQueue::size() const
{
    // The result is a snapshot: another thread may push or take commands as soon as the lock is
    // gone.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pending.size();
}

// ---------------------------------------------------------------- CXViewer
namespace {

// Whether the display has a frame buffer configuration with the traits'
// multisampling. Asking OSG for one that is not there fails with an
// "Error: ..." line and, under some X error handlers, GLX error dumps; so
// the drivers without it (software GL, Xvfb) are asked first.
bool displayOffersSamples(const osg::GraphicsContext::Traits& t)
{
    // A separate connection, used for this question and closed below. If it cannot be opened the
    // answer is no, and the caller then asks for a context without samples.
    Display* display = XOpenDisplay(t.displayName().c_str());
    if (!display)
        return false;
    // Name and value pairs, ended by None. GLX treats the sizes and sample counts as minimums, so
    // a configuration with more than asked also counts. A single-buffered request takes either
    // kind of buffering.
    const int attributes[] = {GLX_DRAWABLE_TYPE, t.pbuffer ? GLX_PBUFFER_BIT : GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,   GLX_RGBA_BIT,
                              GLX_DOUBLEBUFFER,  t.doubleBuffer ? True : int(GLX_DONT_CARE),
                              GLX_ALPHA_SIZE,    int(t.alpha),
                              GLX_DEPTH_SIZE,    int(t.depth),
                              GLX_STENCIL_SIZE,  int(t.stencil),
                              GLX_SAMPLE_BUFFERS, int(t.sampleBuffers),
                              GLX_SAMPLES,       int(t.samples),
                              None};
    int count = 0;
    // The returned array belongs to the caller and must go back through XFree. Just the count is
    // of interest; it stays 0 when nothing matches.
    if (GLXFBConfig* configs = glXChooseFBConfig(display, t.screenNum, attributes, &count))
        XFree(configs);
    XCloseDisplay(display);
    return count > 0;
}

// Narrows OSG's input selection on a host window to structure changes, so
// that the host's toolkit stays the one input path.
struct KeepHostInput : osg::Operation
{
    KeepHostInput() : osg::Operation("KeepHostInput", false) {}
    void operator()(osg::Object* object) override
    {
        // A pbuffer is not a GraphicsWindowX11, so the cast gives null and the context is left
        // alone.
        if (auto* gw = dynamic_cast<osgViewer::GraphicsWindowX11*>(object))
            if (gw->getEventDisplay() && gw->getWindow()) {
                // XSelectInput replaces the whole event mask of this connection for the window.
                // Key and pointer events stop coming to OSG, while resizes still do; what the host
                // selected on its own connection is untouched.
                XSelectInput(gw->getEventDisplay(), gw->getWindow(), StructureNotifyMask);
                // Xlib buffers requests, so without the flush the new mask could reach the server
                // much later.
                XFlush(gw->getEventDisplay());
            }
    }
};

// The handle carries an X11 window id in a pointer type, which is why it is cast through an
// integer below.
bool windowSize(HWND hwnd, int& width, int& height)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    const Status ok = XGetGeometry(display, static_cast<Window>(reinterpret_cast<uintptr_t>(hwnd)), &root, &x, &y, &w, &h,
                                   &border, &depth);
    XCloseDisplay(display);
    if (!ok)
        return false;
    // Written on success alone. InitViewer passes in the offscreen size and goes on with it when
    // this function returns false.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// "12abc" gives 12, "abc" gives 0, as a C integer conversion does.
float leadingInteger(const std::string& text)
{
    // Fractions are cut off too: "300.9" gives 300.
    return static_cast<float>(std::strtol(text.c_str(), nullptr, 10));
}

} // namespace

// Creates neither window nor scene; both wait for InitOSG. The read options and the province label
// group do exist from here on.
CXViewer::CXViewer(HWND hwnd)
    : m_shanshuoState(0), m_hWnd(hwnd), m_compositeViewer(nullptr), m_graphicsContext(nullptr),
      m_depthPartitionEnable(true), m_posFile("pos.txt"), m_modelDbFile("model.db"),
      m_lessTenDistance(kLessTenDistanceDefault), m_lessSixtyDistance(kLessSixtyDistanceDefault),
      m_otherDistance(kOtherDistanceDefault), m_readOptions(new osgDB::Options()), m_labelHandler(nullptr),
      m_provinceLabels(new osg::Group()), m_offscreenWidth(800), m_offscreenHeight(600)
{
    g_pCXviewer = this;
}

CXViewer::CXViewer(const CXViewer& rhs) = default;
CXViewer& CXViewer::operator=(const CXViewer& rhs) = default;

CXViewer::~CXViewer()
{
    // A newer viewer may have taken over the global pointer. It must survive the end of an older
    // one, so just the current holder clears it.
    if (g_pCXviewer == this)
        g_pCXviewer = nullptr;
}

void CXViewer::setOffscreenSize(int width, int height)
{
    // Sizes below one pixel are raised to 1, so (0, -5) becomes 1 by 1. InitViewer reads the size
    // when it creates the context; a later call does not resize an existing pbuffer.
    m_offscreenWidth = std::max(1, width);
    m_offscreenHeight = std::max(1, height);
}

std::string CXViewer::dataPath(const std::string& relative) const
{
    // The two parts are joined as they are, so relative must bring its own leading separator:
    // "/opt/globe" and "/distance.xml" give "/opt/globe/distance.xml".
    return earth::toUnixPath(m_dataFolder + relative);
}

void CXViewer::InitOSG()
{
    // InitSceneGraph needs the view made here, InitOsgEarth adds the map to the root made there,
    // and addearthLabel takes the spatial reference from that map. Changing the order would leave
    // the null checks to skip those links without a word.
    InitViewer();
    InitSceneConfig();
    InitSceneGraph();
    InitEventHandler();
    InitOsgEarth();
    addearthLabel();
    // The tile cache of the original is not kept: tiles are read from the
    // local stores each time (they are local files).
    osg::ref_ptr<ReadosgbCallback> callback = new ReadosgbCallback(m_mapNode.get());
    // Installed last, so the earth file and whatever it pulls in while loading are read without
    // the callback; later reads through osgDB go to it. The registry holds its own reference.
    m_readCallback = callback.get();
    osgDB::Registry::instance()->setReadFileCallback(callback.get());
}

void CXViewer::InitViewer()
{
    // Set before the view exists, because its database pager takes its thread counts from these
    // settings.
    osg::DisplaySettings::instance()->setNumOfDatabaseThreadsHint(kPagerThreads);
    // With no threads set aside for HTTP, the general pager threads handle all requests.
    osg::DisplaySettings::instance()->setNumOfHttpDatabaseThreadsHint(0);

    osg::ref_ptr<osgViewer::CompositeViewer> viewer = new osgViewer::CompositeViewer();
    // Key 0 means that no key ends the viewer; by default Escape would.
    viewer->setKeyEventSetsDone(0);
    // Update, cull and draw all run in the thread that calls frame, so scene changes made there
    // between frames cannot meet a draw in progress.
    viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    m_compositeViewer = viewer.get();
    m_compositeViewerOwner = viewer.get();

    m_mainView = new osgViewer::View();
    m_mainView->setName("MainView");
    m_compositeViewer->addView(m_mainView.get());

    int width = m_offscreenWidth, height = m_offscreenHeight;
    // If the window cannot be asked, width and height still hold the offscreen size from the line
    // above, and setup goes on with that.
    if (m_hWnd && !windowSize(m_hWnd, width, height))
        OSG_WARN << "globe: cannot read the size of host window " << m_hWnd << std::endl;

    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits();
    // Takes the display and screen from the environment. It must come before displayOffersSamples,
    // which opens the display named in these traits.
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->x = 0;
    traits->y = 0;
    traits->width = width;
    traits->height = height;
    traits->windowDecoration = false;
    // A pbuffer is never shown, so one buffer is enough for it; a window needs two to avoid
    // showing half-drawn frames.
    traits->doubleBuffer = m_hWnd != nullptr;
    // The first wish, given up in two places: when the display lists no such configuration, and
    // when creating the context fails all the same.
    traits->samples = 16;
    traits->sampleBuffers = 1;
    traits->alpha = 8;
    traits->depth = 24;
    traits->stencil = 8;
    traits->sharedContext = nullptr;
    if (m_hWnd) {
        // Makes OSG draw into the host's existing window instead of opening one of its own.
        traits->inheritedWindowData =
            new osgViewer::GraphicsWindowX11::WindowData(static_cast<Window>(reinterpret_cast<uintptr_t>(m_hWnd)));
        traits->setInheritedWindowPixelFormat = true;
        traits->useCursor = false;
    } else {
        traits->pbuffer = true;
    }
    if (!displayOffersSamples(*traits)) {
        // drivers without multisampling refuse the 16 samples; ask for none
        OSG_INFO << "globe: no multisampled frame buffers; drawing without samples" << std::endl;
        traits->samples = 0;
        traits->sampleBuffers = 0;
    }
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    // A display can list a matching configuration and still refuse the context, so there is one
    // more try with plain buffers.
    if (!gc.valid() && traits->samples > 0) {
        OSG_NOTICE << "globe: no multisampled context; trying without samples" << std::endl;
        traits->samples = 0;
        traits->sampleBuffers = 0;
        gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    }
    // Not fatal: the view, groups and map are still built, so callers find them in place even
    // though nothing appears.
    if (!gc.valid())
        OSG_WARN << "globe: no graphics context on " << (m_hWnd ? "the host window" : "a pbuffer")
                 << "; the globe will not draw" << std::endl;
    m_graphicsContext = gc.get();
    // Attached to realize because the window and OSG's own event selection exist by then; a mask
    // set before would be replaced by OSG's.
    if (m_hWnd)
        m_compositeViewer->setRealizeOperation(new KeepHostInput());

    osg::ref_ptr<osg::Camera> camera = new osg::Camera();
    camera->setGraphicsContext(gc.get());
    camera->setViewport(0, 0, width, height);
    // A single-buffered context has no back buffer, so the camera's buffer has to follow the
    // traits. The pbuffer case draws to and reads from the front.
    const GLenum buffer = traits->doubleBuffer ? GL_BACK : GL_FRONT;
    camera->setDrawBuffer(buffer);
    camera->setReadBuffer(buffer);
    // OSG clears colour and depth by default. The stencil bit is added because the values of the
    // last frame would otherwise remain there.
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    camera->setClearColor(osg::Vec4(0.7f, 0.7f, 0.7f, 1.0f));
    // The vertical field of view is 30 degrees, and 800 by 600 gives an aspect of 1.333. Near and
    // far are just a start, since OSG recomputes them from the scene's bounds while culling.
    camera->setProjectionMatrixAsPerspective(30.0, double(width) / double(std::max(1, height)), 1.0, 1000.0);
    // Limits how close the near plane may come, as a share of the far distance. With far at
    // 20,000,000 the near plane can go down to 400; OSG's default ratio of 0.0005 would hold it at
    // 10,000 and cut away nearer ground.
    camera->setNearFarRatio(0.00002);
    m_mainView->setCamera(camera.get());
    // The hosts put window pixels into the view's queue; its input range
    // must be the window from the start. A resize event may never come (the
    // window was laid out before the viewer existed), and OSG's default of
    // -1..1 would take every pixel for hundreds of window widths.
    m_mainView->getEventQueue()->getCurrentEventState()->setInputRange(0.0f, 0.0f, float(width), float(height));

    osgDB::DatabasePager* pager = m_mainView->getDatabasePager();
    // Textures and geometry of paged models are prepared for OpenGL before they join the scene,
    // which spares the first draw a stall.
    pager->setDoPreCompile(true);
    // A target and not a hard limit: beyond 300 the pager drops paged nodes that are out of use,
    // while those in view stay.
    pager->setTargetMaximumNumberOfPageLOD(300);
}

void CXViewer::InitSceneConfig()
{
    // The data folder's file; the current folder's only without a data folder.
    const std::string file = m_dataFolder.empty() ? "distance.xml" : dataPath("/distance.xml");
    osg::ref_ptr<earth::XmlDocument> doc = earth::XmlDocument::load(file);
    // A missing or unreadable file is no error; the distances from the constructor stay in force.
    if (!doc.valid())
        return;
    const earth::Config conf = doc->getConfig();
    if (conf.children().empty())
        return;
    // The configuration stands for the whole document, so the root element is its first child.
    const earth::Config& root = conf.children().front();
    struct Row
    {
        const char* element;
        LodDistances* distances;
    };
    // The element names are matched as spelled here. A row whose element is not found keeps its
    // values silently, so a changed spelling on one side shows up only as wrong distances.
    const Row rows[] = {{"LessTenDistance", &m_lessTenDistance},
                        {"LessSixtyDdistance", &m_lessSixtyDistance},
                        {"OtherDistance", &m_otherDistance}};
    for (const Row& row : rows) {
        const earth::Config* e = root.child_ptr(row.element);
        if (!e)
            continue;
        // The two arrays run in parallel and must keep the same order. Each attribute is optional:
        // a row with just fine="250" changes that value and leaves the other three.
        float* fields[] = {&row.distances->fine, &row.distances->middle, &row.distances->crude, &row.distances->crude2};
        const char* names[] = {"fine", "middle", "crude", "crude2"};
        for (int i = 0; i < 4; ++i)
            if (const earth::Config* attr = e->child_ptr(names[i]))
                *fields[i] = leadingInteger(attr->value());
    }
}

void CXViewer::InitSceneGraph()
{
    m_shanshuo = new osg::Group();
    m_scene = new osg::Group();
    m_scene->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
    // State set on m_scene applies to the whole picture. Content goes under m_root, which is also
    // what getRoot returns.
    m_root = new osg::Group();
    m_scene->addChild(m_root.get());

    // The list holds the addresses of the members, so the new group is stored in the member
    // itself; a list of values would fill copies.
    for (osg::ref_ptr<osg::Group>* g : {&m_biaoZhu, &m_simpleModel, &m_jkManage, &m_pipeGroup, &m_excavate, &m_jingKong}) {
        *g = new osg::Group();
        m_root->addChild(g->get());
    }
    // Unlike the groups of the loop above, this one is not attached to the root here.
    m_terrain = new osg::Group();

    m_building = new osg::Group();
    m_root->addChild(m_building.get());
    m_osgbData = new osg::MatrixTransform();
    // Bins are drawn in ascending order. These models come at -1, before ordinary nodes in bin 0,
    // and the buildings at 1 come after both.
    m_osgbData->getOrCreateStateSet()->setRenderBinDetails(-1, "RenderBin");
    m_root->addChild(m_osgbData.get());
    m_building->getOrCreateStateSet()->setRenderBinDetails(1, "RenderBin");

    m_lidar = new osg::Group();
    m_lidar->setCullCallback(new pagelodCullCallBack());
    osg::StateSet* ls = m_lidar->getOrCreateStateSet();
    // Uniforms set on the group reach the shaders used below it that declare them, unless a node
    // further down sets its own.
    ls->addUniform(new osg::Uniform("PotreeMinSize", 1.0f));
    ls->addUniform(new osg::Uniform("PotreeMaxSize", 18.0f));
    ls->addUniform(new osg::Uniform("PotreeDrawmode", 0.0f));
    // OVERRIDE beats what loaded models set for themselves, and PROTECTED keeps an override from
    // higher up from switching smoothing back on.
    ls->setMode(GL_POINT_SMOOTH, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE | osg::StateAttribute::PROTECTED);
    ls->setMode(GL_LINE_SMOOTH, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    m_root->addChild(m_lidar.get());

    m_buildingForProperty = new osg::MatrixTransform();
    // After this method the two children are held by their parent alone, so their names are the
    // means to find them again.
    osg::ref_ptr<osg::MatrixTransform> dong = new osg::MatrixTransform();
    dong->setName("dong");
    osg::ref_ptr<osg::MatrixTransform> hu = new osg::MatrixTransform();
    hu->setName("hu");
    m_buildingForProperty->addChild(dong.get());
    m_buildingForProperty->addChild(hu.get());
    m_root->addChild(m_buildingForProperty.get());
    m_buildingForProperty->getOrCreateStateSet()->setMode(GL_BLEND, osg::StateAttribute::ON);

    if (m_mainView.valid())
        m_mainView->setSceneData(m_scene.get());

    osg::StateSet* bs = m_building->getOrCreateStateSet();
    // With OVERRIDE the buildings are drawn unlit, in their own colours and textures, even if
    // their files turn lighting on.
    bs->setMode(GL_NORMALIZE, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
    bs->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);

    if (m_mainView.valid()) {
        // In use until a map has loaded; InitOsgEarth then puts the EarthManipulator in its place.
        // Without a map it stays.
        m_mainView->setCameraManipulator(new CXEarthManipulator(), true);
        m_mainView->addEventHandler(new osgViewer::StatsHandler());
        // The handler works on the camera's state set, so what it toggles applies to the entire
        // view.
        m_mainView->addEventHandler(new osgGA::StateSetManipulator(m_mainView->getCamera()->getOrCreateStateSet()));
    }
}

void CXViewer::InitEventHandler()
{
    // The matching call with true is the last step of UnInitOSG.
    if (m_mainView.valid())
        m_mainView->addEventHandler(OBJManage::GetCmdProcessEventHandler(false));
}

void CXViewer::InitOsgEarth()
{
    using earth::Util::EarthManipulator;
    m_earthManipulator = new EarthManipulator();
    // Double clicks of the left and right button are bound to no action, so the camera does not
    // jump on them.
    m_earthManipulator->getSettings()->bindMouseDoubleClick(EarthManipulator::ACTION_NULL,
                                                           osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON, 0);
    m_earthManipulator->getSettings()->bindMouseDoubleClick(EarthManipulator::ACTION_NULL,
                                                           osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON, 0);
    // An empty map node is set first. If the earth file fails, getMapNode, the labels and the read
    // callback still have a node to work with.
    m_mapNode = new earth::MapNode();

    const std::string earthFile = dataPath("\\myselftest\\china-simple.earth");
    osg::ref_ptr<osg::Node> node = osgDB::readRefNodeFile(earthFile, osgDB::Registry::instance()->getOptions());
    // The cast gives null both for a failed read and for a file whose top node is not a map, so
    // one test covers the two. The local reference keeps the node alive until m_mapNode holds it.
    earth::MapNode* loaded = dynamic_cast<earth::MapNode*>(node.get());
    if (!loaded) {
        OSG_WARN << "globe: earth file \"" << earthFile << "\" not loaded; the globe runs without a map" << std::endl;
        return;
    }
    m_mapNode = loaded;
    if (m_root.valid())
        m_root->addChild(m_mapNode.get());
    m_earthManipulator->setNode(m_scene.get());
    if (m_mainView.valid())
        m_mainView->setCameraManipulator(m_earthManipulator.get(), true);
    m_earthManipulator->getSettings()->setArcViewpointTransitions(true);

    // Longitude 109, latitude 32, heading north and looking straight down from about 20,900 km.
    // The range has to lie within the distance limits set next.
    const earth::Viewpoint vp("", 109.0, 32.0, 10.0, 0.0, -90.0, 20928182.0);
    m_earthManipulator->getSettings()->setMinMaxDistance(0.0, 66666666.0);
    // The opening flight takes three seconds, while a return to the home viewpoint is immediate.
    m_earthManipulator->setViewpoint(vp, 3.0);
    m_earthManipulator->setHomeViewpoint(vp, 0.0);

    osg::ref_ptr<earth::SkyNode> sky = earth::SkyNode::create(m_mapNode.get());
    sky->setName("skynode");
    sky->attach(m_mainView.get());
    // Full minimum ambient light keeps the side turned away from the sun as readable as the lit
    // one.
    sky->setMinimumAmbient(osg::Vec4f(1, 1, 1, 1));
    sky->setDateTime(2018, 11, 30, 9.0);
    // The light is changed after the date, because setting the date places the sun itself and
    // would undo the position. The fourth component of 0 in that position makes it a direction,
    // not a point in space.
    osg::Light* sun = sky->getSunLight();
    sun->setPosition(osg::Vec4(0, 0, 1, 0));
    sun->setAmbient(osg::Vec4(0.03f, 0.03f, 0.03f, 1));
    sun->setDiffuse(osg::Vec4(1, 1, 1, 1));
    sun->setSpecular(osg::Vec4(1, 1, 1, 1));
    if (m_root.valid())
        m_root->addChild(sky.get());

    // Added rather than set, so that cull callbacks already on the camera go on working.
    if (m_mainView.valid())
        m_mainView->getCamera()->addCullCallback(new earth::AutoClipPlaneCullCallback(m_mapNode.get()));

    earth::TileSourceOptions image;
    image.setDriver("mbtiles");
    image.url(dataPath("\\data\\base\\image.db"));
    earth::ImageLayerOptions imageOptions("baseImage", image);
    // The tiles already lie in a local file, so a cache would just store them a second time.
    imageOptions.cachePolicy() = earth::CachePolicy::NO_CACHE;
    earth::TileSourceOptions dem;
    dem.setDriver("mbtiles");
    dem.url(dataPath("\\data\\base\\dem.db"));
    earth::ElevationLayerOptions demOptions("GlobeHeightfield", dem);
    demOptions.cachePolicy() = earth::CachePolicy::NO_CACHE;
    demOptions.enabled() = true;
    // Index 0 is the bottom of the layer order, so image layers that came with the earth file are
    // drawn over this base.
    m_mapNode->getMap()->insertLayer(new earth::ImageLayer(imageOptions), 0);
    m_mapNode->getMap()->insertLayer(new earth::ElevationLayer(demOptions), 1);

    // Reached only when a map has loaded; after a failed load getPipeLines returns null.
    m_pipeLines = new osg::Group();
    m_mapNode->addChild(m_pipeLines.get());
}

void CXViewer::addearthLabel()
{
    if (!m_mapNode.valid())
        return;
    earth::Symbology::Style style;
    earth::Symbology::TextSymbol* text = style.getOrCreate<earth::Symbology::TextSymbol>();
    text->size() = 16;
    // The font has to contain Chinese characters, or the names below could not be drawn.
    text->font() = "simhei.ttf";
    // The names are passed on as the bytes in this source, so the file must stay saved as UTF-8.
    text->encoding() = earth::Symbology::TextSymbol::ENCODING_UTF8;
    text->fill() = earth::Symbology::Color(1, 1, 1, 1);

    struct Place
    {
        const char* name;
        double lon, lat;
    };
    // Each entry gives one label, at longitude and then latitude in degrees. 河北 has two entries
    // with different positions and so appears twice.
    static const Place places[] = {
        {"香港", 114.14, 22.423},    {"海南", 109.48, 19.245},     {"台湾", 120.948, 23.7427},  {"甘肃", 102.265, 38.073},
        {"宁夏", 106.012, 37.0746},  {"四川", 102.77, 30.612},     {"重庆市", 107.537, 30.2375}, {"贵州", 106.735, 26.8779},
        {"云南", 101.195, 24.9154},  {"广西", 108.872, 23.89},     {"广东", 113.276, 23.7281},  {"湖南", 111.663, 27.4756},
        {"湖北", 111.869, 31.285},   {"安徽", 117.002, 31.72},     {"江苏", 119.748, 33.285},   {"上海", 121.376, 31.1528},
        {"浙江", 119.966, 29.1676},  {"江西", 115.435, 28.3067},   {"澳门", 113.57, 22.1195},   {"福建", 117.943, 26.261},
        {"新疆", 84.8524, 40.0934},  {"西藏", 88.3654, 31.5824},   {"青海", 96.2604, 36.2738},  {"黑龙江", 128.064, 46.899},
        {"吉林", 126.235, 43.74},    {"辽宁", 122.882, 41.6743},   {"北京", 116.489, 40.2718},  {"天津", 117.352, 39.345},
        {"河北", 115.291, 38.8011},  {"山西", 112.199, 37.5875},   {"山东", 118.261, 36.3164},  {"河南", 113.581, 33.885},
        {"陕西", 108.51, 34.6136},   {"内蒙古", 112.005, 42.0983}, {"河北", 116.999, 39.864}};
    const earth::SpatialReference* srs = m_mapNode->getMapSRS();
    for (const Place& p : places)
        m_provinceLabels->addChild(new earth::Annotation::PlaceNode(
            earth::GeoPoint(srs, p.lon, p.lat, 0.0, earth::ALTMODE_ABSOLUTE), p.name, style));
    m_provinceLabels->setName("provinceName");
    // A mask of 0 hides the whole group. The labels appear once a caller takes it from
    // getProvinceLabels and sets another mask.
    m_provinceLabels->setNodeMask(0);
    m_mapNode->addChild(m_provinceLabels.get());
}

void CXViewer::addViewPointLable()
{
    using namespace earth::Util::Controls;
    // InitOSG does not call this method; it has to be called afterwards, when root and view exist.
    // Earlier calls do nothing.
    if (!m_root.valid() || !m_mainView.valid())
        return;
    osg::ref_ptr<ControlCanvas> canvas = new ControlCanvas();
    // The label handler knows overlay nodes by this name and passes over them when it looks for
    // the ground. Under another name the labels would be taken for terrain.
    canvas->setName("earthlabel");
    m_root->addChild(canvas.get());

    osg::ref_ptr<LabelControl> position = new LabelControl("", 18.0f, osg::Vec4f(1, 1, 1, 1));
    position->setHorizAlign(Control::ALIGN_RIGHT);
    position->setVertAlign(Control::ALIGN_BOTTOM);
    position->setBackColor(osg::Vec4f(0, 0, 0.5f, 0));
    position->setSize(220, 10);
    osg::ref_ptr<LabelControl> scale = new LabelControl("", 18.0f, osg::Vec4f(1, 1, 1, 1));
    scale->setHorizAlign(Control::ALIGN_LEFT);
    scale->setVertAlign(Control::ALIGN_BOTTOM);
    scale->setSize(10, 10);
    scale->setMargin(Control::SIDE_BOTTOM, 20);
    scale->setMargin(Control::SIDE_LEFT, 50);
    canvas->addControl(scale.get());
    canvas->addControl(position.get());

    if (!m_labelHandler) {
        m_labelHandler = new CLableControlEventHandler(position.get(), scale.get(), canvas.get(), m_mapNode.get(),
                                                       m_mainView.get());
        // Done only with a new handler, because each call adds two more cameras to the root.
        m_labelHandler->buildCompassAndScaleBar(m_dataFolder);
    }
    auto& handlers = m_mainView->getEventHandlers();
    // A handler registered twice would run its picks twice for each frame.
    if (std::find(handlers.begin(), handlers.end(), m_labelHandler) == handlers.end())
        m_mainView->addEventHandler(m_labelHandler);
}

void CXViewer::UnInitOSG()
{
    // The view is null before InitViewer and after an earlier UnInitOSG, so a repeated call
    // returns at once.
    if (!m_mainView.valid())
        return;
    m_compositeViewer->setDone(true);
    if (osgDB::DatabasePager* pager = m_mainView->getDatabasePager())
        pager->cancel();
    // Holds the caller for a full second, so that a frame or a file read still in progress has
    // time to end before the view goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    m_compositeViewer->removeView(m_mainView.get());
    m_mainView = nullptr;
    m_compositeViewer->stopThreading();
    // The manager and the command handler go last, when no view is left that could send them
    // events.
    OBJManage::GetObjManager()->Release();
    OBJManage::GetCmdProcessEventHandler(true);
}

// ---------------------------------------------------------------- accessors
osgViewer::View* CXViewer::getViewer() const { return m_mainView.get(); }
// The accessors return plain pointers and take no reference for the caller. The groups are null
// until InitSceneGraph has run.
osg::Group* CXViewer::getRoot() const { return m_root.get(); }
osg::Group* CXViewer::getTerrain() const { return m_terrain.get(); }
osg::Group* CXViewer::getScene() const { return m_scene.get(); }
osg::Group* CXViewer::getBuilding() const { return m_building.get(); }
osg::Group* CXViewer::getFloor() const { return m_floor.get(); }
osg::Group* CXViewer::getExcavate() const { return m_excavate.get(); }
osg::MatrixTransform* CXViewer::getOSGBData() const { return m_osgbData.get(); }
osg::Group* CXViewer::getPipeGroup() const { return m_pipeGroup.get(); }
osg::Group* CXViewer::getPipeLines() const { return m_pipeLines.get(); }
osg::Group* CXViewer::getLiDAR() const { return m_lidar.get(); }
osg::Group* CXViewer::getJingKong() const { return m_jingKong.get(); }
osg::Group* CXViewer::getShanshuo() const { return m_shanshuo.get(); }
osg::Group* CXViewer::getBiaoZhu() const { return m_biaoZhu.get(); }
osg::Group* CXViewer::getbuilding_forProperty() const { return m_buildingForProperty.get(); }
osg::Group* CXViewer::getSimpleModel() const { return m_simpleModel.get(); }
osg::Group* CXViewer::getJKManage() const { return m_jkManage.get(); }
osg::Group* CXViewer::GetModels() const { return m_models.get(); }
osgViewer::View* CXViewer::GetViceView() const { return m_viceView.get(); }
osg::Group* CXViewer::GetViceModels() const { return m_viceModels.get(); }
OBJManage::CObjManager* CXViewer::getObjManager() const { return m_objManager.get(); }
void CXViewer::DestoryObjManager() { m_objManager = nullptr; }
earth::MapNode* CXViewer::getMapNode() const { return m_mapNode.get(); }
earth::Util::EarthManipulator* CXViewer::getEarthManipulator() const { return m_earthManipulator.get(); }
osgDB::Options* CXViewer::getDatabaseOptions() const { return m_readOptions.get(); }
osg::Group* CXViewer::getProvinceLabels() const { return m_provinceLabels.get(); }

bool CXViewer::isTerrainGroup(int id)
{
    // The viewer's own reference is never filled by the system; the
    // process-wide manager answers then, rather than a null pointer.
    OBJManage::CObjManager* manager = m_objManager.valid() ? m_objManager.get() : OBJManage::GetObjManager();
    return manager->isEnterTerrain(id);
}

void CXViewer::changeManipulatorState()
{
    if (!m_mainView.valid())
        return;
    // With a loaded map the view uses an EarthManipulator, the cast gives null and the call has no
    // effect.
    if (CXEarthManipulator* m = dynamic_cast<CXEarthManipulator*>(m_mainView->getCameraManipulator()))
        m->changeManipulatorState();
}

// ---------------------------------------------------------------- pipes
bool CXViewer::getPipeVisible(std::string kind, PIPEVISIBLETABLE& record) const
{
    // A lookup with find does not create an entry for an unknown kind. In that case record keeps
    // what the caller put there.
    auto it = m_pipeVisibleMap.find(kind);
    if (it == m_pipeVisibleMap.end())
        return false;
    record = it->second;
    return true;
}

void CXViewer::setPipeVisible(std::string kind, bool pipe, bool lid, bool lip)
{
    // The index operator adds the kind on first use, so this overload is the one to register a
    // kind with.
    PIPEVISIBLETABLE& r = m_pipeVisibleMap[kind];
    r.pipe = pipe;
    r.lid = lid;
    r.lip = lip;
}

void CXViewer::setPipeVisible(std::string kind, bool pipe)
{
    // An unknown kind is ignored; adding it here would create an entry whose other two flags
    // nobody had chosen.
    auto it = m_pipeVisibleMap.find(kind);
    if (it != m_pipeVisibleMap.end())
        it->second.pipe = pipe;
}

void CXViewer::setPipeLidVisible(std::string kind, bool lid)
{
    auto it = m_pipeVisibleMap.find(kind);
    if (it != m_pipeVisibleMap.end())
        it->second.lid = lid;
}

void CXViewer::setPipeLipVisible(std::string kind, bool lip)
{
    auto it = m_pipeVisibleMap.find(kind);
    if (it != m_pipeVisibleMap.end())
        it->second.lip = lip;
}

// ---------------------------------------------------------------- helpers
void CXViewer::configureView(osgViewer::View* view) const
{
    if (!view)
        return;
    view->addEventHandler(new osgViewer::StatsHandler());
    view->addEventHandler(new osgViewer::WindowSizeHandler());
    view->addEventHandler(new osgViewer::ThreadingHandler());
    view->addEventHandler(new osgViewer::LODScaleHandler());
    // This handler is tied to the state set of one camera, so each view gets an instance of its
    // own.
    view->addEventHandler(new osgGA::StateSetManipulator(view->getCamera()->getOrCreateStateSet()));
}

void CXViewer::dfsFolder(std::string folder, std::vector<std::string>& files)
{
    folder = earth::toUnixPath(folder);
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened adds nothing. Results are appended, so files keeps the paths
    // it already had.
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        // The extension is compared in lower case, so "A.IVE" is accepted as well.
        if (osgDB::getLowerCaseFileExtension(name) != "ive")
            continue;
        const std::string path = folder + "/" + name;
        if (e->d_type == DT_DIR)
            dfsFolder(path, files);
        else
            files.push_back(path);
    }
    closedir(dir);
}
