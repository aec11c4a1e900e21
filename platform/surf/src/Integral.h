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

    // The same responses for a wavelet that lies wholly inside the image
    // (x - side / 2 >= 0, x + side / 2 <= width, likewise for y): no clipping.
    double haarXInside(int x, int y, int side) const
    {
        const int h = side / 2;
        const double area = double(h) * double(2 * h);
        return sumInside(x, y - h, x + h, y + h) / area - sumInside(x - h, y - h, x, y + h) / area;
    }
    double haarYInside(int x, int y, int side) const
    {
        const int h = side / 2;
        const double area = double(2 * h) * double(h);
        return sumInside(x - h, y, x + h, y + h) / area - sumInside(x - h, y - h, x + h, y) / area;
    }
    bool holds(int x, int y, int side) const
    {
        const int h = side / 2;
        return x - h >= 0 && y - h >= 0 && x + h <= m_width && y + h <= m_height;
    }

    // The table itself: row y (0..height) starts at table() + y * stride().
    const double* table() const { return m_table.data(); }
    size_t stride() const { return size_t(m_width) + 1; }

private:
    double sumInside(int x0, int y0, int x1, int y1) const
    {
        const size_t w1 = stride();
        return m_table[size_t(y1) * w1 + size_t(x1)] - m_table[size_t(y0) * w1 + size_t(x1)] -
               m_table[size_t(y1) * w1 + size_t(x0)] + m_table[size_t(y0) * w1 + size_t(x0)];
    }

    int m_width = 0;
    int m_height = 0;
    std::vector<double> m_table;   // (width + 1) x (height + 1), first row and column 0
};

} // namespace surf
