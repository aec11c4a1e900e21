#include "shmpresenter.h"

#include <QGuiApplication>
#include <QMutex>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <map>
#include <vector>

namespace {

// One shared buffer. Its XImage is made, and the server attached, on the
// GUI thread when it is first shown.
struct Segment {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    int width = 0;
    int height = 0;
    bool attached = false;
};

// The process's own connection, opened once and kept: pictures may outlive
// any view, and their segments are let go through it.
struct Shared {
    Display* display = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    QMutex lock;                             // guards the two below
    std::map<const uchar*, Segment*> live;   // by the picture's bits
    std::vector<Segment*> released;          // attached, let go by their pictures: detached at the next show
    // The connection's events (exposures), read on the GUI thread for the
    // presenters by their windows.
    QSocketNotifier* events = nullptr;
    std::map<Window, ShmPresenter*> presenters;
};

Shared& shared()
{
    static Shared s;
    return s;
}

bool g_xError = false;

int noteError(Display*, XErrorEvent*)
{
    g_xError = true;
    return 0;
}

void dropSegment(Segment* s)
{
    shmdt(s->info.shmaddr);
    delete s;
}

void releasePicture(void* info)
{
    Segment* s = static_cast<Segment*>(info);
    Shared& sh = shared();
    QMutexLocker guard(&sh.lock);
    sh.live.erase(reinterpret_cast<const uchar*>(s->info.shmaddr));
    if (s->attached) {
        sh.released.push_back(s);
        return;
    }
    shmctl(s->info.shmid, IPC_RMID, nullptr);
    dropSegment(s);
}

} // namespace

std::unique_ptr<ShmPresenter> ShmPresenter::open(WId parent, std::function<void()> exposed)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !parent)
        return nullptr;
    Shared& sh = shared();
    if (!sh.display) {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return nullptr;
        const int screen = DefaultScreen(d);
        Visual* v = DefaultVisual(d, screen);
        // Format_RGB32 in memory: blue, green, red, unused, one 32-bit word a pixel.
        const bool rgb32 = DefaultDepth(d, screen) == 24 && v->red_mask == 0xff0000 && v->green_mask == 0xff00
            && v->blue_mask == 0xff && ImageByteOrder(d) == LSBFirst;
        if (!rgb32 || !XShmQueryExtension(d)) {
            XCloseDisplay(d);
            return nullptr;
        }
        sh.display = d;
        sh.visual = v;
        sh.depth = 24;
        sh.gc = XCreateGC(d, RootWindow(d, screen), 0, nullptr);
    }
    Display* d = sh.display;
    g_xError = false;
    XErrorHandler previous = XSetErrorHandler(noteError);
    XWindowAttributes parentAttributes{};
    // Any visual of the parent's that stores the pixels as Format_RGB32 does.
    const bool fits = XGetWindowAttributes(d, Window(parent), &parentAttributes) && parentAttributes.depth == sh.depth
        && parentAttributes.visual && parentAttributes.visual->red_mask == 0xff0000
        && parentAttributes.visual->green_mask == 0xff00 && parentAttributes.visual->blue_mask == 0xff;
    Window window = 0;
    if (fits) {
        // No background: what the server would paint under an exposure is
        // painted by show() at once.
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None;
        attributes.event_mask = ExposureMask;
        window = XCreateWindow(d, Window(parent), 0, 0, 1, 1, 0, sh.depth, InputOutput, parentAttributes.visual,
                               CWBackPixmap | CWEventMask, &attributes);
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!fits || !window || g_xError)
        return nullptr;
    std::unique_ptr<ShmPresenter> p(new ShmPresenter);
    p->m_display = d;
    p->m_window = window;
    p->m_exposed = std::move(exposed);
    sh.presenters[window] = p.get();
    if (!sh.events) {
        sh.events = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read);
        QObject::connect(sh.events, &QSocketNotifier::activated, [] { readEvents(); });
    }
    return p;
}

ShmPresenter::~ShmPresenter()
{
    shared().presenters.erase(Window(m_window));
    g_xError = false;
    XErrorHandler previous = XSetErrorHandler(noteError);
    XDestroyWindow(m_display, Window(m_window));
    XSync(m_display, False);
    XSetErrorHandler(previous);
    readEvents();
}

void ShmPresenter::readEvents()
{
    Shared& sh = shared();
    std::vector<Window> exposed;
    while (XPending(sh.display)) {
        XEvent e;
        XNextEvent(sh.display, &e);
        if (e.type == Expose)
            exposed.push_back(e.xexpose.window);
    }
    for (Window w : exposed) {
        const auto it = sh.presenters.find(w);
        if (it != sh.presenters.end() && it->second->m_exposed)
            it->second->m_exposed();
    }
}

void ShmPresenter::hide()
{
    if (!m_mapped)
        return;
    XUnmapWindow(m_display, Window(m_window));
    XSync(m_display, False);
    m_mapped = false;
}

QImage ShmPresenter::allocate(int width, int height)
{
    const size_t bytes = size_t(width) * 4 * size_t(height);
    const int id = width > 0 && height > 0 ? shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600) : -1;
    void* at = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (at == reinterpret_cast<void*>(-1)) {
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
        return QImage(width, height, QImage::Format_RGB32);
    }
    auto* s = new Segment;
    s->info.shmid = id;
    s->info.shmaddr = static_cast<char*>(at);
    s->info.readOnly = True;
    s->width = width;
    s->height = height;
    {
        Shared& sh = shared();
        QMutexLocker guard(&sh.lock);
        sh.live[static_cast<const uchar*>(at)] = s;
    }
    return QImage(static_cast<uchar*>(at), width, height, width * 4, QImage::Format_RGB32, releasePicture, s);
}

bool ShmPresenter::show(const QSize& size, const QImage& picture, const QPoint& at, const QRect& within,
                        const QImage& around, const QRegion& aroundRegion)
{
    // The picture's part inside `within`, in window and picture coordinates.
    const QRect part = QRect(at, picture.size()) & within;
    const QPoint from = part.topLeft() - at;
    Shared& sh = shared();
    Display* d = m_display;
    const Window w = Window(m_window);
    std::vector<Segment*> done;
    Segment* segment = nullptr;
    {
        QMutexLocker guard(&sh.lock);
        done.swap(sh.released);
        const auto it = sh.live.find(picture.constBits());
        if (it != sh.live.end() && it->second->width == picture.width() && it->second->height == picture.height())
            segment = it->second; // the picture held here keeps it live
    }
    g_xError = false;
    XErrorHandler previous = XSetErrorHandler(noteError);
    for (Segment* s : done) {
        XShmDetach(d, &s->info);
        s->image->data = nullptr; // the segment's memory is not the XImage's to free
        XDestroyImage(s->image);
    }
    if (segment && !segment->attached) {
        segment->image = XShmCreateImage(d, sh.visual, unsigned(sh.depth), ZPixmap, segment->info.shmaddr,
                                         &segment->info, unsigned(segment->width), unsigned(segment->height));
        if (segment->image && XShmAttach(d, &segment->info)) {
            XSync(d, False);
            // The server holds it now: gone once both sides let go.
            shmctl(segment->info.shmid, IPC_RMID, nullptr);
            segment->attached = true;
        } else if (segment->image) {
            segment->image->data = nullptr;
            XDestroyImage(segment->image);
            segment->image = nullptr;
        }
    }
    if (size != m_size) {
        XResizeWindow(d, w, unsigned(qMax(1, size.width())), unsigned(qMax(1, size.height())));
        m_size = size;
    }
    if (!m_mapped) {
        XMapWindow(d, w);
        m_mapped = true;
    }
    // What lies around the picture, from the label's own painting.
    if (!around.isNull()) {
        for (const QRect& r : aroundRegion) {
            XImage* img = XCreateImage(d, sh.visual, unsigned(sh.depth), ZPixmap, 0,
                                       const_cast<char*>(reinterpret_cast<const char*>(around.constBits())),
                                       unsigned(around.width()), unsigned(around.height()), 32,
                                       around.bytesPerLine());
            if (!img)
                continue;
            XPutImage(d, w, sh.gc, img, r.x(), r.y(), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()));
            img->data = nullptr;
            XDestroyImage(img);
        }
    }
    if (part.isEmpty()) {
        // nothing of the picture shows
    } else if (segment && segment->attached) {
        XShmPutImage(d, w, sh.gc, segment->image, from.x(), from.y(), part.x(), part.y(), unsigned(part.width()),
                     unsigned(part.height()), False);
    } else if (!picture.isNull() && picture.format() == QImage::Format_RGB32) {
        XImage* img = XCreateImage(d, sh.visual, unsigned(sh.depth), ZPixmap, 0,
                                   const_cast<char*>(reinterpret_cast<const char*>(picture.constBits())),
                                   unsigned(picture.width()), unsigned(picture.height()), 32, picture.bytesPerLine());
        if (img) {
            XPutImage(d, w, sh.gc, img, from.x(), from.y(), part.x(), part.y(), unsigned(part.width()),
                      unsigned(part.height()));
            img->data = nullptr;
            XDestroyImage(img);
        }
    }
    // The server has read the picture once this returns.
    XSync(d, False);
    XSetErrorHandler(previous);
    for (Segment* s : done)
        dropSegment(s);
    // The syncs may have read events off the connection: they wait no longer.
    readEvents();
    return !g_xError;
}
