// The mean radiance of the grey calibration board in one band image: the
// quadrilateral the operator drew, the rectangle inside it, and the
// vignetting-corrected radiance averaged over that rectangle.
#pragma once

#include <QString>
#include <QStringList>

namespace skyproc {
struct BandCalibration;
}

namespace boardradiance {

// Vertices with integer pixel coordinates (x, y), image y growing downward.
struct BoardQuad {
    int upperLeft[2] = {0, 0};
    int lowerLeft[2] = {0, 0};
    int upperRight[2] = {0, 0};
    int lowerRight[2] = {0, 0};
};

// Inclusive pixel bounds: left <= x <= right, top <= y <= bottom.
struct BoardRect {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool isEmpty() const { return left > right || top > bottom; }
};

// "x,y" as the region view writes it: x before the first ",", y after the
// last one, each truncated toward zero. False when either is no number.
bool parseVertex(const QString& text, int& x, int& y);

// Orders four vertices (in drawing order) into the board's corners: the two
// of smallest x form the left edge, the two of largest x the right edge, the
// smaller y of each edge being the upper corner.
BoardQuad sortQuadVertices(const int x[4], const int y[4]);

// The axis-aligned rectangle that lies inside the quadrilateral.
BoardRect changeRationalCoordinate(const BoardQuad& quad);

// Rectangle of four vertex strings; false when the list does not hold four
// readable vertices.
bool boardRectFromVertices(const QStringList& vertices, BoardRect& rect);

enum class Status { Ok, ReadError, EmptyRegion };

// Mean of (DN - black level) / (F x A0 / P(r)) over the rectangle clipped to
// the image (P the vignetting polynomial, F the exposure factor), reading
// band 1 of the image at path. The image's own size is used.
Status getHawkAreaDNAndLValue(const BoardRect& rect, const QString& path,
                              const skyproc::BandCalibration& cal, double& out);

// The message of a board whose mean is no valid radiance.
extern const QString kInvalidRadiance;

// Everything the calibration page does for one band: metadata, rectangle,
// mean. False with *error (naming the file) when it cannot be computed, or
// when the result is not a finite positive radiance.
bool bandRadiance(const QString& path, const QStringList& vertices, double& out, QString* error);

} // namespace boardradiance
