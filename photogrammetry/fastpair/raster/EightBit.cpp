// Conversion of 16-bit (and wider) images to 8-bit copies with world files.
#include "ReaderOps.h"

#include "TextIO.h"

#include "RasterReader.h"

#include "fastpair/Status.h"

#include "compat/winmsg.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

using namespace fastpair;

namespace {

// Converts images with samples wider than 8 bits to 8-bit copies, and tells whether an image is
// 8-bit already. The public methods go through openSource, which fills this struct; on success its
// caller must close ds. The conversion creates a temporary file, fills it with stretch16 for
// two-byte samples or scale12 for other sizes, closes it, writes the world file and then renames
// the copy to its final name. Failures come back as negative codes, after a message box.
struct Source
{
    GDALDataset* ds = nullptr;
    GDALDriver* driver = nullptr;
    int width = 0, height = 0, bands = 0;
    GDALDataType type = GDT_Unknown;
    unsigned sampleBytes = 0;
};

// Steps 1-4 shared by the three operations; a negative code on failure.
int openSource(const char* path, const char* driverName, bool pathInOpenMessage, Source& s)
{
    if (!path || !driverName) {
        AfxMessageBox("输入图像路径不能为空！请检查", MB_OK);
        return -1;
    }
    registerGdal();
    // The quiet handler must be popped again straight after the open, or later GDAL errors would
    // stay silent too.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    s.ds = static_cast<GDALDataset*>(GDALOpen(compat::NativePath(path).c_str(), GA_ReadOnly));
    CPLPopErrorHandler();
    if (!s.ds) {
        AfxMessageBox(pathInOpenMessage ? CString(path) + "输入图像打开失败！" : CString("输入图像打开失败！"), MB_OK);
        return -2;
    }
    // The driver is looked up for the 8-bit test as well, so that test also needs a valid driver
    // name. On failure the dataset is closed here, because the callers just return.
    s.driver = GetGDALDriverManager()->GetDriverByName(driverName);
    if (!s.driver) {
        AfxMessageBox("请检查该文件类型GDAL是否支持创建！", MB_OK);
        GDALClose(s.ds);
        s.ds = nullptr;
        return -3;
    }
    s.width = s.ds->GetRasterXSize();
    s.height = s.ds->GetRasterYSize();
    s.bands = s.ds->GetRasterCount();
    // An image without bands still counts as opened; the callers test bands themselves. The type
    // is taken from band 1 and stands for the whole image.
    if (s.bands > 0) {
        s.type = s.ds->GetRasterBand(1)->GetRasterDataType();
        s.sampleBytes = SampleBytes(s.type);
    }
    return 0;
}

std::string worldFilePath(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const size_t dot = target.rfind('.');
    // A dot counts only after the last slash: "/a.b/img" gives "/a.b/img.tfw", and "/a/img.tif"
    // gives "/a/img.tfw".
    const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                                 ? target.substr(0, dot)
                                 : target;
    return stem + ".tfw";
}

bool writeWorldFile(const std::string& path, const double gt[6])
{
    std::string text;
    // A world file refers to the centre of the upper left pixel, while the geotransform refers to
    // its corner, hence the halves. A transform of {1000, 2, 0, 5000, 0, -2} is written as 2, 0,
    // 0, -2, 1001, 4999.
    const double values[6] = {gt[1], gt[4], gt[2], gt[5], gt[0] + gt[1] / 2 + gt[2] / 2, gt[3] + gt[4] / 2 + gt[5] / 2};
    for (double v : values)
        text += FormatC("%.10lf\r\n", v);
    return compat::ReplaceFile(path.c_str(), text);
}

unsigned char clampByte(double t)
{
    // The limits are tested before the cast, since converting a NaN or an out-of-range double to
    // int is undefined. 254.9 becomes 254.
    if (std::isnan(t) || t < 0.0)
        return 0;
    if (t > 255.0)
        return 255;
    return (unsigned char)(int)t;
}

// Reads row y of band b as 16-bit samples taken unsigned.
bool readRow16(GDALRasterBand* band, int y, int width, GDALDataType type, std::vector<uint16_t>& row)
{
    // Signed samples are read as signed into the unsigned buffer, which keeps their bits: -1
    // becomes 65535. Asking GDAL for GDT_UInt16 would clamp negative values to 0.
    const GDALDataType as = type == GDT_Int16 ? GDT_Int16 : GDT_UInt16;
    return band->RasterIO(GF_Read, 0, y, width, 1, row.data(), width, 1, as, 0, 0, nullptr) == CE_None;
}

bool stretch16(Source& s, GDALDataset* target)
{
    const int W = s.width, H = s.height;
    std::vector<uint16_t> avgMax(static_cast<size_t>(s.bands)), avgMin(avgMax), avgMean(avgMax);
    std::vector<uint16_t> row(static_cast<size_t>(W));
    // The first pass finds the limits of each band as the average of its row maxima and row
    // minima, so one extreme pixel moves them little.
    for (int b = 0; b < s.bands; ++b) {
        GDALRasterBand* band = s.ds->GetRasterBand(b + 1);
        uint64_t sumMax = 0, sumMin = 0, sumMean = 0;
        for (int y = 0; y < H; ++y) {
            // A row that cannot be read adds nothing; the means still
            // divide by the full row count.
            if (!readRow16(band, y, W, s.type, row))
                continue;
            uint16_t mx = 0, mn = 65535;
            uint64_t sum = 0;
            for (uint16_t v : row) {
                mx = std::max(mx, v);
                mn = std::min(mn, v);
                sum += v;
            }
            sumMax += mx;
            sumMin += mn;
            sumMean += W > 0 ? sum / uint64_t(W) : 0;
        }
        avgMax[size_t(b)] = uint16_t(H > 0 ? sumMax / uint64_t(H) : 0);
        avgMin[size_t(b)] = uint16_t(H > 0 ? sumMin / uint64_t(H) : 0);
        avgMean[size_t(b)] = uint16_t(H > 0 ? sumMean / uint64_t(H) : 0);
    }
    int meanSum = 0;
    for (int b = 0; b < std::min(3, s.bands); ++b)
        meanSum += avgMean[size_t(b)];
    std::vector<unsigned char> out(static_cast<size_t>(W));
    for (int b = 0; b < s.bands; ++b) {
        GDALRasterBand* band = s.ds->GetRasterBand(b + 1);
        GDALRasterBand* outBand = target->GetRasterBand(b + 1);
        // The weight is the share of this band in the summed means of the first three. Three equal
        // bands get 1/3, and dividing by 0.333 leaves them nearly unchanged. Later bands are
        // stretched without a weight.
        const double weight = b < 3 ? (1.0 * avgMean[size_t(b)]) / meanSum : 0.0;
        const int lo = avgMin[size_t(b)], hi = avgMax[size_t(b)];
        for (int y = 0; y < H; ++y) {
            if (!readRow16(band, y, W, s.type, row))
                continue;
            for (int x = 0; x < W; ++x) {
                // With lo = 100, hi = 1100 and a sample of 600, t is 127.5. Values outside the
                // limits fall below 0 or above 255 and are clamped.
                double t = ((int(row[size_t(x)]) - lo) * 1.0 / (hi - lo)) * 255.0;
                if (b < 3)
                    t = t * (weight / 0.333);
                out[size_t(x)] = clampByte(t);
            }
            if (outBand->RasterIO(GF_Write, 0, y, W, 1, out.data(), W, 1, GDT_Byte, 0, 0, nullptr) != CE_None)
                return false;
        }
    }
    return true;
}

bool scale12(Source& s, GDALDataset* target)
{
    const int W = s.width;
    std::vector<uint16_t> row(static_cast<size_t>(W));
    std::vector<unsigned char> out(static_cast<size_t>(W));
    for (int b = 0; b < s.bands; ++b) {
        GDALRasterBand* band = s.ds->GetRasterBand(b + 1);
        GDALRasterBand* outBand = target->GetRasterBand(b + 1);
        for (int y = 0; y < s.height; ++y) {
            // A row that cannot be read is written as zeros.
            if (band->RasterIO(GF_Read, 0, y, W, 1, row.data(), W, 1, GDT_UInt16, 0, 0, nullptr) != CE_None)
                std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < W; ++x) {
                // The scale is fixed and does not depend on the image: 4095 gives 255, 2048 gives
                // 127, and larger samples are capped at 255.
                const double v = row[size_t(x)] * 255.0 / 4095.0;
                out[size_t(x)] = v > 255.0 ? 255 : (unsigned char)(int)v;
            }
            if (outBand->RasterIO(GF_Write, 0, y, W, 1, out.data(), W, 1, GDT_Byte, 0, 0, nullptr) != CE_None)
                return false;
        }
    }
    return true;
}

int convert(const char* source, const char* target, const char* driverName, bool runOverload)
{
    if (!source || !target) {
        AfxMessageBox("输入图像路径不能为空！请检查", MB_OK);
        return -1;
    }
    Source s;
    // The flag changes nothing but the text shown when the source cannot be opened.
    const int rc = openSource(source, driverName, runOverload, s);
    if (rc != 0)
        return rc;
    if (s.bands <= 0) {
        AfxMessageBox("得不到图像的波段信息！", MB_OK);
        GDALClose(s.ds);
        return -4;
    }
    const std::string out = compat::NativePath(target);
    if (s.type == GDT_Byte) {
        GDALClose(s.ds);
        AfxMessageBox(CString(target) + "图像已经是8位,请确保输入图像的一致性，返回！", MB_OK);
        return -5;
    }
    // Built under a temporary name and put in place once whole.
    const size_t dot = out.rfind('.');
    const size_t slash = out.rfind('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    // The extension stays last, so "a/b.tif" is built as "a/b.partial.tif".
    const std::string temp = hasExt ? out.substr(0, dot) + ".partial" + out.substr(dot) : out + ".partial";
    GDALDataset* created = s.driver->Create(temp.c_str(), s.width, s.height, s.bands, GDT_Byte, nullptr);
    if (!created) {
        AfxMessageBox("无法创建目标文件！", MB_OK);
        GDALClose(s.ds);
        return -5;
    }
    // The new file is closed and opened again for update, so a format that cannot be updated is
    // found before pixels are converted.
    CloseWritten(created);
    GDALDataset* t = static_cast<GDALDataset*>(GDALOpen(temp.c_str(), GA_Update));
    if (!t) {
        AfxMessageBox("目标文件无法写入！", MB_OK);
        GDALClose(s.ds);
        GDALDeleteDataset(nullptr, temp.c_str());
        std::remove(temp.c_str());
        return -6;
    }
    double gt[6] = {0, 0, 0, 0, 0, 0};
    s.ds->GetGeoTransform(gt);
    t->SetGeoTransform(gt);
    t->SetProjection(s.ds->GetProjectionRef());
    bool ok = s.sampleBytes == 2 ? stretch16(s, t) : scale12(s, t);
    // CloseWritten stands first so that the target is closed even when the conversion failed.
    ok = CloseWritten(t) && ok;
    GDALClose(s.ds);
    // A copy that could not be written whole is not put in place, and gets
    // no world file either.
    ok = ok && writeWorldFile(worldFilePath(out), gt) && std::rename(temp.c_str(), out.c_str()) == 0;
    if (!ok) {
        AfxMessageBox("目标文件无法写入！", MB_OK);
        GDALDeleteDataset(nullptr, temp.c_str());
        std::remove(temp.c_str());
        return -6;
    }
    // A side file that GDAL wrote under the temporary name has to follow the image. The result is
    // ignored because there may be none.
    std::rename((temp + ".aux.xml").c_str(), (out + ".aux.xml").c_str());
    return 0;
}

} // namespace

int CImageReadPyramid::DeterMinImgBits(const char* path, const char* driverName)
{
    Source s;
    // The separate failure codes become -1 here. Otherwise 1 means 8-bit, and 0 means another type
    // or no bands.
    if (openSource(path, driverName, false, s) != 0)
        return -1;
    int result = 0;
    if (s.bands <= 0)
        AfxMessageBox("得不到图像的波段信息！", MB_OK);
    else
        result = s.type == GDT_Byte ? 1 : 0;
    GDALClose(s.ds);
    return result;
}

int CImageReadPyramid::imageDataTo8Bit(const char* source, const char* target, const char* driverName)
{
    return convert(source, target, driverName, false);
}

int CImageReadPyramid::imageDataTo8Bit(ProcessInput_RotPy* run, const char* source, const char* target,
                                       const char* driverName)
{
    // The bar's range is read before the conversion, and the step below is made whether or not the
    // conversion succeeds.
    int lower = 0, upper = 0;
    if (run && run->progressBar)
        run->progressBar->GetRange(lower, upper);
    const int rc = convert(source, target, driverName, true);
    if (run)
        ProgressStep(run->progressBar, lower, upper);
    return rc;
}
