// Multi-band combination: the band files of a capture registered to the base
// band by SIFT matches and a homography per neighbouring pair, then stacked.
#include "tilestitch/BandStack.h"

#include "tilestitch/Features.h"
#include "tilestitch/MatchFilters.h"
#include "tilestitch/MosaicGeometry.h"

#include "blockpose/Matrix.h"
#include "compat/files.h"

#include <gdal.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

const std::vector<double> kIdentity6 = {1, 0, 0, 0, 1, 0};

std::string fileNameOf(const CString& path)
{
    const std::string p = path.str();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

void to3x3(const std::vector<double>& t, double* M)
{
    const double m[9] = {t[0], t[1], t[2], t[3], t[4], t[5], 0, 0, 1};
    std::copy(m, m + 9, M);
}

} // namespace

namespace {

// One capture's registration under way: its bands' features, the pair
// transforms (each on a thread of its own while it runs) and what the stack
// file needs.
struct CaptureStack
{
    std::vector<ImageInfor> group;
    std::vector<FeatureSet> features;
    std::vector<std::vector<double>> pairs;
    std::vector<std::thread> pairJobs;
    int base = 0, width = 0, height = 0;
    double scale = 1;
    CString outputPath;
    BandPassParams params;

    ~CaptureStack() { joinPairs(); }
    void joinPairs()
    {
        for (std::thread& job : pairJobs)
            if (job.joinable())
                job.join();
    }
    // Waits for the pairs, then chains their transforms and writes the stack.
    void finish()
    {
        joinPairs();
        std::vector<std::vector<double>> transforms;
        ChainBandTransforms(pairs, transforms, int(group.size()), base + 1);
        WriteBandStack(group, transforms, width, height, scale, outputPath, params, base);
    }
};

std::unique_ptr<CaptureStack> startCapture(std::vector<ImageInfor>& group, int base, const CString& outputPath,
                                           const BandPassParams& p, double& previousYaw);
int baseBandOf(std::vector<ImageInfor>& group, const BandPassParams& p);

} // namespace

bool Fun_BandPairTransform(const FeatureSet& first, const FeatureSet& second, std::vector<double>& transform)
{
    std::vector<DMpoint> matches;
    double T[9];
    if (first.count() > 0 && second.count() > 0 && Fun_SiftGpuMatch(first, second, matches) &&
        CFunGetMatrix().Fun_GetMatrix_3_3(matches, T)) {
        transform = {T[0], T[1], T[2], T[3], T[4], T[5]};
        return true;
    }
    transform = kIdentity6;
    return false;
}

CString CaptureNameOfPath(const CString& path)
{
    const std::string name = fileNameOf(path);
    const size_t us = name.rfind('_');
    return CString(us == std::string::npos ? name : name.substr(0, us));
}

bool Fun_CombinMutiBandPass(ImageCatalogue& catalogue, const BandPassParams& p)
{
    std::vector<CString> files;
    Fun_GetImageFileList(p.inputFolder, files);
    if (Fun_AddNewImages(catalogue, files) == 0)
        return false;
    const int first = std::atoi(p.beginPosition);
    std::vector<ImageInfor> entries;
    for (const auto& kv : catalogue)
        entries.push_back(kv.second);
    double previousYaw = -999;
    // A capture's last pair and its file are done on a thread of their own
    // while the next capture's bands are extracted; one capture at a time.
    std::unique_ptr<CaptureStack> pending;
    struct Finishing
    {
        std::thread thread;
        ~Finishing() { join(); }
        void join()
        {
            if (thread.joinable())
                thread.join();
        }
    } finishing;
    for (size_t i = 0; i < entries.size();) {
        const std::string name = fileNameOf(entries[i].path);
        const int a = std::max(1, p.numberBegin), b = std::max(a, p.numberEnd);
        const int number = int(name.size()) >= a ? std::atoi(name.substr(size_t(a - 1), size_t(b - a + 1)).c_str()) : 0;
        if (number < first) {
            ++i;
            continue;
        }
        const CString capture = CaptureNameOfPath(entries[i].path);
        const CString out = p.saveFolder + capture + ".tif";
        size_t end = i + 1;
        while (end < entries.size() && CaptureNameOfPath(entries[end].path) == capture)
            ++end;
        if (!compat::FileExists(out) && end - i >= 2) {
            std::vector<ImageInfor> group(entries.begin() + long(i), entries.begin() + long(end));
            std::unique_ptr<CaptureStack> next = startCapture(group, baseBandOf(group, p), out, p, previousYaw);
            finishing.join();
            pending = std::move(next);
            if (pending)
                finishing.thread = std::thread([stack = pending.get()] { stack->finish(); });
        }
        i = end;
    }
    finishing.join();
    return true;
}

namespace {

int baseBandOf(std::vector<ImageInfor>& group, const BandPassParams& p)
{
    int base = -1;
    if (p.baseBand == "0") {
        for (const char* tag : {"710nm", "660nm", "555nm"})
            if (base < 0)
                Fun_FindBandImage(group, base, tag);
    } else {
        Fun_FindBandImage(group, base, p.baseBand);
    }
    return std::max(base, 0);
}

} // namespace

void Fun_CombinOneCapture(std::vector<ImageInfor>& group, CString outputPath, const BandPassParams& p,
                          double& previousYaw)
{
    Fun_RegisterCaptureBands(group, baseBandOf(group, p), outputPath, p, previousYaw);
}

void ChainBandTransforms(const std::vector<std::vector<double>>& pairs, std::vector<std::vector<double>>& bands,
                         int count, int basePlusOne)
{
    const int b = basePlusOne - 1;
    bands.assign(size_t(count), kIdentity6);
    for (int k = 0; k < count; ++k) {
        double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (k > b)
            for (int j = b + 1; j <= k; ++j) {
                double P[9], out[9];
                to3x3(pairs[size_t(j)], P);
                matrix_product33(M, P, out);
                std::copy(out, out + 9, M);
            }
        else if (k < b)
            for (int j = b - 1; j >= k; --j) {
                double P[9], out[9];
                to3x3(pairs[size_t(j)], P);
                matrix_product33(M, P, out);
                std::copy(out, out + 9, M);
            }
        bands[size_t(k)] = {M[0], M[1], M[2], M[3], M[4], M[5]};
    }
}

void Fun_RegisterCaptureBands(std::vector<ImageInfor>& group, int base, CString outputPath, const BandPassParams& p,
                              double& previousYaw)
{
    if (std::unique_ptr<CaptureStack> stack = startCapture(group, base, outputPath, p, previousYaw))
        stack->finish();
}

namespace {

// Reads the base band's attitude, and when the capture passes the yaw, pitch
// and roll limits extracts every band's features and starts the pair
// transforms; null when the capture is skipped.
std::unique_ptr<CaptureStack> startCapture(std::vector<ImageInfor>& group, int base, const CString& outputPath,
                                           const BandPassParams& p, double& previousYaw)
{
    CRasterImage baseImage;
    if (!baseImage.Open(group[size_t(base)].path))
        return nullptr;
    double yaw = -999, pitch = -999, roll = -999;
    Fun_ReadXmpElementValue(baseImage.dataset, yaw, p.yawKey);
    Fun_ReadXmpElementValue(baseImage.dataset, pitch, p.pitchKey);
    Fun_ReadXmpElementValue(baseImage.dataset, roll, p.rollKey);
    const int baseW = baseImage.width, baseH = baseImage.height;
    baseImage.Close();
    if (yaw == -999 || pitch == -999 || roll == -999)
        return nullptr;
    const double d = std::fabs(yaw - previousYaw), t = p.maxYaw;
    if (!(previousYaw == -999 || d <= 10 || (d >= 180 - t && d <= 180 + t) || (d >= 360 - t && d <= 360 + t)))
        return nullptr;
    previousYaw = yaw;
    if (std::fabs(pitch) > p.maxPitch || std::fabs(roll) > p.maxRoll)
        return nullptr;
    const double s = p.pixelScale;
    const size_t n = group.size(), b = size_t(base);
    auto stack = std::make_unique<CaptureStack>();
    stack->base = base;
    stack->width = int(baseW / s);
    stack->height = int(baseH / s);
    stack->scale = s;
    stack->outputPath = outputPath;
    stack->params = p;
    std::vector<FeatureSet>& features = stack->features;
    features.resize(n);
    // A pair without a transform gets the identity, never the previous
    // pair's transform.
    std::vector<std::vector<double>>& pairs = stack->pairs;
    pairs.assign(n, kIdentity6);
    // Bands are extracted from the base outwards, and each neighbouring pair
    // is matched and filtered on a thread of its own as soon as its two
    // bands are in: the filters' single-threaded fits overlap the next
    // band's extraction. A pair reads only its own two feature sets and
    // writes only its own transform, so the stack is the one the pairs give
    // one after another.
    auto pairTransform = [&](size_t from, size_t to, size_t into) {
        stack->pairJobs.emplace_back([&features, &pairs, from, to, into] {
            Fun_BandPairTransform(features[from], features[to], pairs[into]);
        });
    };
    std::vector<size_t> order;
    for (size_t k = b; k < n; ++k)
        order.push_back(k);
    for (size_t k = b; k-- > 0;)
        order.push_back(k);
    for (const size_t k : order) {
        CRasterImage band;
        if (compat::FileExists(group[k].path) && band.Open(group[k].path)) {
            group[k].width = band.width;
            group[k].height = band.height;
            const int zw = int(band.width / s), zh = int(band.height / s);
            band.ReadAllBands16Zoom({0, 0, band.width, band.height}, s);
            // The reduced image's rows lie a full width apart: pack them.
            std::vector<uint8_t> grey(size_t(zw) * size_t(zh));
            for (int r = 0; r < zh; ++r)
                for (int c = 0; c < zw; ++c)
                    grey[size_t(r) * size_t(zw) + size_t(c)] = uint8_t(
                        int(band.data16[(size_t(r) * size_t(band.width) + size_t(c)) * size_t(band.bandCount)] /
                            65535.0 * 255.0));
            Fun_SiftGpuExtract(grey.data(), {0, 0, zw, zh}, 1, features[k]);
        }
        if (k > b)
            pairTransform(k - 1, k, k);
        else if (k < b)
            pairTransform(k + 1, k, k);
    }
    stack->group = group;
    return stack;
}

} // namespace

bool WriteBandStack(std::vector<ImageInfor>& group, const std::vector<std::vector<double>>& transforms, int W, int H,
                    double s, CString outputPath, const BandPassParams& p, int base)
{
    const size_t n = group.size();
    // Pixels no band reaches stay 0 (no data), not whatever memory held.
    std::vector<uint16_t> stack(size_t(W) * size_t(H) * n, 0);
    std::vector<CString> bandNames, tokens;
    CString itemNames[kStackExifItems], itemValues[kStackExifItems];
    for (size_t k = 0; k < n; ++k) {
        CRasterImage band;
        if (!band.Open(group[k].path))
            continue;
        if (int(k) == base) {
            Fun_CopyExifItems(GDALGetMetadata(GDALDatasetH(band.dataset), nullptr), itemNames, itemValues);
            Fun_CollectXmpElements(Fun_XmpPacket(band.dataset), tokens, p.yawKey, p.pitchKey, p.rollKey);
            tokens.push_back(CString("<Band:basicBand>" + std::to_string(base + 1) + "</Band:basicBand>"));
        }
        CString name;
        if (Fun_ReadXmpBandName(band.dataset, name))
            bandNames.push_back(name);
        const int bw = band.width, zw = int(band.width / s), zh = int(band.height / s);
        band.ReadAllBands16Zoom({0, 0, band.width, band.height}, s);
        double inv[4] = {transforms[k][0], transforms[k][1], transforms[k][3], transforms[k][4]};
        Fun_InvertMatrix(inv, 2);
        const double a2 = transforms[k][2], a5 = transforms[k][5];
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double u = (x - a2) * inv[0] + (y - a5) * inv[1] + 0.5;
                const double v = (x - a2) * inv[2] + (y - a5) * inv[3] + 0.5;
                if (u < 0 || v < 0)
                    continue;
                const int c = int(u), r = int(v);
                if (c < zw && r < zh)
                    stack[(size_t(y) * size_t(W) + size_t(x)) * n + k] =
                        band.data16[(size_t(r) * size_t(bw) + size_t(c)) * size_t(band.bandCount)];
            }
    }
    CRasterImage writer;
    writer.bytesPerSample = 2;
    return writer.WriteMultiBandTiff(outputPath, stack.data(), W, int(n), {0, 0, W, H}, W, H, bandNames, tokens,
                                     itemNames, itemValues, kStackExifItems);
}
