#include <scenehub/CommandHandler.h>

#include <engine/SceneHubLink.h>
#include <globe/CXViewer.h>

#include <earth/MapNode.h>

#include <osgDB/DatabasePager>
#include <osg/observer_ptr>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>
#include <osgViewer/api/X11/GraphicsWindowX11>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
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

void CXPlayerManager::OnCallback(std::string command, std::string argument)
{
    OnCallback(std::move(command), std::move(argument), nullptr);
}

int CXPlayerManager::drain()
{
    // Swap out what is queued now; requests posted by a callback itself
    // wait for the next pass.
    std::deque<Request> batch;
    std::vector<HubRequestCallback> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_callbacks.empty())
            return 0;
        batch.swap(m_requests);
        callbacks = m_callbacks;
    }
    for (const Request& r : batch)
        for (HubRequestCallback callback : callbacks)
            callback(r.command.c_str(), r.argument.c_str(), r.object);
    return int(batch.size());
}

void CXPlayerManager::addCallback(HubRequestCallback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (callback && std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end())
        m_callbacks.push_back(callback);
}

void CXPlayerManager::removeCallback(HubRequestCallback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

size_t CXPlayerManager::pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

CXControl::~CXControl() = default;
bool CXControl::DoPipeLineThings(std::string) { return false; }
bool CXControl::DoKmlPipeLineThings(void*, std::string) { return false; }
bool CXControl::DoRemoveKmlPipeLineThings(std::string) { return false; }

namespace {

// Command handlers by name (not owned: a handler leaves in its destructor),
// the current one, and the osgCmd / osgPush calls waiting for the frame
// thread. Never destroyed: handlers may outlive the statics.
struct Commands
{
    std::mutex mutex;
    std::vector<std::pair<std::string, CXCommandHandler*>> handlers;
    CXCommandHandler* current = nullptr; // changed on the frame thread
    struct Call
    {
        bool push; // false: osgCmd
        std::string text;
    };
    std::deque<Call> calls;

    bool registered(CXCommandHandler* h)
    {
        for (auto& entry : handlers)
            if (entry.second == h)
                return true;
        return false;
    }
};

Commands& commands()
{
    static Commands* c = new Commands();
    return *c;
}

// Forwards the main view's events to the current command handler.
class Dispatcher : public osgGA::GUIEventHandler
{
public:
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa, osg::Object* object,
                osg::NodeVisitor* nv) override
    {
        CXCommandHandler* current;
        {
            Commands& c = commands();
            std::lock_guard<std::mutex> lock(c.mutex);
            current = c.current;
        }
        return current && current->handle(ea, aa, object, nv);
    }
};

void runCommandCalls()
{
    Commands& c = commands();
    std::deque<Commands::Call> calls;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        calls.swap(c.calls);
    }
    for (const Commands::Call& call : calls) {
        if (call.push) {
            // One handler at a time from the live list: a handler that goes
            // meanwhile is not called.
            for (size_t i = 0;; ++i) {
                CXCommandHandler* h;
                {
                    std::lock_guard<std::mutex> lock(c.mutex);
                    if (i >= c.handlers.size())
                        break;
                    h = c.handlers[i].second;
                }
                h->OnMessage(call.text);
            }
            continue;
        }
        CXCommandHandler* named = nullptr;
        CXCommandHandler* old;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            for (auto& h : c.handlers)
                if (h.first == call.text)
                    named = h.second;
            old = c.current;
            if (!named)
                continue; // an unknown name changes nothing
            c.current = nullptr;
        }
        if (old)
            old->ExitInstance();
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            if (!c.registered(named))
                continue;
            c.current = named;
        }
        named->InitInstance();
    }
}

// Mouse and key input of the globe, read on the frame thread with a display
// connection of its own and put into the view's event queue. X gives the
// button events of a window to one client only, and a toolkit host (Qt)
// already holds them on its own window; so the globe draws into a child of
// the host window that this connection makes and alone listens to, kept at
// the host window's size (its structure events may be shared).
class WindowInput
{
public:
    ~WindowInput()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    // The window the globe draws into: the new child, or the host window
    // itself when no display connection can be had (then without input).
    HWND open(HWND hwnd)
    {
        m_host = static_cast<Window>(reinterpret_cast<uintptr_t>(hwnd));
        if (!m_host || !(m_display = XOpenDisplay(nullptr)))
            return hwnd;
        XWindowAttributes host;
        if (!XGetWindowAttributes(m_display, m_host, &host)) {
            XCloseDisplay(m_display);
            m_display = nullptr;
            return hwnd;
        }
        m_width = std::max(1, host.width);
        m_height = std::max(1, host.height);
        m_window = XCreateSimpleWindow(m_display, m_host, 0, 0, unsigned(m_width), unsigned(m_height), 0, 0, 0);
        XSelectInput(m_display, m_host, StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
        return reinterpret_cast<HWND>(uintptr_t(m_window));
    }

    // Once the viewer's window is realized (OSG asks for the child's input
    // then and gives it up again, see KeepHostInput), the input is ours.
    void attach(osgViewer::GraphicsWindow* gw)
    {
        if (m_gw || !gw || !m_display)
            return;
        m_gw = gw;
        XSelectInput(m_display, m_window,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask);
        XSync(m_display, False);
    }

    void pump()
    {
        if (!m_display || !m_gw)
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
                if (ev.xconfigure.window == m_host &&
                    (ev.xconfigure.width != m_width || ev.xconfigure.height != m_height)) {
                    m_width = std::max(1, ev.xconfigure.width);
                    m_height = std::max(1, ev.xconfigure.height);
                    XResizeWindow(m_display, m_window, unsigned(m_width), unsigned(m_height));
                    XFlush(m_display);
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

    Display* m_display = nullptr;
    Window m_host = 0;
    Window m_window = 0;
    osgViewer::GraphicsWindow* m_gw = nullptr;
    unsigned m_lastButton = 0;
    Time m_lastPress = 0;
    int m_lastX = 0, m_lastY = 0, m_width = 0, m_height = 0;
};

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
    CXViewer* viewer = nullptr; // osgInit's, kept for the life of the process
    HubLink link;
    std::atomic<bool> stop{false};
    std::atomic<unsigned> frames{0};
    std::atomic<int> periodMs{10};
    std::unique_ptr<WindowInput> input; // made by osgInit, then the frame thread's
    // The viewer the hub serves (osgInit's or the host's) and what it put
    // on its main view.
    std::atomic<CXViewer*> attached{nullptr};
    osg::observer_ptr<osgViewer::View> view;
    osg::ref_ptr<Dispatcher> dispatcher;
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

CXCommandHandler::CXCommandHandler() = default;

CXCommandHandler::~CXCommandHandler()
{
    Commands& c = commands();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.handlers.erase(std::remove_if(c.handlers.begin(), c.handlers.end(),
                                    [this](const std::pair<std::string, CXCommandHandler*>& h) { return h.second == this; }),
                     c.handlers.end());
    if (c.current == this)
        c.current = nullptr;
}

bool CXCommandHandler::handle(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&) { return false; }
void CXCommandHandler::OnMessage(std::string) {}
void CXCommandHandler::InitInstance() {}
void CXCommandHandler::ExitInstance() {}

DynamicClass::DynamicClass(std::string name, CXCommandHandler* handler)
{
    if (!handler)
        return;
    Commands& c = commands();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto& h : c.handlers)
        if (h.first == name) {
            if (c.current == h.second)
                c.current = nullptr; // the replaced handler gets no more events
            h.second = handler;
            return;
        }
    c.handlers.emplace_back(std::move(name), handler);
}

void CXPlayerManager::RegisterCtrl(CXControl* control)
{
    if (!control || std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end())
        return;
    m_controls.push_back(control);
    if (hub().attached.load())
        setUpControls();
}

void CXPlayerManager::setUpControls()
{
    // A set-up that registers another control sets that one up too.
    while (m_controlsSetUp < m_controls.size())
        m_controls[m_controlsSetUp++]->setUp();
}

namespace Scenehub {

bool attach(CXViewer* viewer)
{
    Hub& h = hub();
    osgViewer::View* view = viewer ? viewer->getViewer() : nullptr;
    if (!view)
        return false;
    if (h.attached.load() == viewer)
        return true;
    if (h.attached.load())
        detach();
    h.dispatcher = new Dispatcher();
    view->addEventHandler(h.dispatcher.get());
    h.view = view;
    g_playerManager.setHeightMap(viewer->getMapNode() ? viewer->getMapNode()->getMap() : nullptr);
    e3d::SceneHubLink::Install(&h.link);
    h.attached = viewer;
    g_playerManager.setUpControls();
    return true;
}

void serve()
{
    g_playerManager.drain();
    runCommandCalls();
}

void detach()
{
    Hub& h = hub();
    if (!h.attached.load())
        return;
    Commands& c = commands();
    CXCommandHandler* old;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        old = c.current;
        c.current = nullptr;
        c.calls.clear();
    }
    if (old)
        old->ExitInstance();
    osg::ref_ptr<osgViewer::View> view;
    if (h.view.lock(view) && h.dispatcher.valid())
        view->removeEventHandler(h.dispatcher.get());
    h.dispatcher = nullptr;
    h.view = nullptr;
    if (e3d::SceneHubLink::Installed() == &h.link)
        e3d::SceneHubLink::Install(nullptr);
    g_playerManager.setHeightMap(nullptr);
    h.attached = nullptr;
}

} // namespace Scenehub

extern "C" {

void osgInit(HWND window, const char* dataFolder)
{
    Hub& h = hub();
    std::lock_guard<std::mutex> lock(h.initMutex);
    if (h.initialised)
        return;
    h.initialised = true;
    h.window = window;
    h.input.reset(new WindowInput());
    osg::ref_ptr<CXViewer> viewer = new CXViewer(h.input->open(window));
    viewer->m_dataFolder = dataFolder ? dataFolder : "";
    viewer->InitOSG();
    h.viewer = viewer.release(); // never freed: frames may still use it at exit
    Scenehub::attach(h.viewer);
}

void osgFrame()
{
    Hub& h = hub();
    osgViewer::CompositeViewer* cv = compositeViewer();
    Scenehub::serve();
    if (!cv)
        return;
    if (!cv->isRealized())
        cv->realize();
    if (h.input) {
        osgViewer::View* view = h.viewer->getViewer();
        osg::GraphicsContext* gc = view ? view->getCamera()->getGraphicsContext() : nullptr;
        h.input->attach(dynamic_cast<osgViewer::GraphicsWindow*>(gc));
        h.input->pump();
    }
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
    // cleans up. The view's loading threads end with the loop: left running,
    // they go on reading tiles while the process's statics go away at exit.
    if (osgViewer::View* view = h.viewer->getViewer()) {
        if (osgDB::DatabasePager* pager = view->getDatabasePager())
            pager->cancel();
        if (osg::GraphicsContext* gc = view->getCamera()->getGraphicsContext())
            gc->releaseContext();
    }
}

void osgStop() { hub().stop = true; }

void osgRegisterCallback(HubRequestCallback callback) { g_playerManager.addCallback(callback); }

void osgUnregisterCallback(HubRequestCallback callback) { g_playerManager.removeCallback(callback); }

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
