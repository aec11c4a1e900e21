#include <scenehub/CommandHandler.h>

#include <engine/SceneHubLink.h>
#include <globe/CXViewer.h>

#include <earth/MapNode.h>
#include <earth/Picker.h>
#include <earth/TerrainEngineNode.h>

#include <osgViewer/CompositeViewer>
#include <osgViewer/View>
#include <osgViewer/api/X11/GraphicsWindowX11>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

CXPlayerManager g_playerManager;

void CXPlayerManager::OnCallback(std::string command, std::string argument, void* object)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back({std::move(command), std::move(argument), object});
}

int CXPlayerManager::drain()
{
    HubRequestCallback callback = m_callback.load();
    if (!callback)
        return 0;
    // Swap out what is queued now; requests posted by the callback itself
    // wait for the next pass.
    std::deque<Request> batch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        batch.swap(m_requests);
    }
    for (const Request& r : batch)
        callback(r.command.c_str(), r.argument.c_str(), r.object);
    return int(batch.size());
}

void CXPlayerManager::setCallback(HubRequestCallback callback) { m_callback = callback; }

size_t CXPlayerManager::pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

void CXCommandHandler::OnMessage(const std::string&) {}

namespace {

// Command handlers by name, the current one, and the osgCmd / osgPush
// calls waiting for the frame thread.
struct Commands
{
    std::mutex mutex;
    std::vector<std::pair<std::string, osg::ref_ptr<CXCommandHandler>>> handlers;
    osg::ref_ptr<CXCommandHandler> current; // frame thread only
    struct Call
    {
        bool push; // false: osgCmd
        std::string text;
    };
    std::deque<Call> calls;
};

Commands& commands()
{
    static Commands c;
    return c;
}

// Forwards the main view's events to the current command handler.
class Dispatcher : public osgGA::GUIEventHandler
{
public:
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa, osg::Object* object,
                osg::NodeVisitor* nv) override
    {
        osg::ref_ptr<CXCommandHandler> current = commands().current;
        return current.valid() && current->handle(ea, aa, object, nv);
    }
};

void runCommandCalls()
{
    Commands& c = commands();
    std::deque<Commands::Call> calls;
    std::vector<osg::ref_ptr<CXCommandHandler>> handlers;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        calls.swap(c.calls);
        for (auto& h : c.handlers)
            handlers.push_back(h.second);
    }
    for (const Commands::Call& call : calls) {
        if (call.push) {
            for (auto& h : handlers)
                h->OnMessage(call.text);
            continue;
        }
        osg::ref_ptr<CXCommandHandler> found;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            for (auto& h : c.handlers)
                if (h.first == call.text)
                    found = h.second;
        }
        c.current = found;
    }
}

// Mouse and key input of the host window, read on the frame thread with a
// display connection of its own and put into the window's event queue. The
// host must not ask for button events on the window itself (X gives them
// to one client only); it keeps exposure and structure events.
class WindowInput
{
public:
    ~WindowInput()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    void open(HWND hwnd, osgViewer::GraphicsWindow* gw)
    {
        m_window = static_cast<Window>(reinterpret_cast<uintptr_t>(hwnd));
        m_gw = gw;
        if (!m_window || !gw)
            return;
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        s_refused = false;
        XErrorHandler previous = XSetErrorHandler(&WindowInput::refused);
        XSelectInput(m_display, m_window,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                         StructureNotifyMask);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        if (s_refused)
            OSG_WARN << "scenehub: another client takes the mouse buttons of window " << hwnd
                     << "; the globe gets no mouse input" << std::endl;
    }

    void pump()
    {
        if (!m_display)
            return;
        osgGA::EventQueue* q = m_gw->getEventQueue();
        while (XPending(m_display)) {
            XEvent ev;
            XNextEvent(m_display, &ev);
            switch (ev.type) {
            case MotionNotify: q->mouseMotion(float(ev.xmotion.x), float(ev.xmotion.y)); break;
            case ButtonPress: press(q, ev.xbutton); break;
            case ButtonRelease:
                if (ev.xbutton.button <= 3)
                    q->mouseButtonRelease(float(ev.xbutton.x), float(ev.xbutton.y), osgButton(ev.xbutton.button));
                break;
            case KeyPress:
            case KeyRelease: {
                char text[8] = {0};
                KeySym sym = 0;
                XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
                const int key = text[0] ? int(static_cast<unsigned char>(text[0])) : int(sym);
                if (ev.type == KeyPress)
                    q->keyPress(key);
                else
                    q->keyRelease(key);
                break;
            }
            case ConfigureNotify:
                if (ev.xconfigure.width != m_width || ev.xconfigure.height != m_height) {
                    m_width = ev.xconfigure.width;
                    m_height = ev.xconfigure.height;
                    m_gw->resized(0, 0, m_width, m_height);
                    q->windowResize(0, 0, m_width, m_height);
                }
                break;
            default: break;
            }
        }
    }

private:
    static unsigned osgButton(unsigned x) { return x == 1 ? 1u : x == 2 ? 2u : 3u; }

    void press(osgGA::EventQueue* q, const XButtonEvent& b)
    {
        if (b.button == 4 || b.button == 5) {
            q->mouseScroll(b.button == 4 ? osgGA::GUIEventAdapter::SCROLL_UP : osgGA::GUIEventAdapter::SCROLL_DOWN);
            return;
        }
        if (b.button > 3)
            return;
        // A second press of the same button, soon and close by, is a double click.
        const bool twice = b.button == m_lastButton && b.time - m_lastPress <= 400 &&
                           std::abs(b.x - m_lastX) <= 4 && std::abs(b.y - m_lastY) <= 4;
        if (twice) {
            q->mouseDoubleButtonPress(float(b.x), float(b.y), osgButton(b.button));
            m_lastButton = 0;
        } else {
            q->mouseButtonPress(float(b.x), float(b.y), osgButton(b.button));
            m_lastButton = b.button;
            m_lastPress = b.time;
            m_lastX = b.x;
            m_lastY = b.y;
        }
    }

    static int refused(Display*, XErrorEvent*)
    {
        s_refused = true;
        return 0;
    }
    static bool s_refused;

    Display* m_display = nullptr;
    Window m_window = 0;
    osgViewer::GraphicsWindow* m_gw = nullptr;
    unsigned m_lastButton = 0;
    Time m_lastPress = 0;
    int m_lastX = 0, m_lastY = 0, m_width = 0, m_height = 0;
};
bool WindowInput::s_refused = false;

class HubLink : public e3d::ISceneHubLink
{
public:
    void Cmd(const std::string& name) override { osgCmd(name.c_str()); }
    void Push(const std::string& text) override { osgPush(text.c_str()); }
};

struct Hub
{
    std::mutex initMutex;
    bool initialised = false;
    HWND window = nullptr;
    CXViewer* viewer = nullptr; // kept for the life of the process
    HubLink link;
    std::atomic<bool> stop{false};
    std::atomic<unsigned> frames{0};
    std::atomic<int> periodMs{10};
    std::unique_ptr<WindowInput> input; // frame thread
};

Hub& hub()
{
    static Hub h;
    return h;
}

osgViewer::CompositeViewer* compositeViewer()
{
    CXViewer* v = hub().viewer;
    return v ? v->getCompositeViewer() : nullptr;
}

} // namespace

void DynamicClass(const std::string& name, CXCommandHandler* handler)
{
    if (!handler)
        return;
    Commands& c = commands();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto& h : c.handlers)
        if (h.first == name) {
            h.second = handler;
            return;
        }
    c.handlers.emplace_back(name, handler);
}

extern "C" {

void osgInit(HWND window, const char* dataFolder)
{
    Hub& h = hub();
    std::lock_guard<std::mutex> lock(h.initMutex);
    if (h.initialised)
        return;
    h.initialised = true;
    h.window = window;
    osg::ref_ptr<CXViewer> viewer = new CXViewer(window);
    viewer->m_dataFolder = dataFolder ? dataFolder : "";
    viewer->InitOSG();
    if (osgViewer::View* view = viewer->getViewer())
        view->addEventHandler(new Dispatcher());
    h.viewer = viewer.release(); // never freed: frames may still use it at exit
    e3d::SceneHubLink::Install(&h.link);
}

void osgFrame()
{
    Hub& h = hub();
    osgViewer::CompositeViewer* cv = compositeViewer();
    g_playerManager.drain();
    runCommandCalls();
    if (!cv)
        return;
    if (!cv->isRealized())
        cv->realize();
    if (!h.input) {
        h.input.reset(new WindowInput());
        osgViewer::View* view = h.viewer->getViewer();
        osg::GraphicsContext* gc = view ? view->getCamera()->getGraphicsContext() : nullptr;
        h.input->open(h.window, dynamic_cast<osgViewer::GraphicsWindow*>(gc));
    }
    h.input->pump();
    cv->frame();
    ++h.frames;
}

void osgRun()
{
    Hub& h = hub();
    osgViewer::CompositeViewer* cv = compositeViewer();
    if (!cv)
        return;
    while (!h.stop && !cv->done()) {
        const auto start = std::chrono::steady_clock::now();
        osgFrame();
        std::this_thread::sleep_until(start + std::chrono::milliseconds(h.periodMs.load()));
    }
    // The context was current on this thread; let go of it for whoever
    // cleans up.
    if (osgViewer::View* view = h.viewer->getViewer())
        if (osg::GraphicsContext* gc = view->getCamera()->getGraphicsContext())
            gc->releaseContext();
}

void osgStop() { hub().stop = true; }

void osgRegisterCallback(HubRequestCallback callback) { g_playerManager.setCallback(callback); }

unsigned osgFrameCount() { return hub().frames; }

void osgSetFramePeriod(int milliseconds) { hub().periodMs = std::max(0, milliseconds); }

void osgCmd(const char* name)
{
    Commands& c = commands();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.calls.push_back({false, name ? name : ""});
}

void osgPush(const char* text)
{
    Commands& c = commands();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.calls.push_back({true, text ? text : ""});
}

} // extern "C"

namespace Scenehub {

bool isMiss(const osg::Vec3d& world)
{
    return world.x() == kNoPick && world.y() == kNoPick && world.z() == kNoPick;
}

osg::Vec3d pick(osgViewer::View* view, const osgGA::GUIEventAdapter& event)
{
    const osg::Vec3d miss(kNoPick, kNoPick, kNoPick);
    if (!view)
        return miss;
    // The terrain only: what is drawn on it (handles, labels, lines) must
    // not lift the picked point off the ground.
    earth::MapNode* mapNode = g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
    osg::Node* root = mapNode && mapNode->getTerrainEngine() ? static_cast<osg::Node*>(mapNode->getTerrainEngine()) : nullptr;
    earth::IntersectionPicker picker(view, root, ~0u, 0.0f);
    earth::IntersectionPicker::Hits hits;
    if (!picker.pick(event.getX(), event.getY(), hits) || hits.empty())
        return miss;
    return hits.begin()->getWorldIntersectPoint();
}

} // namespace Scenehub
