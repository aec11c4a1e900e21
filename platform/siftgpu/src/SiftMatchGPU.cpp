// The matcher: nearest neighbours of unit descriptors from the dot products
// of set 0 with set 1, in row blocks of set 0 on OpenCV's thread pool.
//
// Each dot product is one chain of fused multiply-adds over the 128
// components in their order, whichever kernel runs (AVX2 where the processor
// has it, std::fma elsewhere), so the matches are the same on every machine.
// The products are taken in tiles of 6 rows by 16 columns that stay in
// registers; the bests are kept per column lane of the tile and joined at
// the end of a row with the first-lowest-column-wins rule of a plain scan.
#include "siftgpu/SiftGPU.h"

#include "SiftContext.h"

#include <opencv2/core.hpp>
#include <simd/simd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SIFTGPU_X86 1
#endif

SiftMatchGPU::~SiftMatchGPU() = default;

namespace {

constexpr int kLength = siftgpu::kDescriptorLength;
constexpr int kBlockRows = 256;   // rows of set 0 per task
constexpr int kTileRows = 6;      // rows of set 0 per tile
constexpr int kLanes = 16;        // rows of set 1 per panel (columns of a tile)
constexpr int kChunkPanels = 32;  // panels kept hot in the cache while a block's rows pass

// Nearest and second nearest of one row of set 0. Similarities are dot
// products.
struct RowBest
{
    float best = -2.0f, second = -2.0f;
    int index = -1;
};

// A row's bests so far, one per column lane: lane l sees columns l, l + 16, ...
struct RowLanes
{
    alignas(32) float best[kLanes];
    alignas(32) float second[kLanes];
    alignas(32) int index[kLanes];
};

// Per block, the row of set 0 nearest to each row of set 1 (padded to whole
// panels).
struct ColumnBest
{
    std::vector<float> value;
    std::vector<int> index;
};

// Set 1 transposed in panels: panel p holds rows 16p .. 16p + 15, component
// k of them at [(p * 128 + k) * 16 + lane]; rows past the end are 0.
struct Panels
{
    std::vector<float> data;
    int count = 0;
};

Panels pack(const cv::Mat& b)
{
    Panels out;
    out.count = (b.rows + kLanes - 1) / kLanes;
    out.data.assign(size_t(out.count) * kLength * kLanes, 0.0f);
    for (int j = 0; j < b.rows; ++j) {
        const float* row = b.ptr<float>(j);
        float* panel = out.data.data() + size_t(j / kLanes) * kLength * kLanes + j % kLanes;
        for (int k = 0; k < kLength; ++k)
            panel[size_t(k) * kLanes] = row[k];
    }
    return out;
}

// One tile's pass over panels [p0, p1): `rows` are the tile's rows of set 0
// (a zero row past the block's end, `valid` real ones, the first being row
// `first`), `columns` the rows of set 1. Updates the rows' lanes and the
// block's column bests.
struct TileArgs
{
    const float* rows[kTileRows];
    int valid, first, columns;
    const float* panels;
    int p0, p1;
    RowLanes* lanes;
    float* colValue;
    int* colIndex;
};

void tilePlain(const TileArgs& t)
{
    for (int p = t.p0; p < t.p1; ++p) {
        const float* b = t.panels + size_t(p) * kLength * kLanes;
        float dots[kTileRows][kLanes] = {};
        for (int r = 0; r < kTileRows; ++r)
            for (int k = 0; k < kLength; ++k)
                for (int l = 0; l < kLanes; ++l)
                    dots[r][l] = std::fma(t.rows[r][k], b[k * kLanes + l], dots[r][l]);
        for (int l = 0; l < kLanes; ++l) {
            const int j = p * kLanes + l;
            for (int r = 0; r < t.valid; ++r) {
                const float v = j < t.columns ? dots[r][l] : -FLT_MAX;
                RowLanes& lane = t.lanes[r];
                if (v > lane.best[l]) {
                    lane.second[l] = lane.best[l];
                    lane.best[l] = v;
                    lane.index[l] = j;
                } else if (v > lane.second[l]) {
                    lane.second[l] = v;
                }
                if (v > t.colValue[j]) {
                    t.colValue[j] = v;
                    t.colIndex[j] = t.first + r;
                }
            }
        }
    }
}

#ifdef SIFTGPU_X86
SIMD_WIDE_TARGET("avx2,fma") void tileAvx2(const TileArgs& t)
{
    const __m256 none = _mm256_set1_ps(-FLT_MAX);
    const __m256i laneOffset = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i columns = _mm256_set1_epi32(t.columns);
    for (int p = t.p0; p < t.p1; ++p) {
        const float* b = t.panels + size_t(p) * kLength * kLanes;
        __m256 acc[kTileRows][2];
        for (int r = 0; r < kTileRows; ++r)
            acc[r][0] = acc[r][1] = _mm256_setzero_ps();
        for (int k = 0; k < kLength; ++k) {
            const __m256 b0 = _mm256_loadu_ps(b + k * kLanes), b1 = _mm256_loadu_ps(b + k * kLanes + 8);
            for (int r = 0; r < kTileRows; ++r) {
                const __m256 a = _mm256_broadcast_ss(t.rows[r] + k);
                acc[r][0] = _mm256_fmadd_ps(a, b0, acc[r][0]);
                acc[r][1] = _mm256_fmadd_ps(a, b1, acc[r][1]);
            }
        }
        for (int h = 0; h < 2; ++h) {
            const int j0 = p * kLanes + 8 * h;
            const __m256i j = _mm256_add_epi32(_mm256_set1_epi32(j0), laneOffset);
            const __m256 inside = _mm256_castsi256_ps(_mm256_cmpgt_epi32(columns, j));
            __m256 cv = _mm256_loadu_ps(t.colValue + j0);
            __m256i ci = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.colIndex + j0));
            for (int r = 0; r < t.valid; ++r) {
                const __m256 v = _mm256_blendv_ps(none, acc[r][h], inside);
                RowLanes& lane = t.lanes[r];
                __m256 best = _mm256_load_ps(lane.best + 8 * h), second = _mm256_load_ps(lane.second + 8 * h);
                __m256 index = _mm256_load_ps(reinterpret_cast<const float*>(lane.index + 8 * h));
                const __m256 gt = _mm256_cmp_ps(v, best, _CMP_GT_OQ);
                const __m256 gtSecond = _mm256_cmp_ps(v, second, _CMP_GT_OQ);
                second = _mm256_blendv_ps(_mm256_blendv_ps(second, v, gtSecond), best, gt);
                best = _mm256_blendv_ps(best, v, gt);
                index = _mm256_blendv_ps(index, _mm256_castsi256_ps(j), gt);
                _mm256_store_ps(lane.best + 8 * h, best);
                _mm256_store_ps(lane.second + 8 * h, second);
                _mm256_store_ps(reinterpret_cast<float*>(lane.index + 8 * h), index);
                const __m256 gtColumn = _mm256_cmp_ps(v, cv, _CMP_GT_OQ);
                cv = _mm256_blendv_ps(cv, v, gtColumn);
                ci = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(ci),
                                                          _mm256_castsi256_ps(_mm256_set1_epi32(t.first + r)), gtColumn));
            }
            _mm256_storeu_ps(t.colValue + j0, cv);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.colIndex + j0), ci);
        }
    }
}
#endif

using TileKernel = void (*)(const TileArgs&);

TileKernel tileKernel()
{
#ifdef SIFTGPU_X86
    static const TileKernel kernel = simd::width() >= simd::Width::Avx2 ? tileAvx2 : tilePlain;
    return kernel;
#else
    return tilePlain;
#endif
}

// The row's best over all lanes: the highest value at its lowest column,
// and the second highest value of the row (equal to the best when two
// columns share it), as one scan of the row in column order gives them.
RowBest joinLanes(const RowLanes& lane)
{
    RowBest r;
    int at = -1;
    for (int l = 0; l < kLanes; ++l)
        if (lane.best[l] > r.best || (lane.best[l] == r.best && at >= 0 && lane.index[l] < r.index)) {
            r.best = lane.best[l];
            r.index = lane.index[l];
            at = l;
        }
    for (int l = 0; l < kLanes; ++l) {
        r.second = std::max(r.second, lane.second[l]);
        if (l != at)
            r.second = std::max(r.second, lane.best[l]);
    }
    return r;
}

float unitDistance(float dot) { return std::sqrt(std::max(0.0f, 2.0f - 2.0f * dot)); }

class CpuSiftMatch final : public SiftMatchGPU
{
public:
    explicit CpuSiftMatch(int capacity) : m_capacity(std::max(capacity, 0)) {}

    int CreateContextGL() override
    {
        m_context = !siftgpu::ContextRefused();
        return m_context ? 1 : 0;
    }

    int VerifyContextGL() override
    {
        // As on a graphics card, verifying makes the context when none exists.
        if (!m_context)
            CreateContextGL();
        return m_context ? SIFTGPU_FULL_SUPPORT : SIFTGPU_NOT_SUPPORTED;
    }

    void SetDescriptors(int index, int num, const float* descriptors, int) override
    {
        if (index < 0 || index > 1)
            return;
        const int rows = descriptors ? std::clamp(num, 0, m_capacity) : 0;
        cv::Mat set(rows, siftgpu::kDescriptorLength, CV_32F);
        if (rows > 0) {
            std::copy(descriptors, descriptors + size_t(rows) * siftgpu::kDescriptorLength, set.ptr<float>());
            siftgpu::NormaliseRows(set.ptr<float>(), rows);
        }
        m_sets[index] = set;
    }

    int GetSiftMatch(int maxMatch, int (*buffer)[2], float distmax, float ratiomax, int mutualBest) override
    {
        const cv::Mat& a = m_sets[0];
        const cv::Mat& b = m_sets[1];
        if (!m_context || !buffer || maxMatch <= 0 || a.rows == 0 || b.rows == 0)
            return 0;

        const int blocks = (a.rows + kBlockRows - 1) / kBlockRows;
        std::vector<RowBest> rows{size_t(a.rows)};
        std::vector<ColumnBest> columns{size_t(blocks)};
        try {
            const Panels panels = pack(b);
            cv::parallel_for_(cv::Range(0, blocks), [&](const cv::Range& range) {
                for (int blk = range.start; blk < range.end; ++blk)
                    scanBlock(a, b.rows, panels, blk, rows, columns[size_t(blk)]);
            });
        } catch (const cv::Exception&) {
            return 0;
        }

        // Blocks are merged in row order, so ties go to the lowest row.
        std::vector<float> colValue(size_t(b.rows), -2.0f);
        std::vector<int> colIndex(size_t(b.rows), -1);
        for (const ColumnBest& c : columns)
            for (int j = 0; j < b.rows; ++j)
                if (c.value[size_t(j)] > colValue[size_t(j)]) {
                    colValue[size_t(j)] = c.value[size_t(j)];
                    colIndex[size_t(j)] = c.index[size_t(j)];
                }

        int count = 0;
        for (int i = 0; i < a.rows && count < maxMatch; ++i) {
            const RowBest& r = rows[size_t(i)];
            if (r.index < 0)
                continue;
            const float d1 = unitDistance(r.best);
            if (!(d1 < distmax))
                continue;
            if (b.rows > 1 && !(d1 < ratiomax * unitDistance(r.second)))
                continue;
            if (mutualBest && colIndex[size_t(r.index)] != i)
                continue;
            buffer[count][0] = i;
            buffer[count][1] = r.index;
            ++count;
        }
        return count;
    }

private:
    static void scanBlock(const cv::Mat& a, int columns, const Panels& panels, int blk, std::vector<RowBest>& rows,
                          ColumnBest& column)
    {
        static const float zeros[kLength] = {};
        const int first = blk * kBlockRows;
        const int last = std::min(a.rows, first + kBlockRows);
        const size_t padded = size_t(panels.count) * kLanes;
        column.value.assign(padded, -2.0f);
        column.index.assign(padded, -1);
        std::vector<float> colValue(padded, -2.0f);
        std::vector<int> colIndex(padded, -1);
        std::vector<RowLanes> lanes(size_t(last - first));
        for (RowLanes& l : lanes) {
            std::fill(l.best, l.best + kLanes, -2.0f);
            std::fill(l.second, l.second + kLanes, -2.0f);
            std::fill(l.index, l.index + kLanes, -1);
        }
        const TileKernel kernel = tileKernel();
        // Panels in chunks, each chunk passed by all the block's rows while
        // it is in the cache; every row still sees the columns in order.
        for (int p0 = 0; p0 < panels.count; p0 += kChunkPanels)
            for (int i = first; i < last; i += kTileRows) {
                TileArgs t;
                t.valid = std::min(kTileRows, last - i);
                for (int r = 0; r < kTileRows; ++r)
                    t.rows[r] = r < t.valid ? a.ptr<float>(i + r) : zeros;
                t.first = i;
                t.columns = columns;
                t.panels = panels.data.data();
                t.p0 = p0;
                t.p1 = std::min(panels.count, p0 + kChunkPanels);
                t.lanes = lanes.data() + (i - first);
                t.colValue = colValue.data();
                t.colIndex = colIndex.data();
                kernel(t);
            }
        for (int i = first; i < last; ++i)
            rows[size_t(i)] = joinLanes(lanes[size_t(i - first)]);
        std::copy(colValue.begin(), colValue.end(), column.value.begin());
        std::copy(colIndex.begin(), colIndex.end(), column.index.begin());
    }

    int m_capacity;
    bool m_context = false;
    cv::Mat m_sets[2];
};

} // namespace

SiftMatchGPU* CreateNewSiftMatchGPU(int maxSift) { return new CpuSiftMatch(maxSift); }
