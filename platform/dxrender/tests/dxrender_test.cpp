// Presentation on a real X window under Xvfb, read back from the server, and
// on the in-memory recording window.
#include "dxrender/Dxrender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A picture whose every pixel tells its own coordinates.
std::vector<uint8_t> pattern(int w, int h, int bpp)
{
    // Rows are packed without padding, so the stride to pass is w x bpp. Coordinates are stored in
    // one byte and repeat from 256 on; the pictures in these tests are smaller.
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * bpp];
            q[0] = static_cast<uint8_t>(x);      // B
            q[1] = static_cast<uint8_t>(y);      // G
            q[2] = static_cast<uint8_t>(x ^ y);  // R
            if (bpp == 4)
                q[3] = 0;
        }
    return p;
}

// Gives each test a mapped 200 x 120 window on a connection of its own, separate from the one the
// device opens. What a test reads back has therefore gone through the server.
struct XWindowFixture : ::testing::Test {
    Display* display = nullptr;
    Window window = 0;

    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        // Border and background are pixel value 0, so parts that no picture covers read back as
        // black.
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 120, 0, 0, 0);
        // Must precede the mapping, or the MapNotify awaited below might never be reported. The
        // wait matters because drawing into a window that is not yet mapped would be lost.
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        XEvent event;
        do
            XNextEvent(display, &event);
        while (event.type != MapNotify);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp failed, and then there is no display to
        // close.
        if (display) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }
};

} // namespace

TEST_F(XWindowFixture, PresentsSourceRectangleIntoDestinationAndReadsBack)
{
    Dxrender_t* device = Dxrender_CreateD3dDevice(handle());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->kind, DXRENDER_KIND_BGRA);

    int32_t w = 0, h = 0;
    ASSERT_EQ(Dxrender_GetWindowSize(device, &w, &h), 0);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 120);

    auto picture = pattern(100, 80, 4);
    uint8_t* planes[1] = {picture.data()};
    int32_t strides[1] = {100 * 4};
    // Crop (10,5)-(70,45) of the picture and show it 1:1 at (20,30).
    ASSERT_EQ(Dxrender_PresentBGRA(device, planes, strides, 100, 80, DxRect{10, 5, 70, 45},
                                   DxRect{20, 30, 80, 70}),
              0);

    // The present waited for the server before returning, so this request from another connection
    // already finds the picture.
    XImage* image = XGetImage(display, window, 0, 0, 200, 120, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    for (int y = 30; y < 70; y += 7)
        for (int x = 20; x < 80; x += 9) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Undoes the placement and the crop. Window pixel (29, 37) shows picture pixel (19,
            // 12), so blue is 19, green 12 and red 19 ^ 12 = 31.
            const int px = x - 20 + 10, py = y - 30 + 5;
            EXPECT_EQ(pixel & 0xFF, static_cast<unsigned long>(px & 0xFF)) << x << "," << y;
            EXPECT_EQ((pixel >> 8) & 0xFF, static_cast<unsigned long>(py & 0xFF));
            EXPECT_EQ((pixel >> 16) & 0xFF, static_cast<unsigned long>((px ^ py) & 0xFF));
        }
    EXPECT_EQ(XGetPixel(image, 5, 5) & 0xFFFFFF, 0ul) << "outside the destination stays black";
    XDestroyImage(image);
    EXPECT_EQ(Dxrender_DestroyD3dDevice(device), 0);
}

TEST_F(XWindowFixture, VanishedWindowFailsQuietly)
{
    Dxrender_t* device = Dxrender_CreateD3dDevice(handle());
    ASSERT_NE(device, nullptr);
    XDestroyWindow(display, window);
    // The device talks over another connection, so the destruction must have reached the server
    // before the device is used again.
    XSync(display, False);
    // Gives TearDown a window to destroy. Destroying the old id again would raise an error on the
    // test's own connection, which the device's handler passes on to the previous one.
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);

    auto picture = pattern(16, 16, 4);
    uint8_t* planes[1] = {picture.data()};
    int32_t strides[1] = {64};
    // No image exists yet, so the present fails while reading the window's attributes for it. The
    // error is swallowed, and the test process goes on.
    EXPECT_EQ(Dxrender_PresentBGRA(device, planes, strides, 16, 16, DxRect{0, 0, 16, 16},
                                   DxRect{0, 0, 16, 16}),
              -1);
    int32_t w, h;
    EXPECT_EQ(Dxrender_GetWindowSize(device, &w, &h), -1);
    // Destroying still succeeds, because the device stays registered after its window is gone.
    EXPECT_EQ(Dxrender_DestroyD3dDevice(device), 0);
}

TEST(Dxrender, RefusesBadWindowsAndHandles)
{
    EXPECT_EQ(Dxrender_CreateD3dDevice(nullptr), nullptr);
    // An id that names no window on the server.
    EXPECT_EQ(Dxrender_CreateD3dDevice(reinterpret_cast<void*>(uintptr_t{0x7fff0001})), nullptr);
    // Has a valid kind but was never registered, so only the registry lookup can turn it away.
    Dxrender_t stranger{1};
    EXPECT_EQ(Dxrender_DestroyD3dDevice(&stranger), -1);
    EXPECT_EQ(Dxrender_DestroyD3dDevice(nullptr), -1);
    int32_t w, h;
    EXPECT_EQ(Dxrender_GetWindowSize(&stranger, &w, &h), -1);
}

TEST(Dxrender, RecordingWindowComposesAndScales)
{
    // Each case shows an 8 x 4 picture in a 12 x 6 window, which leaves uncovered pixels around
    // every destination.
    struct Case {
        int32_t kind;
        DxRect src, dst;
    } cases[] = {
        {DXRENDER_KIND_BGRA, {0, 0, 8, 4}, {2, 1, 10, 5}},   // 1:1
        {DXRENDER_KIND_BGR24, {0, 0, 8, 4}, {2, 1, 10, 5}},  // 3 bytes a pixel
        {DXRENDER_KIND_BGRA, {0, 0, 4, 2}, {0, 0, 8, 4}},    // doubled
        {DXRENDER_KIND_BGRA, {-5, -5, 50, 50}, {0, 0, 8, 4}}, // source clamped to the picture
    };
    for (const Case& c : cases) {
        void* window = Dxrender_CreateRecordingWindow(12, 6, c.kind);
        ASSERT_NE(window, nullptr);
        Dxrender_t* device = Dxrender_CreateD3dDevice(window);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->kind, c.kind);
        const int bpp = c.kind == DXRENDER_KIND_BGR24 ? 3 : 4;
        auto picture = pattern(8, 4, bpp);
        uint8_t* planes[1] = {picture.data()};
        int32_t strides[1] = {8 * bpp};
        ASSERT_EQ(Dxrender_PresentBGRA(device, planes, strides, 8, 4, c.src, c.dst), 0);

        std::vector<uint8_t> content(12 * 6 * 4);
        int32_t presents = 0;
        ASSERT_EQ(Dxrender_ReadRecordingWindow(window, content.data(),
                                               static_cast<int32_t>(content.size()), &presents),
                  12 * 6 * 4);
        EXPECT_EQ(presents, 1);
        // Repeats the clamping of the present call, so that the expected pixels follow from the
        // clamped source: {-5, -5, 50, 50} becomes {0, 0, 8, 4}, which fills the 8 x 4 destination
        // 1:1.
        DxRect src = c.src;
        src.left = std::max(src.left, 0);
        src.top = std::max(src.top, 0);
        src.right = std::min(src.right, 8);
        src.bottom = std::min(src.bottom, 4);
        const int dw = c.dst.right - c.dst.left, dh = c.dst.bottom - c.dst.top;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint8_t* q = &content[(y * 12 + x) * 4];
                const bool inside = x >= c.dst.left && x < c.dst.right && y >= c.dst.top
                                    && y < c.dst.bottom;
                if (!inside) {
                    EXPECT_EQ(q[0] | q[1] | q[2], 0);
                    continue;
                }
                // In the doubled case, window pixel (5, 3) maps to column 5 * 4 / 8 = 2 and row 3
                // * 2 / 4 = 1, so the bytes are 2, 1 and 2 ^ 1 = 3.
                const int sx = src.left + (x - c.dst.left) * (src.right - src.left) / dw;
                const int sy = src.top + (y - c.dst.top) * (src.bottom - src.top) / dh;
                EXPECT_EQ(q[0], sx);
                EXPECT_EQ(q[1], sy);
                EXPECT_EQ(q[2], sx ^ sy);
            }
        int32_t w = 0, h = 0;
        EXPECT_EQ(Dxrender_GetWindowSize(device, &w, &h), 0);
        EXPECT_EQ(w, 12);
        // The device holds a pointer to the window rather than a copy of its size, so the next
        // size query sees the change.
        EXPECT_EQ(Dxrender_ResizeRecordingWindow(window, 30, 20), 0);
        EXPECT_EQ(Dxrender_GetWindowSize(device, &w, &h), 0);
        EXPECT_EQ(w, 30);
        EXPECT_EQ(h, 20);
        // The device goes first; a window destroyed while a device still uses it would not be
        // freed.
        EXPECT_EQ(Dxrender_DestroyD3dDevice(device), 0);
        Dxrender_DestroyRecordingWindow(window);
    }
}

TEST(Dxrender, RecordingWindowObserverSeesEveryPicture)
{
    void* window = Dxrender_CreateRecordingWindow(4, 2, DXRENDER_KIND_BGRA);
    ASSERT_NE(window, nullptr);
    Dxrender_t* device = Dxrender_CreateD3dDevice(window);
    ASSERT_NE(device, nullptr);
    // Reached by the observer through the user pointer, so it must outlive every present made
    // while the observer is set.
    std::vector<std::vector<uint8_t>> seen;
    auto observe = [](void* user, const uint8_t* content, int32_t w, int32_t h) {
        // The content is copied because the next present writes into the same buffer. The lambda
        // captures nothing, which lets it convert to the plain function pointer.
        static_cast<std::vector<std::vector<uint8_t>>*>(user)->emplace_back(content, content + w * h * 4);
    };
    ASSERT_EQ(Dxrender_ObserveRecordingWindow(window, observe, &seen), 0);
    for (uint8_t value : {10, 20}) {
        std::vector<uint8_t> picture(4 * 2 * 4, value);
        uint8_t* planes[1] = {picture.data()};
        int32_t strides[1] = {16};
        ASSERT_EQ(Dxrender_PresentBGRA(device, planes, strides, 4, 2, {0, 0, 4, 2}, {0, 0, 4, 2}), 0);
    }
    // The window keeps its alpha opaque.
    auto opaque = [](uint8_t v) {
        // 32 bytes are the 4 x 2 window at 4 bytes a pixel. The pictures carry `value` in their
        // alpha bytes too, so the comparison also shows that alpha is replaced.
        std::vector<uint8_t> c(32, v);
        for (size_t i = 3; i < c.size(); i += 4)
            c[i] = 0xFF;
        return c;
    };
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], opaque(10));
    EXPECT_EQ(seen[1], opaque(20));
    // Removed: no more calls.
    ASSERT_EQ(Dxrender_ObserveRecordingWindow(window, nullptr, nullptr), 0);
    // A third picture is presented after the removal; the count of seen pictures must stay at 2.
    std::vector<uint8_t> picture(32, 30);
    uint8_t* planes[1] = {picture.data()};
    int32_t strides[1] = {16};
    Dxrender_PresentBGRA(device, planes, strides, 4, 2, {0, 0, 4, 2}, {0, 0, 4, 2});
    EXPECT_EQ(seen.size(), 2u);
    // Its address is only looked up among the known windows, so any object that is not a recording
    // window will do.
    int stranger = 0;
    EXPECT_EQ(Dxrender_ObserveRecordingWindow(&stranger, observe, &seen), -1);
    Dxrender_DestroyD3dDevice(device);
    Dxrender_DestroyRecordingWindow(window);
}
