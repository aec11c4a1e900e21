// The strip road of COrderMatch (Fun_MatchImage): its matching stage, which
// pairs every image with the next one of its strip and with the nearest one
// of the next strip and leaves a pair match file per pair, and its mosaic
// passes, which chain affine transforms to each strip's centre image and to
// the block's centre strip, write the strip transform files and the world
// file, and draw "Mosic.tif".
//
// Names: a within-strip pair file is MatchIndex/<A>&&<B>.txt, a between-
// strip one MatchIndexBet/<A>&&<B>.txt with the companion
// MatchIndexBet/<A>&&<B>Trans.txt, A and B the file names of the images'
// paths (A earlier in its strip or in the earlier strip). Coordinates in
// pair files are full-resolution image pixels.
#pragma once

#include "fastpair/AffineTrans.h"
#include "fastpair/FeatureFiles.h"
#include "fastpair/MatchRecords.h"
#include "fastpair/Records.h"

#include <vector>

using StripList = std::vector<std::vector<ListFormat>>;
using BetStripLists = std::vector<std::vector<CString>>;   // per strip pair (k, k+1): one path per image of strip k

namespace fastpair {
constexpr double kNoPartner = 99999999.0;   // distance to beat in the search of the next strip
constexpr int kImageFitRuns = 10;           // affine fits of an image pair
constexpr int kStripFitRuns = 100;          // affine fits of a strip pair
// Endings of the status lines of a link drawn as the identity (no pair file,
// no points or no fit) and of an image left out of the mosaic.
constexpr const char* kIdentityLinkNote = "按单位变换拼接";
constexpr const char* kNotDrawnNote = "未拼接";
} // namespace fastpair

// Matching stage: sizes (dropping missing images), features, strips, the
// pairs within and between strips. Returns the reduction factor.
FASTPAIR_EXPORT double Fun_MatchStrips(ProcessInput input, std::vector<ListFormat>& list, CString featuresDir,
                                       CString matchDir, CString betDir, BetStripLists& betLists, StripList& strips);
// A new strip at every change of strip id, in list order.
FASTPAIR_EXPORT void Fun_SplitStrips(const std::vector<ListFormat>& list, StripList& strips);
FASTPAIR_EXPORT void Fun_MatchInStrip(ProcessInput input, std::vector<ListFormat>& strip, CString featuresDir,
                                      CString matchDir, double factor);
// Image i with image i + 1 (whose distance and listIndex are set); an
// existing pair file is kept. 21 filtered matches or more are refined by
// least squares and written.
FASTPAIR_EXPORT void Fun_MatchInStripPair(std::vector<ListFormat>& strip, ListFormat record, int i,
                                          const std::vector<ImageFeatures>& features, CString matchDir, double factor);
FASTPAIR_EXPORT BetStripLists Fun_MatchBetStrips(ProcessInput input, const StripList& strips, CString featuresDir,
                                                 CString betDir, double factor);
FASTPAIR_EXPORT std::vector<CString> Fun_MatchBetStripPair(ProcessInput input, const std::vector<ListFormat>& stripK,
                                                           const std::vector<ListFormat>& stripNext,
                                                           CString featuresDir, CString betDir, double factor);
// Image i of strip k with the nearest image of strip k + 1 (the earlier one
// on a tie; the first one without positions). Deletes the pair's Trans.txt
// companion, keeps an existing pair file, and returns the pair file's path
// (also when too few matches left none), empty when strip k + 1 is empty.
FASTPAIR_EXPORT CString Fun_MatchBetStripImage(const std::vector<ListFormat>& stripNext, ListFormat record, int i,
                                               const std::vector<ImageFeatures>& featuresK,
                                               const std::vector<ImageFeatures>& featuresNext, CString betDir,
                                               double factor);

// Strip pass: transforms of the strip's images to its centre image, the
// strip transform file, and the strip's side of the Trans.txt companions.
// A pair whose file is missing or whose fit fails is linked by the
// identity, with a status line. Returns the centre image's record.
FASTPAIR_EXPORT ListFormat Fun_ChainStripImages(ProcessInput input, const std::vector<ListFormat>& strip,
                                                CString matchDir, const BetStripLists& betLists, CString imgCoorDir);
// The block's geometry: each strip's transform into the centre strip's
// mosaic frame (from the Trans.txt companions, a strip pair without points
// or fit linked by the identity with a status line), the canvas size and
// its origin (minX, minY) in that frame. One strip: the identity and a
// canvas of 0 x 0 (the strip's own size applies).
struct FASTPAIR_EXPORT BlockLayout
{
    std::vector<AffineParams> S;
    int W = 0;
    int H = 0;
    int minX = 0;
    int minY = 0;
};
FASTPAIR_EXPORT BlockLayout Fun_BlockLayout(ProcessInput input, CString imgCoorDir, const StripList& strips,
                                            const BetStripLists& betLists);
// The strip transform file of a strip (named by its first image's strip id).
FASTPAIR_EXPORT CString StripCoorPath(CString imgCoorDir, const std::vector<ListFormat>& strip);

// Block pass: Fun_BlockLayout, "Mosic.tfw" and "Mosic.tif" (drawn into a
// temporary file put in place once every window was written).
FASTPAIR_EXPORT void Fun_MosicStrips(ProcessInput input, CString imgCoorDir, const StripList& strips,
                                     const BetStripLists& betLists, CString mosaicPath, CString worldPath,
                                     const std::vector<ListFormat>& centres);

// Fits of the transform of the farther element F into the frame of the
// nearer one N (direction 0: N is side A of the matches). The image form
// scales the matches by imageGsd / mosaicGsd (1 when 0) first and fits ten
// times, the strip form fits a hundred times on strip-mosaic pixels. False,
// with `out` the identity, when a fit is singular.
FASTPAIR_EXPORT bool Fun_EstimateImageTrans(std::vector<DoubCpoint> matches, double imageGsd, double mosaicGsd,
                                            double out[6], int direction);
FASTPAIR_EXPORT bool Fun_EstimateTransScaled(std::vector<DoubCpoint> matches, int direction, double out[6],
                                             double scale);
FASTPAIR_EXPORT bool Fun_EstimateStripTrans(std::vector<DoubCpoint> matches, double out[6], int direction);
FASTPAIR_EXPORT bool Fun_EstimateTrans(std::vector<DoubCpoint> matches, int direction, double out[6]);

// "Mosic.tfw": mosaicGsd, 0, 0, -mosaicGsd and the centre of the mosaic's
// upper-left pixel, from the centre image's position and size and the
// canvas origin (minX, minY) in the centre image's frame. False when the
// file could not be written.
FASTPAIR_EXPORT bool Write_MosicTfw(CString path, const ListFormat& centre, double imageGsd, double mosaicGsd,
                                    int minX, int minY);
// Appends every line of a text file; nothing when it cannot be opened.
FASTPAIR_EXPORT void Read_TextLines(CString path, std::vector<CString>& lines);

// imageGsd / mosaicGsd, or 1 when that is 0 or not finite.
FASTPAIR_EXPORT double MosaicRatio(double imageGsd, double mosaicGsd);
// The centre of n elements: int((n + 1) / 2) - 1.
inline int CentreIndex(int n) { return int((n + 1) * 0.5) - 1; }
