/*
 * Turns an XML file of image orientations into ImageData records and finds which of those images
 * see a given ground point. readEO parses the file, then move makes the positions relative to the
 * first image, and ComputM_P derives rotation, angles and projection matrix from the shifted
 * positions, so that order matters. GetImagebyPt takes unshifted coordinates and subtracts the
 * same offset before projecting.
 */
#include "patrolcore/Ko_EOData.h"

#include "AscGrid.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

void Ko_EOData::clear()
{
    path.clear();
    images.clear();
    xoffset = yoffset = 0;
}

namespace {

double number(QXmlStreamReader& xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toDouble();
}

} // namespace

bool Ko_EOData::readEO(std::string file, int& progress)
{
    images.clear();
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The first pass counts the ImagePath elements for the progress figure and rejects malformed
    // XML before any record is stored.
    int count = 0;
    {
        QXmlStreamReader xml(&f);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("ImagePath"))
                ++count;
        }
        if (xml.hasError())
            return false;
    }
    // Closing and reopening puts the second reader back at the start of the file.
    f.close();
    if (count == 0)
        return false;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&f);
    // One record is carried through the whole file, so an element missing from a later image keeps
    // the value read for an earlier one.
    ImageData cur;
    enum { None, Principal, Centre } container = None;
    while (!xml.atEnd() && !xml.hasError()) {
        // The extra one keeps the figure under 100 while reading: with 4 paths, 4 stored records
        // give 400 / 5 = 80.
        progress = int(images.size() * 100 / size_t(count + 1));
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef n = xml.name();
        CameraData& cam = cur.camera;
        if (n == QLatin1String("ImagePath")) {
            cur.imagePath = xml.readElementText().replace('\\', '/').toStdString();
        } else if (n == QLatin1String("Width")) {
            cam.width = CellCount(number(xml));
        } else if (n == QLatin1String("Height")) {
            cam.height = CellCount(number(xml));
        } else if (n == QLatin1String("FocalLength")) {
            cam.focal = number(xml);
        } else if (n == QLatin1String("SensorSize")) {
            const double s = number(xml);
            // The sensor size spans the longer image side, so Width and Height must come first: 36
            // over 6000 pixels gives 0.006 per pixel.
            const int side = cam.height < cam.width ? cam.width : cam.height;
            cam.pixelSize = side > 0 ? s / side : 0;
        } else if (n == QLatin1String("PrincipalPoint")) {
            container = Principal;
        } else if (n == QLatin1String("Center")) {
            container = Centre;
        } else if (n == QLatin1String("x")) {
            const double v = number(xml);
            if (container == Principal) {
                cam.principalCol = v;
                // Offset of the principal point from the image centre in sensor units, so
                // pixelSize must be known by now: width 6000, v 3010 and pixel size 0.006 give
                // 0.06.
                cam.x0 = -(cam.width / 2 - v) * cam.pixelSize;
            } else if (container == Centre) {
                cur.X = v;
            }
        } else if (n == QLatin1String("y")) {
            const double v = number(xml);
            if (container == Principal) {
                cam.principalRow = v;
                // The sign is opposite to x0 because rows count downwards while the sensor y axis
                // points up.
                cam.y0 = (cam.height / 2 - v) * cam.pixelSize;
            } else if (container == Centre) {
                cur.Y = v;
            }
        } else if (n == QLatin1String("Id")) {
            bool ok = false;
            const int id = xml.readElementText().trimmed().toInt(&ok);
            // Ids count from 1 in the file and from 0 here, so 7 becomes 6; text that is not a
            // number gives -1.
            cur.index = ok ? id - 1 : -1;
        } else if (n.size() == 2 && QStringLiteral("abc").contains(n.at(0)) &&
                   QStringLiteral("123").contains(n.at(1))) {
            // The letter is the row and the digit the column, so b3 fills R[1][2].
            const int r = n.at(0).toLatin1() - 'a', c = n.at(1).toLatin1() - '1';
            cur.R[r][c] = number(xml);
            // Whichever of a1 and Omega is read last decides whether the matrix or the angles
            // count as given.
            if (r == 0 && c == 0)
                cur.matrixGiven = 1;
        } else if (n == QLatin1String("Omega")) {
            // Degrees to radians: 90 becomes about 1.5708.
            cur.omega = number(xml) * 0.017453293;
            cur.matrixGiven = 0;
        } else if (n == QLatin1String("Phi")) {
            cur.phi = number(xml) * 0.017453293;
        } else if (n == QLatin1String("Kappa")) {
            cur.kappa = number(xml) * 0.017453293;
        } else if (n == QLatin1String("z")) {
            cur.Z = number(xml);
            // z completes a record whatever container it stands in, so everything else about the
            // image has to precede it.
            images.push_back(cur);
        }
    }
    move();
    ComputM_P();
    return true;
}

// Makes X and Y relative to the first image: 500100 and 500150 become 0 and 50. Z stays as it is.
// A second call would replace the offset with 0 and lose the real one.
void Ko_EOData::move()
{
    if (images.empty())
        return;
    xoffset = images[0].X;
    yoffset = images[0].Y;
    for (ImageData& im : images) {
        im.X -= xoffset;
        im.Y -= yoffset;
    }
}

void Ko_EOData::ComputM_P()
{
    for (ImageData& im : images) {
        double(&R)[3][3] = im.R;
        if (im.matrixGiven == 0) {
            const double w = im.omega, p = im.phi, k = im.kappa;
            R[0][0] = std::cos(p) * std::cos(k);
            R[0][1] = -std::cos(p) * std::sin(k);
            R[0][2] = std::sin(p);
            R[1][0] = std::cos(w) * std::sin(k) + std::sin(p) * std::sin(w) * std::cos(k);
            R[1][1] = std::cos(w) * std::cos(k) - std::sin(p) * std::sin(w) * std::sin(k);
            R[1][2] = -std::sin(w) * std::cos(p);
            R[2][0] = std::sin(w) * std::sin(k) - std::cos(w) * std::sin(p) * std::cos(k);
            R[2][1] = std::sin(w) * std::cos(k) + std::cos(w) * std::sin(p) * std::sin(k);
            R[2][2] = std::cos(p) * std::cos(w);
        } else {
            // The inverse of the formulas above: R[1][2] and R[2][2] share the factor cos(phi),
            // which cancels in the quotient and leaves tan(omega).
            im.omega = std::atan(float(-R[1][2] / R[2][2]));
            im.phi = std::asin(float(R[0][2]));
            im.kappa = std::atan2(float(-R[0][1]), float(R[0][0]));
        }
        const CameraData& c = im.camera;
        // Focal length in pixels, for example 35 / 0.005 = 7000; without a pixel size it is 0.
        const double fx = c.pixelSize > 0 ? c.focal / c.pixelSize : 0;
        const double K[3][3] = {{-fx, 0, c.principalCol}, {0, fx, c.principalRow}, {0, 0, 1}};
        // [R^T | -R^T C]
        double M[3][4];
        const double C[3] = {im.X, im.Y, im.Z};
        for (int i = 0; i < 3; ++i) {
            double t = 0;
            for (int j = 0; j < 3; ++j) {
                M[i][j] = R[j][i];
                t += R[j][i] * C[j];
            }
            M[i][3] = -t;
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = 0;
                for (int k = 0; k < 3; ++k)
                    s += K[i][k] * M[k][j];
                // Points in front of the camera have a negative third camera coordinate, and the
                // minus makes the homogeneous scale positive. Camera point (1, 0, -100) with fx
                // 7000 and principalCol 3000 gives 307000 / 100 = column 3070.
                im.P[i][j] = -s;
            }
    }
}

// Projects the point into each image and returns copies of those whose frame contains it, the one
// seen nearest its frame centre first. The copies keep their shifted X and Y.
std::vector<ImageData> Ko_EOData::GetImagebyPt(double X, double Y, double Z) const
{
    struct Ranked
    {
        double key;
        size_t order;
    };
    std::vector<Ranked> kept;
    for (size_t i = 0; i < images.size(); ++i) {
        const ImageData& im = images[i];
        const CameraData& c = im.camera;
        const double dX = X - xoffset - im.X, dY = Y - yoffset - im.Y, dZ = Z - im.Z;
        const double(&R)[3][3] = im.R;
        const double n = R[0][2] * dX + R[1][2] * dY + R[2][2] * dZ;
        // A point behind the projection centre is not seen, wherever the
        // collinearity equations would put it in the frame.
        if (!(n < 0) || c.pixelSize <= 0)
            continue;
        const double x = c.x0 - c.focal * (R[0][0] * dX + R[1][0] * dY + R[2][0] * dZ) / n;
        const double y = c.y0 - c.focal * (R[0][1] * dX + R[1][1] * dY + R[2][1] * dZ) / n;
        // Sensor position to whole pixels from the centre, moved one further outwards: 2.4 becomes
        // 3 and -2.4 becomes -3.
        double u = std::trunc(x / c.pixelSize), v = std::trunc(y / c.pixelSize);
        u += u > 0 ? 1 : -1;
        v += v > 0 ? 1 : -1;
        // v counts upwards and rows downwards: with height 4000, v = 100 lands on row 1900.
        const double col = u + c.width / 2, row = c.height - v - c.height / 2;
        if (col < 0 || col > c.width - 1 || row < 0 || row > c.height - 1)
            continue;
        kept.push_back({std::hypot(col - c.width / 2, row - c.height / 2), i});
    }
    // The stable sort leaves images with equal distances in file order.
    std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) { return a.key < b.key; });
    std::vector<ImageData> out;
    for (const Ranked& r : kept)
        out.push_back(images[r.order]);
    return out;
}
