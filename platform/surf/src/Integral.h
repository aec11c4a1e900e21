// The summed-area table of a grey image, box sums and means over it, and
// the Haar wavelet responses that orientation and descriptor sample.
#pragma once

#include "surf/Surf.h"

#include <vector>

namespace surf {

class Integral
{
public:
    explicit Integral(const GreyImage& image);

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Sum over columns [x0, x1) and rows [y0, y1), clipped to the image.
    double sum(int x0, int y0, int x1, int y1) const;
    // Mean over the clipped box; 0 when nothing of it lies in the image.
    double mean(int x0, int y0, int x1, int y1) const;

    // Haar responses of side `side` (even) about pixel (x, y): right half
    // minus left half, bottom half minus top half, as means, so a box cut by
    // the border still gives a fair value.
    double haarX(int x, int y, int side) const;
    double haarY(int x, int y, int side) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<double> m_table;   // (width + 1) x (height + 1), first row and column 0
};

} // namespace surf
