// Grey images and point windows of the area-matching operations.
#pragma once

#include <memory>
#include <vector>

class GDALDataset;

namespace fastpair {

// A whole 8-bit grey image, rows padded to 4 bytes.
struct GreyImage
{
    std::unique_ptr<unsigned char[]> pixels;
    int width = 0;
    int height = 0;
    static int strideOf(int w) { return ((w * 8 + 31) / 32) * 4; }
    int stride() const { return strideOf(width); }
};

// A square window cut about a point: side 2 * halfWindow + 1, its origin in
// the image, rows padded to 4 bytes.
struct Window
{
    std::vector<unsigned char> pixels;
    int originX = 0;
    int originY = 0;
    int side = 0;
    int stride() const { return GreyImage::strideOf(side); }
    unsigned char at(int x, int y) const
    {
        return (x >= 0 && y >= 0 && x < side && y < side) ? pixels[size_t(y * stride() + x)] : 0;
    }
};

// The dataset's whole image as grey (one band as it is, three weighted).
bool ReadGrey(GDALDataset* dataset, GreyImage& image);
// Turns by 90 (left), 180 or 270 (right) degrees; other angles change nothing.
bool TurnGrey(GreyImage& image, int angle);
// Copies the window about (x, y), centred on its rounded pixel; false when
// it does not lie inside the image.
bool CutWindow(const unsigned char* grey, int width, int height, double x, double y, int halfWindow, Window& window);
// Normalised cross-correlation of two cols x rows blocks (the first pixel of
// each given, with its row stride); 0 when either block is flat.
double BlockCorrelation(const unsigned char* left, int leftStride, const unsigned char* right, int rightStride, int cols,
                        int rows);
// margin <= x <= width - margin and the same for y and height.
bool InsideMargin(double x, double y, int width, int height, int margin);

} // namespace fastpair
