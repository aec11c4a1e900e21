/* Tilestitch's exported entry points: plain C names with default
 * visibility, so that a host loads libTilestitch.so by file name and binds
 * them with dlsym. Every call runs on the caller's thread and returns when
 * its job has ended.
 *
 * Folder-watching calls (fnTilestitch, fnMuliBandTilestitch, Fun_ImageMatch,
 * Fun_MultiBandMatch) delete an old output and world file, then poll their
 * folder: a pass takes every new image into the mosaic; after a pass with
 * nothing new they pause d_TimeSecond seconds; the tenth such pause ends the
 * job. The output is a GeoTIFF with a world file beside it (the output's
 * extension replaced by ".tfw"; lines 5 and 6 the centre of the upper-left
 * pixel); exchange files of the match roads go to "<output folder>/Detail".
 *
 * Frame calls (ImageMosaic_Kernel, ImageMosaic_Lap) add one 8-bit frame from
 * memory per call; their state lasts until the library is unloaded, one
 * sequence at a time, one call at a time.
 *
 * Paths are UTF-8 with '/' ('\' is accepted). hwnd: a window of the compat
 * layer that receives the status messages WM_USER + 1100 .. 1400 (lParam: a
 * StatusMessage, valid during the call), or null for none. Messages to the
 * user go through the compat layer's message-box service. */
#ifndef TILESTITCH_TILESTITCH_H
#define TILESTITCH_TILESTITCH_H

#include <stdbool.h>
#include <stdint.h>

#define TILESTITCH_API __attribute__((visibility("default")))

struct HWND__;

#ifdef __cplusplus
extern "C" {
#endif

/* Position and attitude of a frame; -999 in an angle: unknown. */
typedef struct FramePose
{
    double longitude, latitude, altitude; /* degrees, degrees, metres */
    double yaw, pitch, roll;              /* degrees */
} FramePose;

/* focal length and pixel size in millimetres, ground sample distance in
 * metres per pixel. */
typedef struct FrameCamera
{
    double focalLength, pixelSize, gsd;
} FrameCamera;

/* lParam of a status message: tag 0, byte length of the GBK text (without
 * its terminating zero), the text. */
typedef struct TilestitchStatus
{
    uint64_t tag;
    uint32_t length;
    const char* text;
} TilestitchStatus;

TILESTITCH_API int funAdd(int a, int b);
TILESTITCH_API bool Fun_CombinMutiBand(const char* str_ImageInputFolder, const char* str_ImageSaveFolder,
                                       int n_strBegain, int n_strEnd, const char* str_Yaw, const char* str_Pitch,
                                       const char* str_Roll, double Pixel_Scale, const char* Begin_position,
                                       const char* basice_band, double max_pitch, double max_roll, double max_yaw,
                                       double d_TimeSecond);
TILESTITCH_API bool Fun_CaculateIndexImage(const char* str_ImageInputFolder, const char* str_ImageSaveFolder,
                                           int n_IndexType);
TILESTITCH_API bool fnTilestitch(struct HWND__* hwnd, const char* str_ImageInputFolder, const char* str_ImageSavePath,
                                 double ImgSrc_GSD, double ImgDest_GSD, const char* str_Yaw, const char* str_Pitch,
                                 const char* str_Roll, double max_pitch, double max_roll, double d_TimeSecond);
TILESTITCH_API bool fnMuliBandTilestitch(const char* str_ImageInputFolder, const char* str_ImageSavePath,
                                         double ImgSrc_GSD, double ImgDest_GSD, double max_pitch, double max_roll,
                                         double max_yaw, double d_TimeSecond);
TILESTITCH_API bool Fun_ImageMatch(struct HWND__* hwnd, const char* str_ImageInputFolder, const char* str_ImageSavePath,
                                   double PixelSzie, double ImgSrc_GSD, double ImgDest_GSD, const char* str_Yaw,
                                   const char* str_Pitch, const char* str_Roll, double focus, double max_pitch,
                                   double max_roll, int Feather, double d_TimeSecond);
TILESTITCH_API bool Fun_MultiBandMatch(const char* str_ImageInputFolder, const char* str_ImageSavePath,
                                       double PixelSzie, double ImgSrc_GSD, double ImgDest_GSD, double focus,
                                       double max_pitch, double max_roll, double max_yaw, int Feather,
                                       double d_TimeSecond);
TILESTITCH_API bool ImageMosaic_Kernel(struct HWND__* hwnd, const unsigned char* pixels, int width, int height,
                                       int bands, const FramePose* pose, const char* outputPath,
                                       const FrameCamera* camera, double ImgDest_GSD, double max_pitch,
                                       double max_roll, int Feather);
TILESTITCH_API void ImageMosaic_Lap(struct HWND__* hwnd, const unsigned char* pixels, int width, int height,
                                    int bands, const FramePose* pose, const char* outputPath,
                                    const FrameCamera* camera, double ImgDest_GSD, double max_pitch, double max_roll);

#ifdef __cplusplus
}
#endif

#endif
