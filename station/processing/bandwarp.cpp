/*
 * Resamples band 1 of an image through a 3x3 homography and writes it as a one-band 16-bit TIFF.
 * warpBandImage does the file work: it checks its arguments, reads the pixels into memory, has
 * warpRaster compute the new raster and then puts the finished file in place. warpRaster visits
 * the output pixels, takes each back to the input with the matrix from invert3 and blends four
 * input pixels there, leaving 0 where the input has nothing to give. The identity test and the
 * frame clearing are separate helpers that this path does not call.
 */
#include "skylookprocessing/bandwarp.h"
#include "gdalhelpers.h"
#include "skylookprocessing/processingpaths.h"

#include <QDebug>
#include <QFile>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>

namespace skyproc {

namespace {

// Inverse of a 3x3 matrix; false when it is singular.
bool invert3(const double m[9], double inv[9])
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    // Cofactors of the first row: they give the determinant and, divided by it, the first column
    // of the inverse.
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    // The test is exact, so a nearly singular matrix still passes; NaN or infinite entries that
    // reach the determinant are refused here.
    if (det == 0.0 || !std::isfinite(det))
        return false;
    const double s = 1.0 / det;
    inv[0] = A * s;
    inv[1] = -(b * i - c * h) * s;
    inv[2] = (b * f - c * e) * s;
    inv[3] = B * s;
    inv[4] = (a * i - c * g) * s;
    inv[5] = -(a * f - c * d) * s;
    inv[6] = C * s;
    inv[7] = -(a * h - b * g) * s;
    inv[8] = (a * e - b * d) * s;
    return true;
}

} // namespace

// Compares exactly, without tolerance: the identity scaled by 2 gives false, although it maps
// points the same way.
bool isIdentityHomography(const QList<double>& homography)
{
    static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return homography.size() == 9 && std::equal(homography.begin(), homography.end(), kIdentity);
}

// Zeroes the outermost rows and columns in place. A raster under 3 pixels in either direction has
// no inner pixels, so it is zeroed whole; a 4x4 raster keeps its middle 2x2.
void clearOuterFrame(uint16_t* raster, int w, int h)
{
    if (w < 3 || h < 3) {
        std::fill(raster, raster + size_t(w) * h, uint16_t(0));
        return;
    }
    std::fill(raster, raster + w, uint16_t(0));
    std::fill(raster + size_t(h - 1) * w, raster + size_t(h) * w, uint16_t(0));
    for (int y = 1; y < h - 1; ++y) {
        raster[size_t(y) * w] = 0;
        raster[size_t(y) * w + w - 1] = 0;
    }
}

// The homography maps input positions to output positions, row by row in the list. Input and
// output must be separate buffers, because output is resized and zeroed before input is read.
// False means only that the list does not hold nine values.
bool warpRaster(const uint16_t* input, int w, int h, const QList<double>& homography,
                std::vector<uint16_t>& output)
{
    output.assign(size_t(w) * h, 0);
    if (homography.size() != 9)
        return false;
    double H[9], Hi[9];
    for (int i = 0; i < 9; ++i)
        H[i] = homography[i];
    if (!invert3(H, Hi))
        return true; // a singular homography maps nothing: all pixels stay 0
    static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (std::equal(H, H + 9, kIdentity)) {
        // The identity samples every inner pixel at its own place (the weights
        // of its neighbours are 0) and leaves the outermost rows and columns 0:
        // a copy of the inner pixels gives the same output.
        if (w < 3 || h < 3)
            return true;
        cv::parallel_for_(cv::Range(1, h - 1), [&](const cv::Range& range) {
            for (int y = range.start; y < range.end; ++y)
                std::copy(input + size_t(y) * w + 1, input + size_t(y) * w + w - 1, output.data() + size_t(y) * w + 1);
        });
        return true;
    }
    // Rows can run in parallel without locking: each writes only its own part of output, and the
    // input and the inverse are only read.
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            uint16_t* out = output.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                // With homography 1,0,5, 0,1,0, 0,0,1 the inverse has -5 in Hi[2], so output x =
                // 10 reads input X = 5: the picture moves right by 5.
                const double q1 = Hi[0] * x + Hi[1] * y + Hi[2];
                const double q2 = Hi[3] * x + Hi[4] * y + Hi[5];
                const double q3 = Hi[6] * x + Hi[7] * y + Hi[8];
                // Perspective division: a homography is defined up to scale.
                if (q3 == 0.0)
                    continue;
                const double X = q1 / q3;
                const double Y = q2 / q3;
                // Written as a negated condition so that a NaN coordinate is skipped too, before
                // the conversion to int.
                if (!(X >= 1.0 && Y >= 1.0 && X < w - 1 && Y < h - 1))
                    continue;
                const int ix = int(std::floor(X));
                const int iy = int(std::floor(Y));
                // The cell's right and lower neighbours must exist and the last
                // column and row never start a cell (as with the full camera frame).
                if (ix < 1 || iy < 1 || ix > w - 2 || iy > h - 2 || ix + 1 >= w || iy + 1 >= h)
                    continue;
                const double fx = X - ix, fy = Y - iy;
                const uint16_t* p = input + size_t(iy) * w + ix;
                // The weights sum to 1, so the result stays within the range of the four pixels
                // and fits 16 bits. The cast drops the fraction: 10 and 13 at fx = 0.5, fy = 0
                // give 11.5, stored as 11.
                const double v = (1 - fx) * (1 - fy) * p[0] + fx * (1 - fy) * p[1]
                    + (1 - fx) * fy * p[w] + fx * fy * p[w + 1];
                out[x] = uint16_t(v);
            }
        }
    });
    return true;
}

bool warpBandImage(const QString& inputPath, const QString& outputPath,
                   const QList<double>& homography, QString* error)
{
    auto fail = [&](const QString& why) {
        qDebug().noquote() << "warpBandImage>>>" << why;
        if (error)
            *error = why;
        return false;
    };
    if (homography.size() != 9)
        return fail(QStringLiteral("band homography must hold nine values (%1 given)").arg(homography.size()));
    if (isSameFileAsAny(outputPath, {inputPath}))
        return fail(QStringLiteral("output would overwrite its input: %1").arg(outputPath));
    GdalDataset in = openRaster(inputPath);
    if (!in || in->GetRasterCount() < 1)
        return fail(QStringLiteral("cannot open band image %1").arg(inputPath));
    const int w = in->GetRasterXSize();
    const int h = in->GetRasterYSize();
    std::vector<uint16_t> src(size_t(w) * h);
    if (in->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, src.data(), w, h, GDT_UInt16, 0, 0) != CE_None)
        return fail(QStringLiteral("cannot read band image %1").arg(inputPath));
    in.reset();

    std::vector<uint16_t> dst;
    // The result needs no check, since the nine values were verified above.
    warpRaster(src.data(), w, h, homography, dst);

    AtomicFile out(outputPath);
    {
        // The dataset lives in its own block and is closed before the commit, so that a failed
        // flush is noticed while the file still has its temporary path.
        GdalDataset ds = createTiff(out.tempPath(), w, h, 1, GDT_UInt16);
        if (!ds)
            return fail(QStringLiteral("cannot create %1").arg(outputPath));
        if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, w, h, dst.data(), w, h, GDT_UInt16, 0, 0) != CE_None)
            return fail(QStringLiteral("cannot write %1").arg(outputPath));
        QString why;
        if (!closeDataset(ds, outputPath, &why))
            return fail(why);
    }
    if (!out.commit())
        return fail(QStringLiteral("cannot place %1").arg(outputPath));
    return true;
}

} // namespace skyproc
