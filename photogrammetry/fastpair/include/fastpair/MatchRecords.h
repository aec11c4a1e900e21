// Records the matching stages pass around: a feature's keypoint as loaded
// from a .GPU file, one matched point pair, and the small matrix helpers of
// the least-squares code.
#pragma once

#include "fastpair/FastpairExport.h"

#include "compat/cstring.h"

#include <array>
#include <vector>

struct ListFormat;

// A feature of a .GPU file: position in the (reduced) image the features
// were extracted from, the feature's number in its file, and a value
// nothing reads.
struct FASTPAIR_EXPORT GpuKeypoint
{
    float x = 0.0f;
    float y = 0.0f;
    float index = 0.0f;   // exact up to 2^24 features
    float unused = 0.0f;
};

// One matched point pair: (x1, y1) in image A, (x2, y2) in image B (column
// and row), the two feature numbers, and ground coordinates.
struct FASTPAIR_EXPORT DoubCpoint
{
    struct IntPoint
    {
        int x = 0;
        int y = 0;
    };

    IntPoint pt1;   // not used by the matching stages
    IntPoint pt2;
    double x1 = 0.0, y1 = 0.0;
    double x2 = 0.0, y2 = 0.0;
    CString label;
    int key1 = 0;   // feature number in image A's feature file
    int key2 = 0;   // feature number in image B's feature file
    double X1 = 0.0, Y1 = 0.0, X2 = 0.0, Y2 = 0.0;
};

// Row-major double matrices, and the files the strip mosaic passes hand on;
// the operations depend on their arguments only.
//
// Strip transform file (ImgCoor/<strip id>.txt), text: the first line
// "W\tH\tw0\th0\tminX\tminY" (strip mosaic size, its first image's size
// and the strip's offset, mosaic pixels), then per image of the strip its
// transform into the strip's centre frame, six "%lf\t" and a line end.
// Trans.txt companion of a between-strip pair file: the pair file's layout
// with side A in strip-mosaic pixels of its strip once that strip's pass
// ran, side B once the next strip's pass ran.
class FASTPAIR_EXPORT CMatchUtil
{
public:
    // dst (cols x rows) = transpose of src (rows x cols).
    void MatTranspose(const double* src, double* dst, int rows, int cols);
    // P (rows x cols) = L (rows x inner) * R (inner x cols); returns 0.
    int MatMultiply(const double* L, const double* R, double* P, int rows, int inner, int cols);

    // A pair file into `matches` (replaced, or appended to); false, with
    // nothing changed, for a missing, short or malformed file.
    bool Read_MatchFile(CString path, int& first, int& second, int& count, std::vector<DoubCpoint>& matches);
    bool Read_MatchFileAppend(CString path, int& first, int& second, int& count, std::vector<DoubCpoint>& matches);

    // The between-strip pair files of the strip's images get their side in
    // strip-mosaic pixels (C[i] of image i at `ratio`, minus the offset)
    // into their Trans.txt companions. False when a companion could not be
    // written.
    bool Fun_TransBetStripPoints(const std::vector<std::array<double, 6>>& C, const std::vector<ListFormat>& strip,
                                 const std::vector<std::vector<CString>>& betLists, int minX, int minY, double ratio);
    // One side (0: A, 1: B) of one pair file; the companion, when it exists,
    // is read in place of the pair file. A missing pair file leaves a
    // companion of no record.
    bool Fun_TransBetStripSide(const std::array<double, 6>& C, CString pairPath, int minX, int minY, int side,
                               double ratio);

    // The strip transform file: the head line starts the file anew, each
    // row is added after it; the file is replaced whole each time (false
    // when it could not be).
    bool Write_StripCoorHead(CString path, int W, int H, int w0, int h0, int minX, int minY);
    bool Write_StripCoorRow(CString path, const std::array<double, 6>& row);
    // Readers; a file that cannot be read leaves the outputs as they were
    // (the row list is cleared in any case) and gives false.
    bool Read_StripCoorSize(CString path, int& W, int& H);
    bool Read_StripCoorOffset(CString path, int& minX, int& minY);
    bool Read_StripCoorFile(CString path, std::vector<std::array<double, 2>>& offsets,
                            std::vector<std::array<double, 6>>& rows);
    bool Read_StripCoorFileSize(CString path, std::vector<std::array<double, 2>>& offsets,
                                std::vector<std::array<double, 6>>& rows, int& W, int& H);
};
