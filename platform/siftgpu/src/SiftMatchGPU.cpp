// The matcher: nearest neighbours of unit descriptors from one matrix
// product (set 0 times set 1 transposed), taken in row blocks on OpenCV's
// thread pool.
#include "siftgpu/SiftGPU.h"

#include "SiftContext.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

SiftMatchGPU::~SiftMatchGPU() = default;

namespace {

constexpr int kBlockRows = 256;

// Nearest and second nearest of one row of set 0, and per block the row of
// set 0 nearest to each row of set 1. Similarities are dot products.
struct RowBest
{
    float best = -2.0f, second = -2.0f;
    int index = -1;
};

struct ColumnBest
{
    std::vector<float> value;
    std::vector<int> index;
};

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
            cv::parallel_for_(cv::Range(0, blocks), [&](const cv::Range& range) {
                cv::Mat dots;
                for (int blk = range.start; blk < range.end; ++blk)
                    scanBlock(a, b, blk, dots, rows, columns[size_t(blk)]);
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
    static void scanBlock(const cv::Mat& a, const cv::Mat& b, int blk, cv::Mat& dots, std::vector<RowBest>& rows,
                          ColumnBest& column)
    {
        const int first = blk * kBlockRows;
        const int last = std::min(a.rows, first + kBlockRows);
        cv::gemm(a.rowRange(first, last), b, 1.0, cv::noArray(), 0.0, dots, cv::GEMM_2_T);
        column.value.assign(size_t(b.rows), -2.0f);
        column.index.assign(size_t(b.rows), -1);
        for (int i = first; i < last; ++i) {
            const float* d = dots.ptr<float>(i - first);
            RowBest r;
            for (int j = 0; j < b.rows; ++j) {
                const float v = d[j];
                if (v > r.best) {
                    r.second = r.best;
                    r.best = v;
                    r.index = j;
                } else if (v > r.second) {
                    r.second = v;
                }
                if (v > column.value[size_t(j)]) {
                    column.value[size_t(j)] = v;
                    column.index[size_t(j)] = i;
                }
            }
            rows[size_t(i)] = r;
        }
    }

    int m_capacity;
    bool m_context = false;
    cv::Mat m_sets[2];
};

} // namespace

SiftMatchGPU* CreateNewSiftMatchGPU(int maxSift) { return new CpuSiftMatch(maxSift); }
