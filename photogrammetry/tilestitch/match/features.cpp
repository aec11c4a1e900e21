/*
 * Finds SIFT features in an 8-bit image and matches two feature sets, both on the GPU through
 * SiftGPU. Each call builds its own engine and GL context and carries nothing over to the next. A
 * FeatureSet links the two steps: keys and descriptors share one index, with 128 descriptor values
 * per key.
 */
#include "tilestitch/Features.h"

#include "siftgpu/SiftGPU.h"

#include <memory>

namespace {

const char* const kArguments[] = {"-fo", "-1", "-v", "1"};

bool usable(SiftGPU& e)
{
    e.ParseParam(4, kArguments);
    return e.CreateContextGL() != 0 && e.VerifyContextGL() == SIFTGPU_FULL_SUPPORT;
}

} // namespace

bool Fun_SiftGpuExtract(const uint8_t* pixels, const RasterWindow& window, int channels, FeatureSet& out)
{
    std::unique_ptr<SiftGPU> e(CreateNewSiftGPU(1));
    if (!e || !usable(*e))
        return false;
    // Other channel counts also fall to RGBA here, but the check below keeps them from being run.
    const unsigned format = channels == 1 ? SIFTGPU_LUMINANCE : channels == 3 ? SIFTGPU_RGB : SIFTGPU_RGBA;
    // The output is cleared only once the engine works, so a false return leaves it as it was.
    out = FeatureSet();
    if ((channels == 1 || channels == 3 || channels == 4) && pixels)
        e->RunSIFT(window.width, window.height, pixels, format, SIFTGPU_UNSIGNED_BYTE);
    const int n = e->GetFeatureNum();
    if (n > 0) {
        std::vector<SiftKeypoint> keys(static_cast<size_t>(n));
        out.descriptors.resize(size_t(n) * 128);
        e->GetFeatureVector(keys.data(), out.descriptors.data());
        for (const SiftKeypoint& k : keys)
            out.keys.push_back({k.x, k.y, k.s, k.o});
    }
    e->DestroyContextGL();
    return true;
}

bool Fun_SiftGpuMatch(const FeatureSet& first, const FeatureSet& second, std::vector<DMpoint>& matches)
{
    std::unique_ptr<SiftGPU> e(CreateNewSiftGPU(1));
    std::unique_ptr<SiftMatchGPU> m(CreateNewSiftMatchGPU(6144));
    if (!e || !m || !usable(*e) || !m->CreateContextGL())
        return false;
    m->VerifyContextGL();
    matches.clear();
    if (first.count() > 0 && second.count() > 0) {
        m->SetDescriptors(0, first.count(), first.descriptors.data(), -1);
        m->SetDescriptors(1, second.count(), second.descriptors.data(), -1);
        // Pair i lies at 2 * i (first set) and 2 * i + 1 (second set); mutual best matching gives
        // each first feature one pair at the most.
        std::vector<int> pairs(size_t(first.count()) * 2);
        const int k = m->GetSiftMatch(first.count(), reinterpret_cast<int(*)[2]>(pairs.data()), 0.7f, 0.7f, 1);
        for (int i = 0; i < k; ++i) {
            const GpuFeatureKey& a = first.keys[size_t(pairs[size_t(2 * i)])];
            const GpuFeatureKey& b = second.keys[size_t(pairs[size_t(2 * i + 1)])];
            DMpoint d;
            d.x1 = a.x;
            d.y1 = a.y;
            d.x2 = b.x;
            d.y2 = b.y;
            // The scale is cut to a whole number: 2.9 becomes 2.
            d.scale1 = int32_t(a.scale);
            d.scale2 = int32_t(b.scale);
            matches.push_back(d);
        }
    }
    e->DestroyContextGL();
    return true;
}
