// Pair choice, descriptor matching, geometric filtering and the two pair
// files of a matched image pair, shared by both matching roads.
//
// .Index file (binary, little-endian): int32 first image index, int32
// second image index, int32 M, then M pairs of int32 feature numbers
// (first image, second image). Pair match file A&&B.txt (binary despite its
// name): the same three int32, then M records of four float64 x1, y1, x2,
// y2. A is the first image's file name, B the second's; the first image is
// the earlier one in the list.
#pragma once

#include "fastpair/FeatureFiles.h"
#include "fastpair/MatchRecords.h"
#include "fastpair/Records.h"

#include <utility>
#include <vector>

namespace fastpair {
constexpr int kNearestCandidates = 11;   // later images matched with one image, by position
constexpr int kMinPairMatches = 21;      // fewer leave no pair files
constexpr int kCloseMatchRadius = 20;
constexpr int kEpipolarThreshold = 8;
constexpr int kPairMatcherCapacity = 8192;
} // namespace fastpair

// The later images that image i is matched with: with positions the 11
// nearest in the plane (ties in list order; stores each later row's
// `distance` and `listIndex`), else every later image in list order.
FASTPAIR_EXPORT std::vector<int> Fun_ChooseCandidates(std::vector<ListFormat>& list, int i, bool hasPos);

// Match image i with its candidates, by position or all later images. Pairs
// whose .Index file exists are skipped.
FASTPAIR_EXPORT void Fun_MatchNearestImages(std::vector<ListFormat>& list, ListFormat record, int i,
                                            const std::vector<ImageFeatures>& features, CString matchDir);
FASTPAIR_EXPORT void Fun_MatchLaterImages(std::vector<ListFormat>& list, ListFormat record, int i,
                                          const std::vector<ImageFeatures>& features, CString matchDir);

// One pair (i earlier than j): match, filter, and write both files when at
// least 21 matches remain. Skipped when the pair's .Index file exists.
FASTPAIR_EXPORT void Fun_MatchPair(const std::vector<ListFormat>& list, int i, int j,
                                   const std::vector<ImageFeatures>& features, CString matchDir);
// Filters a fresh match list (close matches, epipolar and homography test);
// true when at least 21 matches remain.
FASTPAIR_EXPORT bool Fun_FilterPairMatches(std::vector<DoubCpoint>& matches);
// Fun_FilterPairMatches, then writes both pair files when it passes; true
// when they were written.
FASTPAIR_EXPORT bool Fun_KeepPairMatches(std::vector<DoubCpoint>& matches, CString indexPath, CString matchPath,
                                         int first, int second);

// Descriptor matching of two images (distance 0.7, ratio 0.7, mutual best
// on unit descriptors); false when the SIFT layer has no context.
FASTPAIR_EXPORT bool Fun_GpuMatchPair(const ImageFeatures& first, const ImageFeatures& second,
                                      std::vector<DoubCpoint>& matches);
// Removes every match whose points lie within `radius` of an earlier
// match's points in both images.
FASTPAIR_EXPORT void Fun_RemoveCloseMatches(std::vector<DoubCpoint>& matches, int radius);
// RANSAC fundamental matrix (threshold in pixels, confidence 0.95); mode 1
// then keeps the least-median homography's inliers (threshold 10). Fewer
// than 10 matches or inliers leave the list unchanged.
FASTPAIR_EXPORT void Fun_FilterMatchesRansac(std::vector<DoubCpoint>& matches, int threshold, int mode);

// Pair file paths of two list rows.
FASTPAIR_EXPORT CString PairIndexPath(CString matchDir, CString firstImagePath, CString secondImagePath);
FASTPAIR_EXPORT CString PairMatchPath(CString matchDir, CString firstImagePath, CString secondImagePath);

// Writers (the file appears whole or not at all; false when it could not be
// written) and readers (false for a missing, short or malformed file).
FASTPAIR_EXPORT bool Write_IndexFile(CString path, const std::vector<DoubCpoint>& matches, int first, int second);
FASTPAIR_EXPORT bool Write_MatchFile(CString path, const std::vector<DoubCpoint>& matches, int first, int second);
FASTPAIR_EXPORT bool Read_IndexFile(CString path, int& first, int& second, std::vector<std::pair<int, int>>& keys);
FASTPAIR_EXPORT bool Read_MatchFile(CString path, int& first, int& second, std::vector<DoubCpoint>& matches);
