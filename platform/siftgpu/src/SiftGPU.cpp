// The extractor: OpenCV's SIFT on a grey copy of the caller's buffer.
#include "siftgpu/SiftGPU.h"

#include "SiftContext.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

// Extracts SIFT features from 8-bit images on the CPU, and holds the environment check and
// descriptor scaling declared in SiftContext.h. In the extractor, options and a context flag are
// set first; RunSIFT then checks its input and passes the pixels to run(), which makes them grey,
// reduces them if asked, detects, sorts, caps and maps positions back to the caller's buffer. The
// results stay in two parallel vectors, from which GetFeatureVector copies, until the next RunSIFT
// or DestroyContextGL. Options outlive both.
SiftGPU::~SiftGPU() = default;

namespace siftgpu {

// The variable is read at each call, so a change counts from the next CreateContextGL. Only unset,
// empty and exactly "0" allow a context; "00" or "false" refuse it.
bool ContextRefused()
{
    const char* v = std::getenv("SIFTGPU_REFUSE_CONTEXT");
    return v && *v && std::string(v) != "0";
}

// Works in place and sums in double to limit rounding over 128 squares. A row holding 3, 4 and
// zeros has the sum 25, is multiplied by 0.2 and becomes 0.6, 0.8 and zeros.
void NormaliseRows(float* rows, int count)
{
    for (int r = 0; r < count; ++r) {
        float* d = rows + size_t(r) * kDescriptorLength;
        double sum = 0.0;
        for (int k = 0; k < kDescriptorLength; ++k)
            sum += double(d[k]) * d[k];
        // Without this a zero row would be multiplied by infinity and turn into NaNs.
        if (sum <= 0.0)
            continue;
        const float inv = float(1.0 / std::sqrt(sum));
        for (int k = 0; k < kDescriptorLength; ++k)
            d[k] *= inv;
    }
}

} // namespace siftgpu

namespace {

// Accepts a whole decimal number and leaves `value` alone on failure. Empty text needs its own
// test, since strtol would return 0 with `end` on the terminator. Numbers too large for long come
// back as its limits, which the range test rejects, and that range also makes the cast to int
// exact.
bool parseInt(const char* text, int& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end || v < -1000000 || v > 100000000)
        return false;
    value = int(v);
    return true;
}

class CpuSift final : public SiftGPU
{
public:
    bool ParseParam(int argc, const char* const* argv) override
    {
        for (int i = 0; i < argc; ++i) {
            const std::string word = argv[i] ? argv[i] : "";
            int* target = word == "-fo" ? &m_firstOctave : word == "-v" ? &m_verbose : word == "-tc" ? &m_maxFeatures
                                                                                                    : nullptr;
            int value = 0;
            if (!target || i + 1 >= argc || !parseInt(argv[i + 1], value))
                return false;
            // The range is tested before the value is stored, so "-tc 500 -fo 9" returns false
            // with the cap set to 500 and the first octave unchanged. The limit of 8 keeps the
            // reduction in run() to at most 1 << 9 = 512.
            if ((target == &m_firstOctave && (value < -1 || value > 8)) || (target == &m_maxFeatures && value < 0))
                return false;
            *target = value;
            ++i;
        }
        return true;
    }

    int CreateContextGL() override
    {
        m_context = !siftgpu::ContextRefused();
        return m_context ? 1 : 0;
    }

    int VerifyContextGL() override { return m_context ? SIFTGPU_FULL_SUPPORT : SIFTGPU_NOT_SUPPORTED; }

    int RunSIFT(int width, int height, const void* data, unsigned format, unsigned type) override
    {
        // Cleared before the checks, so a refused call does not leave the previous image's
        // features behind.
        m_keys.clear();
        m_descriptors.clear();
        const int channels = format == SIFTGPU_LUMINANCE ? 1 : format == SIFTGPU_RGB ? 3 : format == SIFTGPU_RGBA ? 4 : 0;
        if (!m_context || !data || width < 1 || height < 1 || channels == 0 || type != SIFTGPU_UNSIGNED_BYTE)
            return 0;
        try {
            // The Mat wraps the caller's buffer without copying, and its constructor takes a
            // non-const pointer, hence the cast. run() must therefore only read `pixels`, and for
            // one channel `grey` is that same memory.
            run(cv::Mat(height, width, CV_8UC(channels), const_cast<void*>(data)), channels);
        } catch (const cv::Exception& e) {
            m_keys.clear();
            m_descriptors.clear();
            if (m_verbose >= 1)
                std::fprintf(stderr, "[SiftGPU] extraction failed: %s\n", e.what());
            return 0;
        }
        if (m_verbose >= 2)
            std::printf("[SiftGPU] %dx%d: %d features\n", width, height, GetFeatureNum());
        return 1;
    }

    int GetFeatureNum() const override { return int(m_keys.size()); }

    void GetFeatureVector(SiftKeypoint* keys, float* descriptors) const override
    {
        if (keys)
            std::copy(m_keys.begin(), m_keys.end(), keys);
        if (descriptors)
            std::copy(m_descriptors.begin(), m_descriptors.end(), descriptors);
    }

    void DestroyContextGL() override
    {
        // clear() alone would keep the capacity, so shrink_to_fit asks for the memory back as
        // well.
        m_context = false;
        m_keys.clear();
        m_keys.shrink_to_fit();
        m_descriptors.clear();
        m_descriptors.shrink_to_fit();
    }

private:
    // An early return here leaves the features empty while RunSIFT still returns 1: an image
    // without features is a success.
    void run(const cv::Mat& pixels, int channels)
    {
        cv::Mat grey;
        if (channels == 1)
            grey = pixels;
        else
            cv::cvtColor(pixels, grey, channels == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);

        // OpenCV always starts one octave below the image it is given, so a
        // higher first octave is reached by handing it a reduced image.
        int reduce = 1;
        if (m_firstOctave >= 0) {
            // First octave 0 gives a factor of 2 and 1 gives 4; -1 skips the block and leaves 1.
            // An image 300 pixels wide with octave 8 gives 300 / 512 = 0 columns, so there is
            // nothing to detect.
            reduce = 1 << (m_firstOctave + 1);
            if (grey.cols / reduce < 1 || grey.rows / reduce < 1)
                return;
            cv::Mat small;
            cv::resize(grey, small, cv::Size(grey.cols / reduce, grey.rows / reduce), 0, 0, cv::INTER_AREA);
            grey = small;
        }

        // The detector keeps the strongest responses before it describes them.
        cv::Ptr<cv::SIFT> sift = cv::SIFT::create(m_maxFeatures);
        std::vector<cv::KeyPoint> points;
        cv::Mat descriptors;
        sift->detectAndCompute(grey, cv::noArray(), points, descriptors);
        if (points.empty() || descriptors.rows != int(points.size()))
            return;

        // Indices are sorted instead of the points, so that keypoints and descriptor rows can be
        // fetched through the same order below.
        std::vector<int> order(points.size());
        std::iota(order.begin(), order.end(), 0);
        // A position with several orientations gives features of one
        // response; the full key keeps their order independent of the cap.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const cv::KeyPoint& p = points[size_t(a)];
            const cv::KeyPoint& q = points[size_t(b)];
            return std::make_tuple(-p.response, p.pt.y, p.pt.x, p.size, p.angle) <
                   std::make_tuple(-q.response, q.pt.y, q.pt.x, q.size, q.angle);
        });
        // OpenCV can return more points than asked for when responses tie at the cut, so the cap
        // is applied again after sorting. 0 means no cap here and in SIFT::create.
        if (m_maxFeatures > 0 && int(order.size()) > m_maxFeatures)
            order.resize(size_t(m_maxFeatures));

        cv::Mat floats;
        descriptors.convertTo(floats, CV_32F);
        m_keys.reserve(order.size());
        m_descriptors.resize(order.size() * siftgpu::kDescriptorLength);
        const float f = float(reduce);
        for (size_t k = 0; k < order.size(); ++k) {
            const cv::KeyPoint& p = points[size_t(order[k])];
            // A reduced pixel's centre lies at (x + 0.5) * f - 0.5 of the buffer.
            const float x = reduce == 1 ? p.pt.x : (p.pt.x + 0.5f) * f - 0.5f;
            const float y = reduce == 1 ? p.pt.y : (p.pt.y + 0.5f) * f - 0.5f;
            // OpenCV's size is a diameter, twice the sigma, and its angle is in degrees. With a
            // factor of 2, a point at x = 10 with size 8 and angle 90 becomes x = 20.5, scale 8
            // and orientation 1.571.
            m_keys.push_back({x, y, p.size * 0.5f * f, p.angle * float(CV_PI / 180.0)});
            // The source row is order[k] but the target is slot k, which keeps descriptor k beside
            // keypoint k.
            const float* row = floats.ptr<float>(order[k]);
            std::copy(row, row + siftgpu::kDescriptorLength, m_descriptors.begin() + k * siftgpu::kDescriptorLength);
        }
        siftgpu::NormaliseRows(m_descriptors.data(), int(m_keys.size()));
    }

    int m_firstOctave = -1;
    int m_verbose = 1;
    int m_maxFeatures = SIFTGPU_DEFAULT_MAX_FEATURES;
    bool m_context = false;
    // m_descriptors holds 128 floats for each entry of m_keys, in the same order; callers size
    // their buffers from GetFeatureNum() on that basis.
    std::vector<SiftKeypoint> m_keys;
    std::vector<float> m_descriptors;
};

} // namespace

SiftGPU* CreateNewSiftGPU(int) { return new CpuSift; }
