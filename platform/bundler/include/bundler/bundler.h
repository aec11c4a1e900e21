/* Bundler: the sparse bundle adjuster that Blockpose and Tilestitch call
 * through text exchange files. One C function; Ceres (Schur elimination)
 * does the least squares.
 *
 * CONTRACT
 *
 * Files. All text, C locale, one record per line; fields are split on any
 * run of blanks, tabs or CRs. Outputs keep the order of the inputs.
 * - Camera file: per camera N numbers, then two names (strip id, image name).
 *   N = 17: f, cx, cy, aspect, skew, k1, k2, p1, p2, k3, qw, qx, qy, qz, X, Y, Z.
 *   N = 12: the same without the five distortion terms (taken as 0).
 *   N = 7: pose only; f, cx, cy come from "in_cal.txt" in the work folder
 *   (lines "f 0 cx", "0 f cy", "0 0 1"), aspect 1, skew 0, no distortion.
 *   Lines starting with '#' and empty lines are skipped.
 * - Point file: an optional first line starting with '#', then per point
 *   X Y Z n (camera u v) x n name. camera = 0-based camera row. A point's
 *   number is its line number after the header line (the first line after it
 *   is 1; a file without header counts from its first line; empty lines count
 *   but carry no point).
 *
 * Projection model (one model for every flow; the writers of both libraries
 * put their values into it, see their READMEs):
 *   q = (qw, qx, qy, qz) of the row; R = rotation of the quaternion
 *   (qw, -qx, -qy, qz), world to camera. Equivalently the row holds the
 *   quaternion of R^T (camera to world) with the sign of its z inverted.
 *   C = (X, Y, Z) is the projection centre, in the frame of the points.
 *   p = R (P - C); the camera looks along its -z axis (p_z < 0 in front).
 *   xn = p_x / p_z, yn = p_y / p_z; (xd, yd) = Brown distortion of (xn, yn)
 *   with k1, k2, k3 radial and p1, p2 tangential.
 *   u = cx - (f xd + skew yd),  v = cy - f aspect yd.
 *   u grows to the right, v grows upward (v = 0 at the image's bottom edge),
 *   so an image point x, y (right, up) about the principal point in units of
 *   the pixel size s gives u = cx + x / s, v = cy + y / s, and
 *   cx = width / 2 + x0 / s, cy = height / 2 + y0 / s for a principal point
 *   offset (x0, y0) from the image centre, y0 upward.
 * Intrinsics are held as given; poses and points are adjusted.
 *
 * Held values and gauge (SbaSetInfo below).
 * - Cameras 0 .. fixedCameraCount-1 keep their pose. Tilestitch passes its
 *   mode here: mode 1 holds the first camera, mode 2 the first two.
 * - Local adjustment (heldCameras not null): the rows marked there keep
 *   their pose as well, and a point none of whose observing cameras is free
 *   is held (written as read), so only the free cameras' neighbourhood is
 *   solved. The observations of such points count neither for s nor as
 *   errors: an unadjusted point says nothing about them.
 * - Control groups by point row: rows 0 .. G0-1 are full control (X, Y, Z
 *   held), rows G0 .. G1-1 planimetric control (X, Y held), rows G1 .. G2-1
 *   height control (Z held); G0 = max(fixedPointCount, groupEnd[0]),
 *   G1 = groupEnd[1], G2 = groupEnd[2] (a later bound below an earlier one
 *   means an empty group).
 * - Camera position table (GPS priors): X, Y, Z per camera row; a row with a
 *   NaN has no prior. Each prior adds (C - C_table) / 1.0 per axis (one unit
 *   of the block frame is one standard deviation) under a Huber loss at 3.
 * - Free network: when no camera is held, fewer than 3 cameras have priors
 *   and fewer than 3 points are control, the first observed camera is held
 *   and the coordinate of the next observed camera's centre that differs most
 *   from it is held too (it fixes the scale). With one camera held and no
 *   such datum, only that scale coordinate of the first free camera is held.
 * - A tie point with fewer than two observations is not adjusted; a camera or
 *   point with a non-finite number is not adjusted and all its observations
 *   are reported as errors with 100000.
 *
 * Solve: Levenberg-Marquardt, Schur elimination of the points, about the
 * mean of the camera centres (outputs in the frame of the files; held
 * coordinates are written as read). Stage 1 under
 * a Huber loss of max(3 s0, 1) px; stage 2, only when stage 1 leaves error
 * observations (below), under a Cauchy loss of max(3 s1, 0.5) px; s = median
 * reprojection distance / 1.1774 (the sigma of a 2D Gaussian) before each
 * stage. At most 50 iterations a stage.
 *
 * Error observations: after the solve s = median distance / 1.1774 and the
 * limit T = max(6 s, 1) px. An observation is an error when its distance is
 * T or more, or when its point lies behind the camera (p_z >= 0) or is not
 * finite (then its error values are 100000).
 *
 * Outputs (written through a temporary file and a rename):
 * - motion file: one row per camera row, same layout (N numbers, two names),
 *   adjusted quaternion and centre, intrinsics as read; 10 decimals.
 * - structure file: per point row "name X Y Z" (tabs), 10 decimals.
 * - report file: the run in "key value" lines (counts, RMS, seconds, gauge).
 * - work folder "Error_numpointName.txt": per error observation
 *   "number name count camera e1 e2 e3 e4": number = point number (above),
 *   count = observations of the point, e1 = distance in px, e2, e3 = u and v
 *   differences (predicted - measured), e4 = e1 / s. Ascending number.
 * - work folder "Ratio_of_errornum.txt": per camera from row fixedCameraCount
 *   on, "name ratio total good": ratio = 100 x error observations / total
 *   observations of the camera (0 without observations), good = total -
 *   errors.
 *
 * Result (SbaResult): initialRms = RMS distance over all finite observations
 * before the solve; finalRms = RMS over the non-error observations after it;
 * termination 0 = converged, 1 = iteration limit, 8 = failure (unreadable
 * or inconsistent input; text says why). stop = 1 when the solve converged
 * and at most 0.1 % of the observations are errors (another round with the
 * errors removed would not change the block), 0 when another round helps,
 * 8 on failure. On failure the outputs hold the input values unchanged as far
 * as the inputs could be read, and the two error files are empty.
 *
 * Threads: the call runs on the caller's thread and uses as many solver
 * threads as the process may run on CPUs. Calls on different work folders
 * may run at once; two calls on one folder may not.
 */
#ifndef BUNDLER_BUNDLER_H
#define BUNDLER_BUNDLER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BUNDLER_EXPORT __attribute__((visibility("default")))

/* Settings, 64 bytes, filled by the caller before every call. */
typedef struct SbaSetInfo
{
    int32_t fixedPointCount;       /* 0: points of group 0 at the start */
    int32_t fixedCameraCount;      /* 4: cameras held at the start (Tilestitch: mode) */
    int64_t constant8;             /* 8: 1, not read */
    const unsigned char* heldCameras; /* 16: null, or per camera row 1 = held (a local
                                         adjustment, see above) */
    int32_t constant24;            /* 24: 24, not read */
    int32_t round;                 /* 28: caller's round index, reported only */
    int64_t constant32;            /* 32: 1, not read */
    int32_t groupEnd[3];           /* 40, 44, 48: cumulative counts of groups 0, 1, 2 */
    int32_t constant52;            /* 52: 0 */
    const double* cameraPositions; /* 56: X, Y, Z per camera row, or null */
} SbaSetInfo;

/* Result, 2144 bytes, returned by value: the callers keep a record of this
 * size, so not one byte more is written. */
typedef struct SbaResult
{
    int32_t iterations;            /* 0: solver iterations of both stages */
    int32_t cameras;               /* 4: camera rows read */
    double initialRms;             /* 8 */
    double finalRms;               /* 16 */
    int64_t observations;          /* 24 */
    int32_t errors;                /* 32: error observations */
    int32_t termination;           /* 36: 0 converged, 1 iteration limit, 8 failure */
    char text[2056];               /* 40: "successful" or the reason of a failure */
    int32_t constant2096;          /* 2096: 24 */
    int32_t stop;                  /* 2100: 1 no further round needed, 0 another helps, 8 failure */
    int32_t points;                /* 2104: point rows read */
    int32_t heldCameras;           /* 2108: cameras held (fixed count and gauge) */
    double readSeconds;            /* 2112 */
    double solveSeconds;           /* 2120 */
    double writeSeconds;           /* 2128 */
    double sigma;                  /* 2136: s after the solve (T = max(6 s, 1) px) */
} SbaResult;

#ifdef __cplusplus
#define BUNDLER_STATIC_ASSERT static_assert
#else
#define BUNDLER_STATIC_ASSERT _Static_assert
#endif
BUNDLER_STATIC_ASSERT(sizeof(SbaSetInfo) == 64, "SbaSetInfo is 64 bytes");
BUNDLER_STATIC_ASSERT(sizeof(SbaResult) == 2144, "SbaResult is 2144 bytes");
BUNDLER_STATIC_ASSERT(offsetof(SbaResult, finalRms) == 16 && offsetof(SbaResult, text) == 40 &&
                          offsetof(SbaResult, constant2096) == 2096 && offsetof(SbaResult, stop) == 2100,
                      "the fields the callers read keep their offsets");
#undef BUNDLER_STATIC_ASSERT

/* Adjusts the block of cameraFile and pointFile and writes motionFile,
 * structureFile, reportFile and the two error files into workFolder.
 * `reserved` is unused (callers pass null). Never throws. */
BUNDLER_EXPORT SbaResult SbaBundleAdjust(const char* cameraFile, const char* pointFile, const char* reserved,
                                         const char* motionFile, const char* structureFile,
                                         const char* reportFile, SbaSetInfo* settings,
                                         const char* workFolder);

#ifdef __cplusplus
}
#endif

#endif
