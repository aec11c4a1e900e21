// Dxrender: the video presentation device.
//
// A device is created on a window and shows packed pictures in it, one present
// call per picture. A window is an X11 window id (cast to void*), or a
// recording window made by Dxrender_CreateRecordingWindow, which keeps what is
// presented in memory so that tests can read it back without a display.
#pragma once

#include <stdint.h>

#if defined(DXRENDER_BUILD)
#define DXRENDER_API __attribute__((visibility("default")))
#else
#define DXRENDER_API
#endif

// Device kinds: the pixel layout a device takes.
enum { DXRENDER_KIND_BGRA = 1, DXRENDER_KIND_BGR24 = 2 };

// The device handle; callers read only `kind`.
struct Dxrender_t {
    int32_t kind;
};

// Rectangle in pixels, right and bottom exclusive.
struct DxRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Creates a device on the window; null when the window is not usable.
DXRENDER_API Dxrender_t* Dxrender_CreateD3dDevice(void* window);

// Shows the part `src` of a picture (width x height, rows packed in the
// device's layout; only planes[0] and strides[0] are read) in the part `dst`
// of the window, scaling when the two sizes differ. Returns 0, or -1 when
// nothing could be shown.
DXRENDER_API int32_t Dxrender_PresentBGRA(Dxrender_t* device, uint8_t* const planes[],
                                          const int32_t strides[], int32_t width,
                                          int32_t height, DxRect src, DxRect dst);

// Destroys a device made by Dxrender_CreateD3dDevice; -1 for an unknown one.
DXRENDER_API int32_t Dxrender_DestroyD3dDevice(Dxrender_t* device);

// The current size of the device's window; -1 when it cannot be read.
DXRENDER_API int32_t Dxrender_GetWindowSize(Dxrender_t* device, int32_t* width,
                                            int32_t* height);

// Recording back end: a window that exists only in memory. Its content starts
// black; `kind` is the device kind its devices report. Destroy the devices on
// a recording window before the window.
DXRENDER_API void* Dxrender_CreateRecordingWindow(int32_t width, int32_t height, int32_t kind);
DXRENDER_API void Dxrender_DestroyRecordingWindow(void* window);

// Resizes a recording window (content becomes black again).
DXRENDER_API int32_t Dxrender_ResizeRecordingWindow(void* window, int32_t width, int32_t height);

// Copies the recording window's content as packed BGRA rows (width x height x 4
// bytes) into `out` when `out` is large enough, and reports how many pictures
// were presented on it. Returns the number of bytes the content needs, -1 for
// an unknown window.
DXRENDER_API int32_t Dxrender_ReadRecordingWindow(void* window, uint8_t* out, int32_t outSize,
                                                  int32_t* presents);

// Called on the presenting thread after every picture presented on a recording
// window, with the window's content (packed BGRA rows, width x height x 4
// bytes, valid during the call), so that a test sees each picture and when it
// came. The observer must not call back into Dxrender for that window.
typedef void (*DxrenderPresentObserver)(void* user, const uint8_t* content, int32_t width,
                                        int32_t height);
// Sets (or with a null observer removes) the observer; -1 for an unknown window.
DXRENDER_API int32_t Dxrender_ObserveRecordingWindow(void* window, DxrenderPresentObserver observer,
                                                     void* user);
