/*
 * Builds the summed-area table in one pass over the pixels and answers box queries from four of
 * its entries. The constructor leaves the extra first row and column at zero, so a box touching
 * the top or left border needs no special case. The Haar responses go through mean, which clips
 * the box, takes its sum and divides by the area left.
 */
#include "Integral.h"

#include <algorithm>

namespace surf {

Integral::Integral(const GreyImage& image)
{
    // A null or empty image leaves both sizes at 0 and the table empty; Detect returns early on
    // that width.
    if (!image.data || image.width <= 0 || image.height <= 0)
        return;
    m_width = image.width;
    m_height = image.height;
    const size_t w1 = size_t(m_width) + 1;
    m_table.assign(w1 * (size_t(m_height) + 1), 0.0);
    for (int y = 0; y < m_height; ++y) {
        const unsigned char* row = image.data + size_t(y) * image.stride;
        double run = 0.0;
        double* above = &m_table[size_t(y) * w1];
        double* here = &m_table[size_t(y + 1) * w1];
        for (int x = 0; x < m_width; ++x) {
            run += row[x];
            // For rows 1 2 and 3 4, the last entry is 3 from above plus a run of 7, so 10.
            here[x + 1] = above[x + 1] + run;
        }
    }
}

double Integral::sum(int x0, int y0, int x1, int y1) const
{
    x0 = std::clamp(x0, 0, m_width);
    x1 = std::clamp(x1, 0, m_width);
    y0 = std::clamp(y0, 0, m_height);
    y1 = std::clamp(y1, 0, m_height);
    if (x1 <= x0 || y1 <= y0)
        return 0.0;
    const size_t w1 = size_t(m_width) + 1;
    return m_table[size_t(y1) * w1 + size_t(x1)] - m_table[size_t(y0) * w1 + size_t(x1)] -
           m_table[size_t(y1) * w1 + size_t(x0)] + m_table[size_t(y0) * w1 + size_t(x0)];
}

double Integral::mean(int x0, int y0, int x1, int y1) const
{
    const int cx0 = std::clamp(x0, 0, m_width), cx1 = std::clamp(x1, 0, m_width);
    const int cy0 = std::clamp(y0, 0, m_height), cy1 = std::clamp(y1, 0, m_height);
    const double area = double(cx1 - cx0) * double(cy1 - cy0);
    return (cx1 > cx0 && cy1 > cy0) ? sum(cx0, cy0, cx1, cy1) / area : 0.0;
}

double Integral::haarX(int x, int y, int side) const
{
    const int h = side / 2;
    return mean(x, y - h, x + h, y + h) - mean(x - h, y - h, x, y + h);
}

double Integral::haarY(int x, int y, int side) const
{
    const int h = side / 2;
    return mean(x - h, y, x + h, y + h) - mean(x - h, y - h, x + h, y);
}

} // namespace surf
