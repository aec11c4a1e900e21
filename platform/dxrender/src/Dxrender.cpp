// Presentation on X11 windows (Xlib, one display connection per device) and
// in memory (recording windows).
#include "dxrender/Dxrender.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Memory behind one recording window. `lock` guards the size, pixels, count and observer, so a
// present, a resize and a read never see each other half done. `pixels` holds width x height x 4
// bytes at all times, and compose relies on that size.
struct RecordingWindow {
    std::mutex lock;
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = DXRENDER_KIND_BGRA;
    int32_t presents = 0;
    std::vector<uint8_t> pixels; // packed BGRA
    DxrenderPresentObserver observer = nullptr;
    void* observerUser = nullptr;
};

// One of two back ends: `recording` is set for a recording window and the X11 fields stay null;
// otherwise `recording` is null and the X11 fields are used. The recording window is borrowed,
// while the display, GC and image belong to the device and go in closeX11.
struct Device : Dxrender_t {
    RecordingWindow* recording = nullptr;
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr; // reused while the destination size stays
};

// Guards the three sets below. It is not recursive and onXError takes it, so no Xlib call that may
// deliver an error can be made while holding it.
std::mutex g_registryLock;
std::set<RecordingWindow*> g_recordingWindows;
std::set<Device*> g_devices;
std::set<Display*> g_displays;

// Xlib reports errors through one process-wide handler whose default exits
// the process. Errors on our own connections (a window closed while a player
// still presents) are swallowed; all others go to the previous handler.
XErrorHandler g_previousHandler = nullptr;
// The handler is installed once, by the first device that connects. A second installation would
// return onXError itself as the previous handler, and foreign errors would then recurse without
// end.
bool g_handlerInstalled = false;
// Set by onXError on the thread whose Xlib call delivered the error. It keeps its value until
// cleared, so callers clear it before the requests they want to judge and read it after a reply or
// an XSync.
thread_local bool t_xError = false;

// Tells our own errors from foreign ones by looking the connection up in g_displays. The guard
// ends before the previous handler runs, so that handler is called without our lock.
int onXError(Display* display, XErrorEvent* event)
{
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        if (g_displays.count(display)) {
            t_xError = true;
            return 0;
        }
    }
    return g_previousHandler ? g_previousHandler(display, event) : 0;
}

bool isRecordingWindow(void* window)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    return g_recordingWindows.count(static_cast<RecordingWindow*>(window)) != 0;
}

// Turns a caller's handle into a device only if it is registered. The cast pointer is just
// compared with the set's entries, so a foreign or null handle gives null without being read. The
// lock is dropped on return, so a device must not be destroyed while another call still uses it.
Device* knownDevice(Dxrender_t* handle)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    auto* device = static_cast<Device*>(handle);
    return g_devices.count(device) ? device : nullptr;
}

int bytesPerPixel(int32_t kind) { return kind == DXRENDER_KIND_BGR24 ? 3 : 4; }

// Scales the part `src` of the picture into the part `dst` of a BGRA target of
// targetW x targetH (nearest neighbour); parts outside either are skipped.
void compose(const uint8_t* picture, int32_t stride, int32_t width, int32_t height, int32_t kind,
             DxRect src, DxRect dst, uint8_t* target, int32_t targetStride, int32_t targetW,
             int32_t targetH, int32_t originX, int32_t originY)
{
    // These sizes are divisors below, but an empty destination runs no loop pass, so there is no
    // division by zero.
    const int32_t sw = src.right - src.left;
    const int32_t sh = src.bottom - src.top;
    const int32_t dw = dst.right - dst.left;
    const int32_t dh = dst.bottom - dst.top;
    const int bpp = bytesPerPixel(kind);
    for (int32_t y = 0; y < dh; ++y) {
        // The origin is the window position of the target's first pixel. A recording target covers
        // the whole window and passes 0, 0; the X11 image covers only `dst` and passes its corner.
        // With dst.top 30 and y 4, the row is 34 in the former and 4 in the latter.
        const int32_t ty = dst.top + y - originY;
        if (ty < 0 || ty >= targetH)
            continue;
        // Multiplying before dividing keeps the fraction, and 64 bits keep the product from
        // overflowing. With sh 2 and dh 4, rows y = 0, 1, 2, 3 read source rows 0, 0, 1, 1 from
        // src.top on.
        const int32_t sy = src.top + static_cast<int32_t>(static_cast<int64_t>(y) * sh / dh);
        if (sy < 0 || sy >= height)
            continue;
        const uint8_t* row = picture + static_cast<int64_t>(sy) * stride;
        uint8_t* out = target + static_cast<int64_t>(ty) * targetStride;
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t tx = dst.left + x - originX;
            if (tx < 0 || tx >= targetW)
                continue;
            const int32_t sx = src.left + static_cast<int32_t>(static_cast<int64_t>(x) * sw / dw);
            if (sx < 0 || sx >= width)
                continue;
            const uint8_t* p = row + sx * bpp;
            uint8_t* q = out + tx * 4;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            // The target is opaque whatever the source holds: BGR24 has no fourth byte, and the
            // one in a BGRA picture is ignored.
            q[3] = 0xFF;
        }
    }
}

bool openX11(Device* device, Window window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        // Registered before the first request on the window, so that an error for a bad window id
        // is swallowed instead of reaching the previous handler.
        g_displays.insert(display);
        if (!g_handlerInstalled) {
            g_previousHandler = XSetErrorHandler(onXError);
            g_handlerInstalled = true;
        }
    }
    // Stored before the checks, so that after a failure closeX11 finds the connection and can
    // release it.
    device->display = display;
    device->window = window;

    t_xError = false;
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(display, window, &attributes);
    // Xlib sends requests in batches and errors come back later; the round trip makes an error of
    // the requests above arrive before t_xError is read.
    XSync(display, False);
    if (!ok || t_xError)
        return false;
    // Pictures are copied as 32-bit pixels; other visuals are not served.
    Visual* visual = attributes.visual;
    if ((attributes.depth != 24 && attributes.depth != 32) || visual->red_mask != 0xFF0000
        || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
        return false;
    device->gc = XCreateGC(display, window, 0, nullptr);
    XSync(display, False);
    return device->gc && !t_xError;
}

// Releases whatever openX11 and presentX11 got as far as creating, so it also serves a device
// whose opening failed halfway. The caller must not hold g_registryLock, which is taken here and
// in onXError.
void closeX11(Device* device)
{
    if (!device->display)
        return;
    if (device->image)
        XDestroyImage(device->image); // frees its pixels too
    if (device->gc)
        XFreeGC(device->display, device->gc);
    // Brings in late errors, for instance from a window that is already gone, while the connection
    // is still registered as ours.
    XSync(device->display, False);
    XCloseDisplay(device->display);
    std::lock_guard<std::mutex> guard(g_registryLock);
    g_displays.erase(device->display);
}

// Composes the destination rectangle into a client-side image of just that size and sends it to
// the window. The image is rebuilt only when the destination size changes; moving `dst` reuses it.
int32_t presentX11(Device* device, const uint8_t* picture, int32_t stride, int32_t width,
                   int32_t height, DxRect src, DxRect dst)
{
    const int32_t dw = dst.right - dst.left;
    const int32_t dh = dst.bottom - dst.top;
    if (!device->image || device->image->width != dw || device->image->height != dh) {
        if (device->image)
            XDestroyImage(device->image);
        // Cleared at once, so that a failure below leaves no dangling image and the next present
        // starts over.
        device->image = nullptr;
        // Comes from calloc because XDestroyImage releases the pixels with the image. Until
        // XCreateImage succeeds the buffer is still ours, hence the free calls on the error paths.
        auto* data = static_cast<char*>(calloc(static_cast<size_t>(dw) * dh, 4));
        if (!data)
            return -1;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(device->display, device->window, &attributes)) {
            free(data);
            return -1;
        }
        device->image = XCreateImage(device->display, attributes.visual, attributes.depth,
                                     ZPixmap, 0, data, dw, dh, 32, dw * 4);
        if (!device->image) {
            free(data);
            return -1;
        }
    }
    XImage* image = device->image;
    compose(picture, stride, width, height, device->kind, src, dst,
            reinterpret_cast<uint8_t*>(image->data), image->bytes_per_line, dw, dh, dst.left,
            dst.top);
    t_xError = false;
    XPutImage(device->display, device->window, device->gc, image, 0, 0, dst.left, dst.top, dw, dh);
    // XPutImage only queues the request. Waiting here lets the result tell whether the server took
    // the picture, and the picture is on the server when the call returns.
    XSync(device->display, False);
    return t_xError ? -1 : 0;
}

} // namespace

Dxrender_t* Dxrender_CreateD3dDevice(void* window)
{
    if (!window)
        return nullptr;
    auto* device = new Device;
    // The base struct gives `kind` no initial value. X11 devices keep this one; a recording window
    // replaces it with its own.
    device->kind = DXRENDER_KIND_BGRA;
    if (isRecordingWindow(window)) {
        device->recording = static_cast<RecordingWindow*>(window);
        std::lock_guard<std::mutex> guard(device->recording->lock);
        device->kind = device->recording->kind;
    } else if (!openX11(device, static_cast<Window>(reinterpret_cast<uintptr_t>(window)))) {
        closeX11(device);
        delete device;
        return nullptr;
    }
    // Registration comes last, so only completely set up devices can be found by knownDevice.
    std::lock_guard<std::mutex> guard(g_registryLock);
    g_devices.insert(device);
    return device;
}

int32_t Dxrender_PresentBGRA(Dxrender_t* handle, uint8_t* const planes[], const int32_t strides[],
                             int32_t width, int32_t height, DxRect src, DxRect dst)
{
    Device* device = knownDevice(handle);
    if (!device || !planes || !planes[0] || !strides || width <= 0 || height <= 0)
        return -1;
    if (strides[0] < width * bytesPerPixel(device->kind))
        return -1;
    // Tested before clamping, so an inverted or empty rectangle is refused as given.
    if (src.right <= src.left || src.bottom <= src.top || dst.right <= dst.left
        || dst.bottom <= dst.top)
        return -1;
    // A picture never reaches beyond its own rows, whatever the caller asks.
    src.left = std::max(src.left, 0);
    src.top = std::max(src.top, 0);
    src.right = std::min(src.right, width);
    src.bottom = std::min(src.bottom, height);
    // Clamping can leave nothing: on a picture 8 wide, a source from 8 to 12 becomes 8 to 8 and is
    // refused. What remains of a partly outside source is stretched over the whole of `dst`, which
    // is not shrunk to match.
    if (src.right <= src.left || src.bottom <= src.top)
        return -1;

    if (RecordingWindow* window = device->recording) {
        // Held through the observer call too, which keeps the content stable for the observer but
        // makes any call from it that locks this window deadlock.
        std::lock_guard<std::mutex> guard(window->lock);
        compose(planes[0], strides[0], width, height, device->kind, src, dst,
                window->pixels.data(), window->width * 4, window->width, window->height, 0, 0);
        ++window->presents;
        if (window->observer)
            window->observer(window->observerUser, window->pixels.data(), window->width, window->height);
        return 0;
    }
    return presentX11(device, planes[0], strides[0], width, height, src, dst);
}

int32_t Dxrender_DestroyD3dDevice(Dxrender_t* handle)
{
    Device* device = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        device = static_cast<Device*>(handle);
        // Erasing under the lock lets one caller win: a second destroy of the same handle gets -1
        // and does not free again. The lock is released before closeX11, which takes it itself.
        if (!g_devices.erase(device))
            return -1;
    }
    closeX11(device);
    delete device;
    return 0;
}

int32_t Dxrender_GetWindowSize(Dxrender_t* handle, int32_t* width, int32_t* height)
{
    Device* device = knownDevice(handle);
    if (!device || !width || !height)
        return -1;
    if (RecordingWindow* window = device->recording) {
        std::lock_guard<std::mutex> guard(window->lock);
        *width = window->width;
        *height = window->height;
        return 0;
    }
    t_xError = false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(device->display, device->window, &attributes) || t_xError)
        return -1;
    *width = attributes.width;
    *height = attributes.height;
    return 0;
}

void* Dxrender_CreateRecordingWindow(int32_t width, int32_t height, int32_t kind)
{
    // The limit keeps the byte count within int32_t, the type the read function returns: 16384 x
    // 16384 x 4 is 1073741824.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    auto* window = new RecordingWindow;
    window->width = width;
    window->height = height;
    // Any kind other than BGR24 is taken as BGRA.
    window->kind = kind == DXRENDER_KIND_BGR24 ? DXRENDER_KIND_BGR24 : DXRENDER_KIND_BGRA;
    window->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    // Zero fill gives black with alpha 0; this makes every fourth byte opaque, as compose does for
    // the pixels it writes.
    for (size_t i = 3; i < window->pixels.size(); i += 4)
        window->pixels[i] = 0xFF;
    std::lock_guard<std::mutex> guard(g_registryLock);
    g_recordingWindows.insert(window);
    return window;
}

void Dxrender_DestroyRecordingWindow(void* handle)
{
    auto* window = static_cast<RecordingWindow*>(handle);
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        // The handle leaves the registry even when the window is kept below, so later calls that
        // look it up no longer accept it.
        if (!g_recordingWindows.erase(window))
            return;
        for (Device* device : g_devices)
            if (device->recording == window)
                return; // still in use: kept rather than freed under a device
    }
    delete window;
}

int32_t Dxrender_ResizeRecordingWindow(void* handle, int32_t width, int32_t height)
{
    if (!isRecordingWindow(handle) || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return -1;
    auto* window = static_cast<RecordingWindow*>(handle);
    std::lock_guard<std::mutex> guard(window->lock);
    // Size and pixels change together under the lock. The present count and the observer carry
    // over a resize.
    window->width = width;
    window->height = height;
    window->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    for (size_t i = 3; i < window->pixels.size(); i += 4)
        window->pixels[i] = 0xFF;
    return 0;
}

int32_t Dxrender_ReadRecordingWindow(void* handle, uint8_t* out, int32_t outSize, int32_t* presents)
{
    if (!isRecordingWindow(handle))
        return -1;
    auto* window = static_cast<RecordingWindow*>(handle);
    std::lock_guard<std::mutex> guard(window->lock);
    const auto size = static_cast<int32_t>(window->pixels.size());
    // A null or too small buffer is left untouched, and the size is still returned, so a caller
    // can ask for the size first. The present count is filled in either way.
    if (out && outSize >= size)
        memcpy(out, window->pixels.data(), window->pixels.size());
    if (presents)
        *presents = window->presents;
    return size;
}

int32_t Dxrender_ObserveRecordingWindow(void* handle, DxrenderPresentObserver observer, void* user)
{
    if (!isRecordingWindow(handle))
        return -1;
    auto* window = static_cast<RecordingWindow*>(handle);
    std::lock_guard<std::mutex> guard(window->lock);
    // Both change under the lock, so no present pairs a new observer with the old user pointer.
    // Once this returns, the previous observer is not running and will not be called again.
    window->observer = observer;
    window->observerUser = user;
    return 0;
}
