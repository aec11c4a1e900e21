// CCorectInstrip: refinement and filtering of tie-point pairs between two
// overlapping images by area matching of small grey windows: least-squares
// matching (LS_*), and the correlation search between strips. Positions are
// pixels, x the column and y the row of the image as read. Point lists are
// parallel: index i of the left list pairs with index i of the right list.
// Operations run on the caller's thread; datasets stay the caller's.
#pragma once

#include "fastpair/MatchRecords.h"
#include "fastpair/Point.h"

#include <vector>

class GDALDataset;

class FASTPAIR_EXPORT CCorectInstrip
{
public:
    // Presets 1 to 4 (margin, search radius, window half side, least-squares
    // threshold); any other preset takes preset 1's values.
    explicit CCorectInstrip(int preset = 1);
    CCorectInstrip& operator=(const CCorectInstrip& other) = default;

    // Least-squares matching of the pairs of two images of one strip, turned
    // by `angle` (90, 180 or 270; else not turned); keeps the pairs whose
    // correlation reaches lsmThreshold, the right point moved to the match.
    // A grey read that fails shows "图像转换灰度失败".
    void LS_Match_InStripSift(GDALDataset* left, GDALDataset* right, std::vector<Point>& leftPts,
                              std::vector<Point>& rightPts, int cols, int rows, int angle);
    // The same on two whole grey images of width x height (rows padded to
    // 4 bytes), the left start truncated to whole pixels.
    void LS_Match_InStripSift(const unsigned char* left, const unsigned char* right, std::vector<Point>& leftPts,
                              std::vector<Point>& rightPts, int cols, int rows, int width, int height);
    // As the buffer form above with the left start kept exact.
    void LS_Match_BetStripSift(const unsigned char* left, const unsigned char* right, std::vector<Point>& leftPts,
                               std::vector<Point>& rightPts, int cols, int rows, int width, int height);
    // Keeps, unchanged, the matches that least-squares matching confirms
    // with a correlation of at least 0.85 and that lie on no no-data pixel.
    void LS_Match_ChangePoint_new(GDALDataset* first, GDALDataset* second, std::vector<DoubCpoint>& pairs, int unused1,
                                  int unused2);
    // Drops pairs whose left and right points lie in opposite x order; the
    // lists come back in reversed order. Always true.
    bool DeletePtByCoor(std::vector<Point>& leftPts, std::vector<Point>& rightPts);

    // Pairs the points by name, then moves each right point to the whole
    // pixel of best correlation within `radius` and keeps the pairs whose
    // best correlation exceeds corrThreshold (datasets) or reaches it
    // (buffers, whose windows are enhanced first).
    void Coorletion_Match_BetStripsift(GDALDataset* left, GDALDataset* right, std::vector<Point>& leftPts,
                                       std::vector<Point>& rightPts, int radius, int cols, int rows, int angle);
    void Coorletion_Match_BetStripsift(const unsigned char* left, const unsigned char* right,
                                       std::vector<Point>& leftPts, std::vector<Point>& rightPts, int radius, int cols,
                                       int rows, int width, int height);
    // Normalised cross-correlation of a cols x rows window about (xl, yl) of
    // the left image and (xr, yr) of the right one (both width x height,
    // rows padded to 4 bytes); 0 when a window leaves its image or is flat.
    double CalcCorrelation(const unsigned char* left, const unsigned char* right, int xl, int yl, int xr, int yr,
                           int cols, int rows, int width, int height);

    int matchRows = 11;
    int matchCols = 11;
    int margin = 25;
    int searchRadius = 11;
    int halfWindow = 21;
    float corrThreshold = 0.85f;
    float lsmThreshold = 0.925f;
};
