// The per-image core of the local-adjustment roads.
#include "tilestitch/MatchPipeline.h"

#include "tilestitch/Mosaic.h"

#include "compat/files.h"

#include <algorithm>
#include <cstdio>
#include <map>

using namespace tilestitch;

// Moves the features on by one image and empties the last slot. It has to run before each image
// after the third, because from index 2 on new features go into slot 2 and are matched against
// slot 1.
void MatchWindow::ShiftFeatureWindow()
{
    featureSlots[0] = std::move(featureSlots[1]);
    featureSlots[1] = std::move(featureSlots[2]);
    featureSlots[2] = FeatureSet();
}

// Extracts the new image's features and matches them with the image before it. Index 0 only fills
// its slot, index 1 gives the first pair list, and from index 2 on two neighbouring pair lists are
// joined into tracks. The result is empty for the first two images.
TriLists MatchWindow::AddImageFeatures(const uint8_t* pixels, int width, int height, int channels, int index,
                                       int previousResult, bool filterLater)
{
    const int slot = std::min(index, 2);
    featureSlots[slot] = FeatureSet();
    Fun_SiftGpuExtract(pixels, {0, 0, width, height}, channels, featureSlots[slot]);
    CFunGetMatrix filter;
    TriLists tracks;
    if (index == 1) {
        previousPairMatches.clear();
        Fun_SiftGpuMatch(featureSlots[0], featureSlots[1], previousPairMatches);
        filter.Fun_GetFMatrix(previousPairMatches);
    } else if (index >= 2) {
        // The pair list moves on only if the last image was accepted. After result 2 the current
        // list belongs to a dropped image, so the older one stays valid.
        if (index >= 3 && previousResult != 2)
            previousPairMatches = currentPairMatches;
        currentPairMatches.clear();
        Fun_SiftGpuMatch(featureSlots[1], featureSlots[2], currentPairMatches);
        if (filterLater || index < 3)
            filter.Fun_GetFMatrix(currentPairMatches);
        Fun_BuildTriTracks(previousPairMatches, currentPairMatches, tracks);
    }
    return tracks;
}

CString Fun_WorkFolder(const CString& outputPath) { return FolderOf(outputPath) + "/Detail"; }

// Joins the matches of images 1-2 and 2-3 into three point lists, in which equal numbers mean the
// same ground point. Match m of ab is numbered 10000 + m, and an unchained match j of bc gets the
// size of ab + j + 10001. With three matches in ab these are 10000 to 10002 and then 10004
// upwards, so the ranges never meet.
void Fun_BuildTriTracks(std::vector<DMpoint> ab, std::vector<DMpoint> bc, TriLists& out)
{
    std::vector<TriPoint> A, B, C, newB, newC;
    for (size_t m = 0; m < ab.size(); ++m) {
        const int number = 10000 + int(m);
        const DMpoint& d = ab[m];
        if (A.size() >= 2 && A.back().x == d.x1 && A.back().y == d.y1)
            continue;
        A.push_back({d.x1, d.y1, number});
        B.push_back({d.x2, d.y2, number});
        // Exact comparison works because both lists copy the coordinates of the same keypoint in
        // the middle image. The first hit is taken.
        for (const DMpoint& e : bc)
            if (e.x1 == d.x2 && e.y1 == d.y2) {
                C.push_back({e.x2, e.y2, number});
                break;
            }
    }
    for (size_t j = 0; j < bc.size(); ++j) {
        const DMpoint& e = bc[j];
        bool chained = false;
        // A match whose third-image point already ends a chain would enter that point twice, so it
        // is left out.
        for (const TriPoint& c : C)
            chained = chained || (c.x == e.x2 && c.y == e.y2);
        if (chained)
            continue;
        const int number = int(ab.size()) + int(j) + 10001;
        if (!newC.empty() && newC.back().x == e.x2 && newC.back().y == e.y2)
            continue;
        newC.push_back({e.x2, e.y2, number});
        newB.push_back({e.x1, e.y1, number});
    }
    C.insert(C.end(), newC.begin(), newC.end());
    B.insert(B.end(), newB.begin(), newB.end());
    out.push_back(A);
    out.push_back(B);
    out.push_back(C);
}

// Moves the origin to the image centre, turns y upwards and scales to photo units. For a 4000 x
// 3000 image and a pixel size of 0.005, pixel (2100, 1400) becomes (0.5, 0.5).
void Fun_PixelToPhoto(std::vector<TriPoint>& points, const ImageInfor& image, double pixelSize)
{
    const int hw = image.width / 2, hh = image.height / 2;
    for (TriPoint& p : points) {
        p.x = (p.x - hw) * pixelSize;
        p.y = (hh - p.y) * pixelSize;
    }
}

namespace {

TiePointObs newObservation(const ImageInfor& image, const TriPoint& p, double focus, double pixelSize)
{
    TiePointObs o;
    o.imageName = StemOf(image.path);
    o.pointName = CString(std::to_string(p.number));
    o.x = p.x;
    o.y = p.y;
    o.focalLength = focus;
    o.pixelSize = pixelSize;
    o.imageWidth = image.width;
    o.imageHeight = image.height;
    return o;
}

void sortByName(std::vector<TiePointObs>& list)
{
    // The stable sort keeps equal names in the order they were added, so the first of them
    // survives the removal below.
    std::stable_sort(list.begin(), list.end(),
                     [](const TiePointObs& a, const TiePointObs& b) { return a.pointName < b.pointName; });
    // One observation per point name and image.
    list.erase(std::unique(list.begin(), list.end(),
                           [](const TiePointObs& a, const TiePointObs& b) { return a.pointName == b.pointName; }),
               list.end());
}

} // namespace

// Orients the last three images from their tracks and stores the result in the window. Returns 0
// on success; a failure gives 1 for the first window and 2 for later ones. Transforms and
// observation lists are updated only on success.
int Fun_OrientWindow(CString folder, MatchWindow& w, TriLists tracks, int index, double pixelSize, double focus)
{
    if (tracks.size() < 3 || w.windowImages.size() < 3)
        return index == 2 ? 1 : 2;
    const size_t first = w.windowImages.size() - 3;
    // The conversion comes first because the stored observations searched below are already in
    // photo coordinates.
    for (size_t j = 0; j < 3; ++j)
        Fun_PixelToPhoto(tracks[j], w.windowImages[first + j], pixelSize);
    ObsLists window(3);
    for (size_t j = 0; j < 3; ++j) {
        const ImageInfor& image = w.windowImages[first + j];
        // The first two images of this window were the last two of the previous one. Their points
        // are found again by exact position, as the same pixel always converts to the same value,
        // and keep their stored data under the new number.
        const bool reuse = index >= 3 && j < 2 && j < w.observationLists.size();
        std::map<std::pair<double, double>, size_t> byPosition;
        if (reuse)
            for (size_t k = 0; k < w.observationLists[j].size(); ++k)
                byPosition[{w.observationLists[j][k].x, w.observationLists[j][k].y}] = k;
        for (const TriPoint& p : tracks[j]) {
            auto it = reuse ? byPosition.find({p.x, p.y}) : byPosition.end();
            if (it != byPosition.end()) {
                TiePointObs& old = w.observationLists[j][it->second];
                old.pointName = CString(std::to_string(p.number));
                window[j].push_back(old);
            } else {
                window[j].push_back(newObservation(image, p, focus, pixelSize));
            }
        }
        sortByName(window[j]);
    }
    std::vector<double> homographies;
    CString error;
    const bool ok = index == 2 ? Fun_OrientFirstWindow(window, homographies, w.driverValues, w.groundPositions,
                                                       w.modelCentres, w.orientState, folder, error)
                               : Fun_OrientNextWindow(window, homographies, w.driverValues, w.groundPositions,
                                                      w.modelCentres, w.orientState, folder, error);
    if (!ok) {
        std::fprintf(stderr, "tilestitch: window not oriented (%s)\n", error.str().c_str());
        return index == 2 ? 1 : 2;
    }
    // Each homography has nine values. The first window adds all of them, a later one just the
    // first of its set.
    const size_t take = index == 2 ? homographies.size() / 9 : std::min<size_t>(1, homographies.size() / 9);
    for (size_t k = 0; k < take; ++k)
        w.imageTransforms.emplace_back(homographies.begin() + long(9 * k), homographies.begin() + long(9 * k + 9));
    // Images 2 and 3 become images 1 and 2 of the next window.
    w.observationLists = {window[1], window[2]};
    return 0;
}

// Takes one image through reading, matching, orientation and pasting. Returns 0 when it was taken
// in, otherwise the failure code of the orientation or 2 for an unreadable file. The first two
// images only collect features, since orientation needs three.
int Fun_MatchNewImage(CString imagePath, CString outputPath, CString worldPath, int index, MatchWindow& w, double focus,
                      double pixelSize, double srcGsd, double dstGsd, int feather, int previousResult, int band)
{
    // An image that vanished or does not read is dropped like a rejected one,
    // so the caller's ground positions stay in step with the window.
    CRasterImage image;
    if (!compat::FileExists(imagePath) || !image.Open(imagePath))
        return 2;
    ImageInfor info;
    info.path = imagePath;
    info.width = image.width;
    info.height = image.height;
    // From here on the image is in the window, even if its orientation fails below.
    w.windowImages.push_back(info);
    const RasterWindow all{0, 0, image.width, image.height};
    std::vector<uint8_t> pixels;
    int channels = image.bandCount;
    // Feature extraction takes 8-bit samples, so a chosen band or a 16-bit image is reduced to one
    // byte channel. Without a chosen band, 16-bit images use band 1.
    if (band >= 1 || image.bytesPerSample == 2) {
        image.ReadOneBand16(all, band >= 1 ? band : 1);
        image.ToByteImage(all);
        pixels = image.data8;
        channels = 1;
    } else {
        image.ReadWindow(all);
        pixels = image.data8;
    }
    image.Close();
    const TriLists tracks = w.AddImageFeatures(pixels.data(), all.width, all.height, channels, index, previousResult,
                                               band == 0);
    if (index <= 1) {
        w.gsdList.push_back(dstGsd);
        return 0;
    }
    const CString folder = Fun_WorkFolder(outputPath);
    compat::CreateFolder(folder);
    const int r = Fun_OrientWindow(folder, w, tracks, index, pixelSize, focus);
    if (r != 0)
        return r;
    std::vector<double> correction;
    if (index >= 3) {
        correction.assign(w.orientState.correction, w.orientState.correction + 9);
        w.gsdList.push_back(dstGsd);
    }
    auto mosaicItem = [&]() {
        ImageInfor m;
        // The path is looked up at each call, because the mosaic file may appear only after the
        // first update.
        m.path = compat::FileExists(outputPath) || band >= 1 ? outputPath : ReplaceExtension(outputPath, "gis.tif");
        return m;
    };
    const size_t n = w.windowImages.size();
    if (index == 2) {
        std::vector<ImageInfor> paste, images;
        std::vector<std::vector<double>> homographies;
        // The first window is pasted in two rounds: images 1 and 2 together, then image 3 onto the
        // mosaic they made.
        for (size_t i = 0; i < 3; ++i) {
            paste.push_back(w.windowImages[n - 3 + i]);
            images.push_back(w.windowImages[n - 3 + i]);
            homographies.push_back(w.imageTransforms[w.imageTransforms.size() - 3 + i]);
            if (i >= 1) {
                Fun_UpdateMosaic(paste, images, outputPath, worldPath, homographies, {}, srcGsd, dstGsd, w.gsdList,
                                 feather);
                paste = {mosaicItem()};
            }
        }
    } else {
        // Later only the new image is pasted, but the complete image and transform lists go along.
        std::vector<ImageInfor> paste = {mosaicItem(), w.windowImages.back()};
        Fun_UpdateMosaic(paste, w.windowImages, outputPath, worldPath, w.imageTransforms, correction, srcGsd, dstGsd,
                         w.gsdList, feather);
    }
    return 0;
}
