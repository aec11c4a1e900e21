// Image sizes, SIFT extraction and the .GPU feature files.
#include "fastpair/FeatureFiles.h"

#include "fastpair/ImageRead.h"
#include "fastpair/OrderMatch.h"

#include "MatchFiles.h"
#include "SiftObjects.h"

#include "compat/files.h"
#include "compat/messagebox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace fastpair;

namespace {

bool isFile(const CString& path) { return compat::FileExists(path) && !compat::IsDirectory(path); }

} // namespace

namespace fastpair {

// Creates both SiftGPU objects and hands them to sift, which owns them from here on. Options are
// parsed before the GL context is created, and the count passed to ParseParam must match the
// params array. Success needs full GPU support; capacity limits only the matcher, not the number
// of extracted features.
bool OpenSift(SiftObjects& sift, int capacity)
{
    sift.extractor.reset(CreateNewSiftGPU(1));
    sift.matcher.reset(CreateNewSiftMatchGPU(capacity));
    static const char* const params[] = {"-fo", "-1", "-v", "1"};
    sift.extractor->ParseParam(4, params);
    return sift.extractor->CreateContextGL() != 0 && sift.extractor->VerifyContextGL() == SIFTGPU_FULL_SUPPORT;
}

} // namespace fastpair

CString GpuFilePath(CString featuresDir, CString imagePath)
{
    return InFolder(featuresDir, FileNameOf(imagePath) + ".GPU");
}

// Drops rows whose image file is missing and fills in sizes for the rest. Returns false only when
// no row is left. factor is written only when a side exceeds kLargestSide; otherwise the caller's
// value stands.
bool Fun_ReadImageSizes(std::vector<ListFormat>& list, int& factor)
{
    for (size_t i = 0; i < list.size();) {
        if (!isFile(list[i].imagePath)) {
            // Erasing moves the next row into slot i, so i must not advance here.
            list.erase(list.begin() + long(i));
            continue;
        }
        CImageRead reader;
        // A file that exists but cannot be opened stays in the list with the width and height it
        // already had.
        if (reader.Open(list[i].imagePath, GA_ReadOnly)) {
            list[i].width = reader.GetImageXsize();
            list[i].height = reader.GetImageYsize();
            if (list[i].width > kLargestSide || list[i].height > kLargestSide)
                factor = int(std::max(list[i].width, list[i].height) / double(kLargestSide));
        }
        reader.Close();
        ++i;
    }
    if (list.empty()) {
        AfxMessageBox("影像路径不正确，未找到原始影像，未做金字塔影像", MB_OK);
        return false;
    }
    return true;
}

void Fun_ExtractAllFeatures(ProcessInput input, std::vector<ListFormat>& list, CString featuresDir, int& factor)
{
    // A factor of zero or less would break the divisions below, so it counts as 1, meaning full
    // size.
    const int f = std::max(factor, 1);
    for (const ListFormat& row : list) {
        const CString gpuPath = GpuFilePath(featuresDir, row.imagePath);
        // An existing feature file is kept even if factor has changed since; delete it to force a
        // new extraction.
        if (!compat::FileExists(gpuPath) && isFile(row.imagePath)) {
            CImageRead reader;
            if (reader.Open(row.imagePath, GA_ReadOnly)) {
                LOCAL_SIZE full, target;
                full.width = reader.GetImageXsize();
                full.height = reader.GetImageYsize();
                target.width = full.width / f;
                target.height = full.height / f;
                const int bands = reader.GetBandsCount();
                // Integer division can reach zero: a 5 pixel side with f = 8 gives 0, and such an
                // image is skipped.
                if (target.width > 0 && target.height > 0 && reader.GetImg_NoAlign(full, target))
                    Fun_ExtractGpuFeatures(reader.pData, target, bands, gpuPath);
            }
            reader.Close();
        }
        AddStatusLine(input, row.imagePath + "特征点提取完成");
    }
}

bool Fun_ExtractGpuFeatures(const unsigned char* pixels, LOCAL_SIZE size, int bands, CString path)
{
    SiftObjects sift;
    if (!OpenSift(sift, 6144)) {
        AfxMessageBox("sift初始化失败！", MB_OK);
        return false;
    }
    // Band counts other than 1, 3 and 4 map to 0, which skips extraction below.
    const unsigned format = bands == 1 ? SIFTGPU_LUMINANCE : bands == 3 ? SIFTGPU_RGB : bands == 4 ? SIFTGPU_RGBA : 0;
    std::vector<float> positions, descriptors;
    if (format != 0 && pixels &&
        sift.extractor->RunSIFT(size.width, size.height, pixels, format, SIFTGPU_UNSIGNED_BYTE)) {
        const int n = sift.extractor->GetFeatureNum();
        std::vector<SiftKeypoint> keys(static_cast<size_t>(std::max(n, 0)));
        descriptors.resize(keys.size() * kGpuDescriptorLength);
        sift.extractor->GetFeatureVector(keys.data(), descriptors.data());
        for (const SiftKeypoint& k : keys) {
            positions.push_back(k.x);
            positions.push_back(k.y);
        }
    }
    sift.extractor->DestroyContextGL();
    // If nothing was extracted, both vectors are empty and a file with count 0 is still written,
    // so Fun_ExtractAllFeatures skips this image on later runs.
    return Write_GpuFeatures(path, positions, descriptors);
}

// Writes the header, then one record per feature: x and y as floats, then the descriptor bytes
// from offset 8. Fun_ReadGpuFeatures relies on this same layout. Mismatched vector lengths return
// false before the file is touched.
bool Write_GpuFeatures(CString path, const std::vector<float>& positions, const std::vector<float>& descriptors)
{
    const size_t n = positions.size() / 2;
    if (descriptors.size() != n * kGpuDescriptorLength)
        return false;
    std::vector<unsigned char> bytes(kGpuHeaderBytes + n * kGpuFeatureBytes);
    const int32_t header[2] = {kGpuDescriptorLength, int32_t(n)};
    std::memcpy(bytes.data(), header, sizeof header);
    unsigned char* out = bytes.data() + kGpuHeaderBytes;
    for (size_t k = 0; k < n; ++k, out += kGpuFeatureBytes) {
        std::memcpy(out, &positions[2 * k], 2 * sizeof(float));
        // Each component is stored as one byte in steps of 1/512, rounded to nearest: 0.1 gives
        // 51.7, floored to 51, and reads back as about 0.0996.
        for (int j = 0; j < kGpuDescriptorLength; ++j)
            out[8 + j] = uint8_t(int64_t(std::floor(0.5 + 512.0 * double(descriptors[k * kGpuDescriptorLength + size_t(j)]))) & 0xFF);
    }
    return WriteWholeFile(path, bytes.data(), bytes.size());
}

// Reports failure only through an empty features, which is why it is reset first. With loadAll
// zero, count is set but keys and descriptors stay empty, so count must not be used to index them.
void Fun_ReadGpuFeatures(CString path, ImageFeatures& features, int loadAll)
{
    features = ImageFeatures();
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary))
        return;
    int32_t header[2] = {0, 0};
    if (file.Read(header, sizeof header) != sizeof header)
        return;
    const int64_t n = header[1];
    // Checking the length against the header's count before allocating keeps a truncated file or a
    // bad count from sizing the buffers.
    if (header[0] != kGpuDescriptorLength || n < 0 || file.GetLength() < kGpuHeaderBytes + n * kGpuFeatureBytes)
        return;
    features.count = int(n);
    if (!loadAll || n == 0)
        return;
    std::vector<unsigned char> bytes(static_cast<size_t>(n) * kGpuFeatureBytes);
    if (file.Read(bytes.data(), bytes.size()) != bytes.size()) {
        features = ImageFeatures();
        return;
    }
    features.keys.resize(size_t(n));
    features.descriptors.resize(size_t(n) * kGpuDescriptorLength);
    const unsigned char* in = bytes.data();
    for (size_t k = 0; k < size_t(n); ++k, in += kGpuFeatureBytes) {
        GpuKeypoint& key = features.keys[k];
        std::memcpy(&key.x, in, sizeof(float));
        std::memcpy(&key.y, in + 4, sizeof(float));
        // The index ties a keypoint to its descriptor, which starts at k * kGpuDescriptorLength.
        key.index = float(k);
        for (int j = 0; j < kGpuDescriptorLength; ++j)
            features.descriptors[k * kGpuDescriptorLength + size_t(j)] = float(in[8 + j]) / 512.0f;
    }
}
