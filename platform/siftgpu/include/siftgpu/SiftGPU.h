// SIFT feature extraction and descriptor matching behind the interface that
// the matching libraries call (an extractor and a matcher, each made by a
// factory, each with a processing "context"). Everything runs on the CPU:
// extraction is OpenCV's SIFT, matching a matrix product of unit
// descriptors. No graphics card is needed.
//
// Extractor, in the order a caller uses it:
//   SiftGPU* e = CreateNewSiftGPU(1);
//   e->ParseParam(4, {"-fo", "-1", "-v", "1"});
//   if (!e->CreateContextGL() || e->VerifyContextGL() != SIFTGPU_FULL_SUPPORT) ... // unusable
//   e->RunSIFT(width, height, pixels, SIFTGPU_RGB, SIFTGPU_UNSIGNED_BYTE);
//   n = e->GetFeatureNum(); e->GetFeatureVector(keys, descriptors);   // n keys, n * 128 floats
//   e->DestroyContextGL(); delete e;
//
// Features come strongest first (by detector response) and are capped at
// the "-tc" count (SIFTGPU_DEFAULT_MAX_FEATURES unless told). Descriptors are
// 128 floats of unit Euclidean length.
//
// Matcher: SetDescriptors(0, ...) and SetDescriptors(1, ...), then
// GetSiftMatch. The distance of two descriptors is the Euclidean distance of
// the two descriptors scaled to unit length, sqrt(2 - 2 * dot), in [0, 2]
// (0 for equal directions, about 1.41 for orthogonal ones; SIFT descriptors
// have no negative components, so real distances lie in [0, sqrt 2]). Both
// thresholds of GetSiftMatch apply to this distance: `distmax` to the best
// one, `ratiomax` to best / second best. It is the distance OpenCV's
// brute-force L2 matcher computes on SIFT descriptors, divided by their
// common length (OpenCV's are about 512 long), so ratios agree with it.
//
// Context creation is refused (0) when the environment variable
// SIFTGPU_REFUSE_CONTEXT is set to a non-empty value other than "0": an
// operator can switch the layer off, and tests use it for the failure path.
//
// Objects are not shared between threads; separate objects may run at once.
#pragma once

#define SIFTGPU_EXPORT __attribute__((visibility("default")))

// Pixel formats and the sample type of RunSIFT (the numbers of the
// corresponding OpenGL enumerants).
enum : unsigned {
    SIFTGPU_LUMINANCE = 0x1909,
    SIFTGPU_RGB = 0x1907,
    SIFTGPU_RGBA = 0x1908,
    SIFTGPU_UNSIGNED_BYTE = 0x1401,
};

enum : int {
    SIFTGPU_NOT_SUPPORTED = 0,
    SIFTGPU_FULL_SUPPORT = 2,
    SIFTGPU_DEFAULT_MAX_FEATURES = 8192,
};

// One feature: position in pixels of the buffer given to RunSIFT (x the
// column, y the row; the centre of the first pixel is (0, 0)), scale (the
// Gaussian sigma of the feature, in pixels) and orientation (radians).
struct SiftKeypoint
{
    float x, y, s, o;
};

class SIFTGPU_EXPORT SiftGPU
{
public:
    virtual ~SiftGPU();

    // Options as command-line words: "-fo N" first octave (-1: the image is
    // doubled first; 0, 1, ...: it is halved N + 1 times before OpenCV
    // doubles it), "-v N" verbosity (0 silent, 1 errors, 2 a line per run),
    // "-tc N" most features kept (0: no cap). False at the first word it does
    // not know or a missing or malformed number; options before it stay set.
    virtual bool ParseParam(int argc, const char* const* argv) = 0;
    // 1 when the context was made, 0 when it is refused.
    virtual int CreateContextGL() = 0;
    // SIFTGPU_FULL_SUPPORT once a context exists, else SIFTGPU_NOT_SUPPORTED.
    virtual int VerifyContextGL() = 0;
    // Extracts the features of an 8-bit image of width x height pixels,
    // rows packed (no padding), in the given pixel format. 1 on success; 0
    // without a context, for another format or type, a null buffer or a size
    // below 1 (no features are then held).
    virtual int RunSIFT(int width, int height, const void* data, unsigned format, unsigned type) = 0;
    virtual int GetFeatureNum() const = 0;
    // Copies the features of the last run; either pointer may be null.
    virtual void GetFeatureVector(SiftKeypoint* keys, float* descriptors) const = 0;
    // Releases the context and the features of the last run.
    virtual void DestroyContextGL() = 0;
};

class SIFTGPU_EXPORT SiftMatchGPU
{
public:
    virtual ~SiftMatchGPU();

    virtual int CreateContextGL() = 0;
    virtual int VerifyContextGL() = 0;
    // Descriptor set `index` (0 or 1): `num` rows of 128 floats, copied and
    // scaled to unit length. Rows beyond the capacity given to the factory
    // are left out (features come strongest first). `id` is not used.
    virtual void SetDescriptors(int index, int num, const float* descriptors, int id = -1) = 0;
    // Matches set 0 against set 1 into at most `maxMatch` index pairs
    // (row of set 0, row of set 1), in ascending order of the first. A row
    // of set 0 is matched to its nearest row of set 1 when that distance is
    // below `distmax` and below `ratiomax` times the second nearest distance
    // (with one row in set 1 there is no second and the ratio test passes);
    // with `mutualBestMatch` the row of set 1 must also have that row of
    // set 0 as its own nearest. Returns the number of pairs written, 0
    // without a context.
    virtual int GetSiftMatch(int maxMatch, int (*matchBuffer)[2], float distmax = 0.7f, float ratiomax = 0.8f,
                             int mutualBestMatch = 1) = 0;
};

// The two factories. `np` is not used (one CPU extractor); `maxSift` is the
// matcher's capacity per descriptor set. The caller deletes the objects.
SIFTGPU_EXPORT SiftGPU* CreateNewSiftGPU(int np = 1);
SIFTGPU_EXPORT SiftMatchGPU* CreateNewSiftMatchGPU(int maxSift = 4096);
