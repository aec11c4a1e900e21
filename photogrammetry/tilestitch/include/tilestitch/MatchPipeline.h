// The match pipeline of the local-adjustment mosaics: features of each new
// image into a three-slot window, matches with the previous image, tie
// points seen in three consecutive images, orientation of the window and
// the mosaic update.
#pragma once

#include "tilestitch/Features.h"
#include "tilestitch/Orientation.h"

#include <vector>

struct TriPoint
{
    double x = 0, y = 0;   // pixels (photo units after Fun_PixelToPhoto, y up)
    int32_t number = 0;
};
using TriLists = std::vector<std::vector<TriPoint>>;

// Everything a match road keeps between images: the three feature slots,
// the two latest pair match lists, the window images and the orientation
// state (a folder job's MosaicJob and the frame calls' library state hold one).
struct MatchWindow
{
    FeatureSet featureSlots[3];
    std::vector<DMpoint> previousPairMatches, currentPairMatches;
    std::vector<ImageInfor> windowImages;
    std::vector<std::vector<double>> imageTransforms;   // ground homographies, one per oriented image
    ObsLists observationLists;                          // the last two oriented images
    OrientState orientState;
    std::vector<double> driverValues;                   // plane homographies
    std::vector<GroundPos> groundPositions;
    std::vector<GroundPos> modelCentres;
    std::vector<double> gsdList;
    // Slot 1 to slot 0 and slot 2 to slot 1.
    void ShiftFeatureWindow();
    // Features of image `index` into slot min(index, 2) (none when the SIFT
    // layer refuses: nothing of another image is ever matched in its place),
    // its matches with the image before it, and from index 2 on the
    // three-image tracks. filterLater: filter the current pair also from
    // index 3 on.
    TriLists AddImageFeatures(const uint8_t* pixels, int width, int height, int channels, int index,
                              int previousResult, bool filterLater);
};

// Appends the three point lists (A, B, C) of the A-B and B-C matches.
TILESTITCH_EXPORT void Fun_BuildTriTracks(std::vector<DMpoint> ab, std::vector<DMpoint> bc, TriLists& out);
TILESTITCH_EXPORT void Fun_PixelToPhoto(std::vector<TriPoint>& points, const ImageInfor& image, double pixelSize);
// Orients the window of the last three images (index 2: first window);
// 0 oriented, 1 first window failed, 2 later window failed.
TILESTITCH_EXPORT int Fun_OrientWindow(CString folder, MatchWindow& w, TriLists tracks, int index, double pixelSize,
                                       double focus);
// One image of a folder job: 0 go on, 1 drop the oldest window image, 2 drop
// this image. band 0: all bands as 8 bits; band k >= 1: band k of a 16-bit
// stack scaled to 8 bits (multi-band road).
TILESTITCH_EXPORT int Fun_MatchNewImage(CString imagePath, CString outputPath, CString worldPath, int index,
                                        MatchWindow& w, double focus, double pixelSize, double srcGsd, double dstGsd,
                                        int feather, int previousResult, int band = 0);
// The working folder of an output: its folder followed by "/Detail".
TILESTITCH_EXPORT CString Fun_WorkFolder(const CString& outputPath);
