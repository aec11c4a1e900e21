// CAffineTrans: the affine operations of the strip mosaic. A transform is
// six doubles a0 .. a5 with (x, y) -> (a0 x + a1 y + a2, a3 x + a4 y + a5);
// the identity is (1, 0, 0, 0, 1, 0). The object holds nothing its
// operations read.
#pragma once

#include "fastpair/Records.h"

#include <array>
#include <utility>
#include <vector>

struct CvPoint2D64f;

using AffineParams = std::array<double, 6>;
constexpr AffineParams kIdentityAffine = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};

// What drawing one image into the mosaic came to.
enum class WarpResult {
    Drawn,            // the window was written (or nothing of the image fell on the canvas)
    Unreadable,       // the image could not be opened or read
    OffCanvas,        // its window lies wholly outside the canvas: nothing written
    Singular,         // a transform cannot be inverted
    BandMismatch,     // the mosaic holds another band count
    WriteFailed,      // the window could not be written
};

class FASTPAIR_EXPORT CAffineTrans
{
public:
    CAffineTrans() = default;
    ~CAffineTrans() = default;

    // Least-squares fit targets ~ transform(sources), from the start values
    // (1, 0, mean shift, 0, 1, mean shift). While more than 30 pairs remain,
    // every pass drops the pair of the largest residual from both lists;
    // passes go on while an increment exceeds 1e-6. `out` gets a0 .. a5.
    // False, with `out` the identity, when the lists are empty or unequal or
    // the normal matrix is singular (fewer than three pairs, sources on one
    // line).
    bool Fun_AffineLSQ(std::vector<CvPoint2D64f>& targets, std::vector<CvPoint2D64f>& sources, double out[6]);

    // C[i] = T[r] ... T[i] for i >= r, T[r-2] ... T[i] for i <= r - 2 and
    // T[r-1] at the centre position r (counted from 1); T[i] maps element i
    // into its neighbour toward the centre. C is resized to n.
    void Fun_ChainTrans(const std::vector<AffineParams>& T, std::vector<AffineParams>& C, int n, int centrePosition);

    // Canvas (W, H) holding every element's corners (sizes in element order,
    // corners rounded as (int)(v + 0.5)), with the origin (minX, minY) <= 0:
    // canvas pixel (u, v) is the point (u + minX, v + minY) of the centre frame.
    std::pair<int, int> Fun_GetMosaicExtent(std::vector<std::pair<int, int>> sizes, const std::vector<AffineParams>& C,
                                            int& minX, int& minY);

    // Draws the image of `record` (read whole at the scale g / h, or 1 when
    // that is 0 or not finite) into the W x H mosaic at `mosaicPath` by
    // inverse mapping with nearest-neighbour sampling: image pixel ->
    // `inner` -> minus (bx, by) -> `outer` (when given) -> minus (ox, oy) ->
    // canvas pixel. Only a window about the image's footprint (four image
    // widths by four heights, clipped to the canvas) is read and written.
    // overlay 0 fills the window (the image's first drawing); otherwise only
    // non-zero samples are pasted over the mosaic (which starts from zeros
    // when it does not exist yet). The mosaic is created with the image's
    // band count by its first write.
    WarpResult Fun_WarpToMosaicTwo(CString mosaicPath, ListFormat record, int W, int H, int bx, int by, int ox,
                                   int oy, const AffineParams& inner, const AffineParams* outer, int overlay, double g,
                                   double h);
};

// (x, y) through a transform.
inline void ApplyAffine(const AffineParams& a, double x, double y, double& ox, double& oy)
{
    ox = a[0] * x + a[1] * y + a[2];
    oy = a[3] * x + a[4] * y + a[5];
}
