// The strip road's mosaic passes: transforms within strips and between
// strips, the strip transform files, the world file and the block mosaic.
#include "fastpair/StripMatch.h"

#include "fastpair/OrderMatch.h"
#include "fastpair/PairMatch.h"

#include "MatchFiles.h"
#include "TextIO.h"

#include "compat/files.h"
#include "compat/textcodec.h"

#include "fastpair/ImageRead.h"

#include <gdal_priv.h>
#include <opencv2/core/types_c.h>

#include <cmath>
#include <cstdio>

using namespace fastpair;

// Builds the block mosaic out of chained affine transforms. Fun_ChainStripImages links each image
// of a strip to its neighbour towards the centre image, writes the strip's transform file and
// moves the between-strip points into strip coordinates. Fun_BlockLayout does the same one level
// up, fitting strips to one another from those points, and Fun_MosicStrips writes the world file
// and warps the images into the canvas. The strip files and companions must therefore exist before
// the block step, which also needs a centre image for each strip.
CString StripCoorPath(CString imgCoorDir, const std::vector<ListFormat>& strip)
{
    return strip.empty() ? CString() : InFolder(imgCoorDir, FileNameOf(strip.front().stripId + ".txt"));
}

namespace {

// An empty tiled GeoTIFF of W x H with the first readable image's band
// count: windows are then written a few tiles at a time, where strips of
// single rows as wide as the mosaic would each be read and written again.
void createTiledMosaic(const CString& path, const StripList& strips, int W, int H)
{
    // No file is made for an empty canvas, nor when no image can be read.
    if (W <= 0 || H <= 0)
        return;
    int bands = 0;
    for (const std::vector<ListFormat>& strip : strips)
        for (const ListFormat& r : strip) {
            CImageRead image;
            // Once a band count is found, no further image is opened.
            if (bands == 0 && image.Open(r.imagePath, GA_ReadOnly))
                bands = image.GetBandsCount();
        }
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (bands <= 0 || !gtiff)
        return;
    char** options = CSLSetNameValue(nullptr, "TILED", "YES");
    // Lets GDAL leave out tiles that nothing was written to. CSLSetNameValue can return a new
    // list, hence the assignment.
    options = CSLSetNameValue(options, "SPARSE_OK", "TRUE");
    GDALDataset* ds = gtiff->Create(compat::NativePath(path.str()).c_str(), W, H, bands, GDT_Byte, options);
    CSLDestroy(options);
    // Closing flushes the new file to disk, so that it can be opened again by its path.
    if (ds)
        GDALClose(ds);
}

} // namespace

double MosaicRatio(double imageGsd, double mosaicGsd)
{
    // Mosaic pixels per image pixel: 0.05 / 0.1 = 0.5 turns 6000 image pixels into 3000. A mosaic
    // pixel size of zero gives infinity or NaN, and 1.0 is used instead.
    const double r = imageGsd / mosaicGsd;
    return (r == 0.0 || !std::isfinite(r)) ? 1.0 : r;
}

bool Fun_EstimateImageTrans(std::vector<DoubCpoint> matches, double imageGsd, double mosaicGsd, double out[6],
                            int direction)
{
    return Fun_EstimateTransScaled(std::move(matches), direction, out, MosaicRatio(imageGsd, mosaicGsd));
}

namespace {

// Repeated fits of the farther element's points onto the nearer one's.
bool repeatedFits(const std::vector<DoubCpoint>& matches, int direction, double out[6], int runs)
{
    // Direction 0 takes the nearer side from the first image of the pair, direction 1 from the
    // second. Swapping the two lists would ask for the inverse mapping.
    std::vector<CvPoint2D64f> nearer, farther;
    for (const DoubCpoint& m : matches) {
        const CvPoint2D64f a = cvPoint2D64f(m.x1, m.y1), b = cvPoint2D64f(m.x2, m.y2);
        nearer.push_back(direction == 0 ? a : b);
        farther.push_back(direction == 0 ? b : a);
    }
    CAffineTrans affine;
    for (int k = 0; k < runs; ++k)
        if (!affine.Fun_AffineLSQ(nearer, farther, out))
            return false;
    return true;
}

} // namespace

bool Fun_EstimateTransScaled(std::vector<DoubCpoint> matches, int direction, double out[6], double scale)
{
    // Both sides are scaled alike, so the linear part of the fit stays the same and the shift
    // scales with them: 800 pixels at 0.5 become 400.
    for (DoubCpoint& m : matches) {
        m.x1 *= scale;
        m.y1 *= scale;
        m.x2 *= scale;
        m.y2 *= scale;
    }
    return repeatedFits(matches, direction, out, kImageFitRuns);
}

bool Fun_EstimateStripTrans(std::vector<DoubCpoint> matches, double out[6], int direction)
{
    // No scaling, because the companion files already hold mosaic pixels.
    return Fun_EstimateTrans(std::move(matches), direction, out);
}

bool Fun_EstimateTrans(std::vector<DoubCpoint> matches, int direction, double out[6])
{
    return repeatedFits(matches, direction, out, kStripFitRuns);
}

ListFormat Fun_ChainStripImages(ProcessInput input, const std::vector<ListFormat>& strip, CString matchDir,
                                const BetStripLists& betLists, CString imgCoorDir)
{
    const int n = int(strip.size());
    if (n == 0)
        return ListFormat();
    const double ratio = MosaicRatio(input.imageGsd, input.mosaicGsd);
    std::vector<std::pair<int, int>> sizes;
    // Truncated to whole pixels: 4001 * 0.5 gives 2000.
    for (const ListFormat& r : strip)
        sizes.emplace_back(int(r.width * ratio), int(r.height * ratio));
    const int c = CentreIndex(n);
    std::vector<AffineParams> T(size_t(n), kIdentityAffine);

    // The transform of `farther` into its neighbour `nearer`; a link
    // without a pair file or without a fit is the identity, told.
    CMatchUtil util;
    // a and b follow strip order, as in the pair file's name, whichever of them is farther from
    // the centre.
    auto link = [&](int farther, int a, int b, int direction) {
        int first = 0, second = 0, count = 0;
        std::vector<DoubCpoint> matches;
        const CString path = PairMatchPath(matchDir, strip[size_t(a)].imagePath, strip[size_t(b)].imagePath);
        if (!util.Read_MatchFile(path, first, second, count, matches)) {
            AddStatusLine(input, strip[size_t(farther)].imagePath + "与相邻影像没有匹配文件，" + CString(kIdentityLinkNote));
            return;
        }
        if (!Fun_EstimateImageTrans(matches, input.imageGsd, input.mosaicGsd, T[size_t(farther)].data(), direction))
            AddStatusLine(input, strip[size_t(farther)].imagePath + "与相邻影像的仿射变换无法解算，" + CString(kIdentityLinkNote));
    };
    // Works outwards from the centre, whose own entry stays the identity. With n = 5 and c = 2 the
    // links are 2-3 and 3-4, then 1-2 and 0-1.
    for (int pos = c; pos <= n - 2; ++pos)
        link(pos + 1, pos, pos + 1, 0);
    for (int k = c; k >= 1; --k)
        link(k - 1, k - 1, k, 1);

    CAffineTrans affine;
    std::vector<AffineParams> C;
    // Joins the neighbour links into transforms that lead straight to the centre image, which is
    // passed counted from one.
    affine.Fun_ChainTrans(T, C, n, c + 1);
    int minX = 0, minY = 0;
    const std::pair<int, int> extent = affine.Fun_GetMosaicExtent(sizes, C, minX, minY);

    // Has to wait for minX and minY, since the stored points are measured from the corner of the
    // strip mosaic.
    bool written = util.Fun_TransBetStripPoints(C, strip, betLists, minX, minY, ratio);
    const CString path = StripCoorPath(imgCoorDir, strip);
    // The write stands left of && so that it is tried even after an earlier failure.
    written = util.Write_StripCoorHead(path, extent.first, extent.second, sizes[0].first, sizes[0].second, minX, minY) &&
              written;
    for (const AffineParams& row : C)
        written = util.Write_StripCoorRow(path, row) && written;
    if (!written)
        AddStatusLine(input, "航带" + strip.front().stripId + "的变换文件写入失败");
    return strip[size_t(c)];
}

bool Write_MosicTfw(CString path, const ListFormat& centre, double imageGsd, double mosaicGsd, int minX, int minY)
{
    // Lines 5 and 6 name the centre of the upper-left pixel.
    const double left = centre.X - centre.width * 0.5 * imageGsd - std::abs(minX) * mosaicGsd + 0.5 * mosaicGsd;
    const double top = centre.Y + centre.height * 0.5 * imageGsd + std::abs(minY) * mosaicGsd - 0.5 * mosaicGsd;
    std::string text;
    // World file order: pixel width, two rotation terms, pixel height, negative because rows run
    // downwards, then x and y.
    for (double v : {mosaicGsd, 0.0, 0.0, -mosaicGsd, left, top})
        text += FormatC("%lf\n", v);
    return compat::ReplaceFile(path, text);
}

void Read_TextLines(CString path, std::vector<CString>& lines)
{
    CStdioFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeText))
        return;
    CString line;
    while (file.ReadString(line))
        lines.push_back(line);
}

BlockLayout Fun_BlockLayout(ProcessInput input, CString imgCoorDir, const StripList& strips,
                            const BetStripLists& betLists)
{
    BlockLayout block;
    const int ns = int(strips.size());
    block.S.assign(size_t(ns), kIdentityAffine);
    // A single strip needs no fit; Fun_MosicStrips then takes the canvas size from the strip's own
    // file.
    if (ns <= 1)
        return block;
    CMatchUtil util;
    std::vector<std::pair<int, int>> sizes(size_t(ns), {0, 0});
    // A strip whose file cannot be read keeps the size 0 x 0.
    for (int k = 0; k < ns; ++k)
        util.Read_StripCoorSize(StripCoorPath(imgCoorDir, strips[size_t(k)]), sizes[size_t(k)].first,
                                sizes[size_t(k)].second);
    const int c = CentreIndex(ns);
    std::vector<AffineParams> U(size_t(ns), kIdentityAffine);
    auto link = [&](int pairIndex, int farther, int direction) {
        std::vector<DoubCpoint> points;
        if (size_t(pairIndex) < betLists.size())
            for (const CString& path : betLists[size_t(pairIndex)]) {
                if (path.IsEmpty())
                    continue;
                int first = 0, second = 0, count = 0;
                // The points of the image pairs between the two strips are gathered for one common
                // fit. A missing companion adds none.
                util.Read_MatchFileAppend(path.Left(path.ReverseFind('.')) + "Trans.txt", first, second, count, points);
            }
        // front() needs a strip with at least one image, which Fun_SplitStrips makes sure of.
        const CString strip = strips[size_t(farther)].front().stripId;
        if (points.empty())
            AddStatusLine(input, "航带" + strip + "与相邻航带没有同名点，" + CString(kIdentityLinkNote));
        else if (!Fun_EstimateStripTrans(points, U[size_t(farther)].data(), direction))
            AddStatusLine(input, "航带" + strip + "与相邻航带的仿射变换无法解算，" + CString(kIdentityLinkNote));
    };
    // Pair list pos joins strips pos and pos + 1, so the loop towards the first strip uses list k
    // - 1 with the direction turned round.
    for (int pos = c; pos <= ns - 2; ++pos)
        link(pos, pos + 1, 0);
    for (int k = c; k >= 1; --k)
        link(k - 1, k - 1, 1);
    CAffineTrans affine;
    affine.Fun_ChainTrans(U, block.S, ns, c + 1);
    const std::pair<int, int> extent = affine.Fun_GetMosaicExtent(sizes, block.S, block.minX, block.minY);
    block.W = extent.first;
    block.H = extent.second;
    return block;
}

void Fun_MosicStrips(ProcessInput input, CString imgCoorDir, const StripList& strips, const BetStripLists& betLists,
                     CString mosaicPath, CString worldPath, const std::vector<ListFormat>& centres)
{
    const int ns = int(strips.size());
    if (ns == 0 || int(centres.size()) < ns) {
        AddStatusLine(input, "没有可拼接的影像");
        return;
    }
    const int c = CentreIndex(ns);
    const BlockLayout block = Fun_BlockLayout(input, imgCoorDir, strips, betLists);
    int W = block.W, H = block.H;

    // The canvas origin in the centre image's frame: the centre strip's
    // offset plus the block's.
    CMatchUtil util;
    int minXc = 0, minYc = 0;
    util.Read_StripCoorOffset(StripCoorPath(imgCoorDir, strips[size_t(c)]), minXc, minYc);
    // The block is measured from the centre strip's canvas corner, and that corner from the centre
    // image, so -200 and -1500 add up to -1700.
    if (!Write_MosicTfw(worldPath, centres[size_t(c)], input.imageGsd, input.mosaicGsd, minXc + block.minX,
                        minYc + block.minY))
        AddStatusLine(input, "拼接图坐标文件写入失败：" + worldPath);

    // Drawn into a file beside the mosaic and put in place once whole.
    const CString work = mosaicPath + ".partial.tif";
    // On Windows std::rename fails when the target exists, so the old mosaic goes first.
    if (compat::FileExists(mosaicPath))
        compat::DeleteFile(mosaicPath);
    if (compat::FileExists(work))
        compat::DeleteFile(work);
    int canvasW = W, canvasH = H;
    if (ns == 1)
        util.Read_StripCoorSize(StripCoorPath(imgCoorDir, strips[0]), canvasW, canvasH);
    createTiledMosaic(work, strips, canvasW, canvasH);
    CAffineTrans affine;
    bool whole = true;
    int drawn = 0;
    for (int k = 0; k < ns; ++k) {
        const std::vector<ListFormat>& strip = strips[size_t(k)];
        std::vector<std::array<double, 2>> offsets;
        std::vector<AffineParams> rows;
        const CString coor = StripCoorPath(imgCoorDir, strip);
        // When the layout gave no size, the strip's file supplies W and H before the first warp.
        const bool read = (W != 0 || H != 0) ? util.Read_StripCoorFile(coor, offsets, rows)
                                             : util.Read_StripCoorFileSize(coor, offsets, rows, W, H);
        for (size_t j = 0; j < strip.size(); ++j) {
            AddStatusLine(input, strip[j].imagePath + "正在拼接");
            if (!read || j >= rows.size()) {
                AddStatusLine(input, strip[j].imagePath + "没有变换参数，" + CString(kNotDrawnNote));
                // Skipped images count too, so drawn is a position in the block and not the number
                // of images on the canvas.
                ++drawn;
                continue;
            }
            // offsets holds an entry here because read is true. A single strip has no block
            // transform and passes null.
            const WarpResult r = affine.Fun_WarpToMosaicTwo(
                work, strip[j], W, H, int(offsets.back()[0]), int(offsets.back()[1]), block.minX, block.minY, rows[j],
                ns > 1 ? &block.S[size_t(k)] : nullptr, drawn, input.imageGsd, input.mosaicGsd);
            ++drawn;
            switch (r) {
            case WarpResult::Drawn:
                AddStatusLine(input, strip[j].imagePath + "拼接完成");
                break;
            case WarpResult::Unreadable:
                AddStatusLine(input, strip[j].imagePath + "无法读取，" + CString(kNotDrawnNote));
                break;
            case WarpResult::OffCanvas:
                AddStatusLine(input, strip[j].imagePath + "不在拼接图范围内，" + CString(kNotDrawnNote));
                break;
            case WarpResult::Singular:
                AddStatusLine(input, strip[j].imagePath + "的变换不可逆，" + CString(kNotDrawnNote));
                break;
            case WarpResult::BandMismatch:
                AddStatusLine(input, strip[j].imagePath + "的波段数与拼接图不同，" + CString(kNotDrawnNote));
                break;
            case WarpResult::WriteFailed:
                // The loop goes on with the next image, but the work file will be deleted instead
                // of renamed.
                whole = false;
                AddStatusLine(input, strip[j].imagePath + "写入拼接图失败");
                break;
            }
        }
    }
    if (!compat::FileExists(work))
        return;
    // The rename is not tried after a failed write, so an incomplete canvas does not get the final
    // name.
    if (!whole || std::rename(compat::NativePath(work.str()).c_str(), compat::NativePath(mosaicPath.str()).c_str()) != 0) {
        compat::DeleteFile(work);
        AddStatusLine(input, "拼接图生成失败：" + mosaicPath);
    }
}
