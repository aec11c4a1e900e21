// Routines every Reelview player shares: its log file, the fitting of a
// picture into a window and the writing of single pictures.
#pragma once

#include "reelview/ReelviewExport.h"

#include <dxrender/Dxrender.h>

#include <mutex>
#include <stdint.h>
#include <stdio.h>

// A player's log file: each line stamped with local time to the millisecond.
class REELVIEW_API CLogFile {
public:
    CLogFile();
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Replaces any file of that name; false when it cannot be opened.
    bool open(const char* path);
    // Writes "stamp  text\r\n" when enabled; returns 1, or 0 when disabled or closed.
    int32_t write(const char* text, bool enabled);
    void close();

private:
    FILE* m_file = nullptr;
    std::mutex m_lock;
    char m_stamp[128] = {};
    char m_path[256] = {};
};

// Picture fitting state: zoom and pan in, scaled size and rectangles out.
struct REELVIEW_API FitState {
    float zoom = 1.0f;
    int32_t panX = 0;
    int32_t panY = 0;
    int32_t scaledWidth = 0;  // size the decoded picture is scaled to
    int32_t scaledHeight = 0;
    DxRect source{};          // part of the scaled picture to show
    DxRect destination{};     // where it goes in the window
    bool valid = false;       // false until a picture has been fitted
};

// Fits a picW x picH picture into a windowW x windowH window: display mode 1
// stretches, 2 keeps the aspect ratio. Any other mode, or sizes too small to
// show anything, leave the state as it was and return false.
REELVIEW_API bool FitPicture(int32_t displayMode, int32_t windowW, int32_t windowH, int32_t picW,
                             int32_t picH, FitState& state);

// Writes one picture (four FFmpeg planes and strides of `pixelFormat`, an
// AVPixelFormat; unused entries may be null) as
// JPEG (type 0), BMP (1) or PNG (other) at `path`, the container chosen by
// FFmpeg from the extension. Written beside the path and renamed into place,
// so a failure leaves any earlier file untouched. Returns 0, or -2 on failure.
REELVIEW_API int32_t SavePicture(const uint8_t* const planes[], const int32_t strides[],
                                 int32_t width, int32_t height, const char* path,
                                 int32_t pixelFormat, int32_t type);

// The folder the players keep their files in ("Log", settings): the
// environment variable REELVIEW_BASE_DIR when set, else the hosting station's
// SKYLOOK_HOME, else the program's folder.
REELVIEW_API const char* Reelview_BaseFolder();

// Reads an unsigned integer from an INI file; `fallback` when the file,
// section or key is missing or the value is not a number.
REELVIEW_API uint32_t ReadIniUInt(const char* path, const char* section, const char* key,
                                  uint32_t fallback);
