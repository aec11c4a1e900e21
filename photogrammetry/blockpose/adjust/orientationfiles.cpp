// Exterior orientation files ("eo_" ... ".eo") and "jmd.txt" from the
// adjuster's camera rows.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/CText.h"
#include "blockpose/Matrix.h"
#include "blockpose/OrientationRows.h"
#include "blockpose/Rotation.h"
#include "blockpose/TextRows.h"

#include <cmath>

using blockpose::CFormat;
using blockpose::EoRow;

namespace {

struct CameraLine
{
    // The last seven numbers are the pose: four quaternion components, then X, Y, Z. Whatever
    // precedes them is the extra values of the camera model.
    std::vector<double> numbers;
    CString strip, image;
};

// Camera rows of 7, 12 or 17 numbers (camera model 1, 2, 3) and two names;
// no rows for another model.
std::vector<CameraLine> readCameraLines(const CString& path, int model)
{
    std::vector<CameraLine> rows;
    // An unknown model leaves -1, which is tested before the cast to a size; the cast would
    // otherwise ask for a huge vector.
    const int count = model == 1 ? 7 : model == 2 ? 12 : model == 3 ? 17 : -1;
    std::vector<std::string> lines;
    if (count < 0 || !blockpose::ReadTextLines(path, lines))
        return rows;
    for (const std::string& line : lines) {
        const auto f = blockpose::SplitWhite(line);
        CameraLine c;
        // ReadNumbers writes into this buffer, so it needs its full length first. A short or
        // unreadable row is skipped, so there can be fewer rows than lines.
        c.numbers.resize(size_t(count));
        if (f.size() < size_t(count) + 2 || !blockpose::ReadNumbers(f, 0, count, c.numbers.data()))
            continue;
        c.strip = f[size_t(count)];
        c.image = f[size_t(count) + 1];
        rows.push_back(c);
    }
    return rows;
}

// Copies the numbers that stand before the pose: five for model 2 (12 - 7), ten for model 3 (17 -
// 7), none otherwise.
std::vector<double> extras(const double* numbers, int model)
{
    const int n = model == 2 ? 5 : model == 3 ? 10 : 0;
    return std::vector<double>(numbers, numbers + n);
}

void writeEo(const CString& folder, const char* radians, const char* degrees, const std::vector<EoRow>& rows)
{
    blockpose::WriteTextFile(folder + "/" + radians, blockpose::EoRadiansText(rows));
    blockpose::WriteTextFile(folder + "/" + degrees, blockpose::EoDegreesText(rows));
}

} // namespace

bool CVoxCube2Sb::WriteSbaEo2VxEo(CString cameraFile, CString, std::vector<POS>& positions, int cameraModel,
                                  CString folder)
{
    std::vector<EoRow> rows;
    for (const CameraLine& c : readCameraLines(cameraFile, cameraModel)) {
        // Counting back from the end finds the pose in each model: with 12 numbers it starts at
        // index 5, with 17 at index 10.
        const double* pose = c.numbers.data() + c.numbers.size() - 7;
        double R[9];
        QuaternionToRotation(pose, R);
        EoRow r;
        r.strip = c.strip;
        r.image = c.image;
        // The first position with this image name supplies the third text; without a match the
        // field keeps what EoRow starts with.
        for (const POS& p : positions)
            if (p.imageId == c.image) {
                r.third = p.thirdText;
                break;
            }
        r.X = pose[4];
        r.Y = pose[5];
        r.Z = pose[6];
        // The angles come from the third row and first column of R. O is the arctangent of a
        // quotient and stays within a quarter turn either way, while K covers the full circle.
        r.P = std::asin(R[6]);
        r.O = std::atan(R[7] / R[8]);
        r.K = std::atan2(-R[3], R[0]);
        r.extras = extras(c.numbers.data(), cameraModel);
        rows.push_back(r);
    }
    writeEo(folder, "eo_Kopokhd.eo", "eo_Koopkjd.eo", rows);
    return true;
}

// Writes the same two file names as WriteSbaEo2VxEo, so calls on one folder share their output.
// The angles come straight from the quaternion, and the third text stays unset because no
// positions are passed in.
bool CVoxCube2Sb::WriteSbaEo2VxEo_new(CString cameraFile, CString, int cameraModel, CString folder)
{
    std::vector<EoRow> rows;
    for (const CameraLine& c : readCameraLines(cameraFile, cameraModel)) {
        const double* pose = c.numbers.data() + c.numbers.size() - 7;
        EoRow r;
        r.strip = c.strip;
        r.image = c.image;
        r.X = pose[4];
        r.Y = pose[5];
        r.Z = pose[6];
        blockpose::EoAnglesFromRowQuaternion(pose, r.P, r.O, r.K, nullptr);
        r.extras = extras(c.numbers.data(), cameraModel);
        rows.push_back(r);
    }
    writeEo(folder, "eo_Kopokhd.eo", "eo_Koopkjd.eo", rows);
    return true;
}

// Applies the inverse of the 2 by 2 matrix in axes (row order) to the X and Y of points and
// cameras; Z passes through. The matrix must be invertible.
void CVoxCube2Sb::Rewrite_EO_struction(CString structureFile, CString cameraFile, CString folder, int cameraModel,
                                       float* axes)
{
    std::vector<Struction> points;
    std::vector<Motion> cameras;
    blockpose::ReadStructionRows(structureFile, points);
    blockpose::ReadMotionRows(cameraFile, cameras);
    const double A[4] = {axes[0], axes[1], axes[2], axes[3]};
    const double M[9] = {axes[0], axes[1], 0, axes[2], axes[3], 0, 0, 0, 1};
    double Ainv[4], Minv[9];
    matrix_invert(2, A, Ainv);
    matrix_invert(3, M, Minv);
    // With axes {0, -1, 1, 0} the inverse is {0, 1, -1, 0}, so (3, 5) goes back to (5, -3).
    auto planeBack = [&Ainv](double x, double y, double& X, double& Y) {
        X = Ainv[0] * x + Ainv[1] * y;
        Y = Ainv[2] * x + Ainv[3] * y;
    };
    std::string jmd;
    for (const Struction& p : points) {
        double X, Y;
        planeBack(p.X, p.Y, X, Y);
        jmd += p.name.str() + CFormat("\t%f\t%f\t%f\n", X, Y, p.Z);
    }
    blockpose::WriteTextFile(folder + "/jmd.txt", jmd);

    std::vector<EoRow> rows;
    for (const Motion& m : cameras) {
        // The pose sits at fixed places here, quaternion at 10 to 13 and centre at 14 to 16,
        // whatever the camera model; the model decides only how many leading values become extras.
        const double q[4] = {m.values[10], m.values[11], m.values[12], -m.values[13]};
        double Rq[9], R[9];
        QuaternionToRotation(q, Rq);
        // The rotation gets the same inverse turn as the centre below, so both end in one frame.
        matrix_product33(Minv, Rq, R);
        EoRow r;
        r.strip = m.stripId;
        r.image = m.imageName;
        planeBack(m.values[14], m.values[15], r.X, r.Y);
        r.Z = m.values[16];
        // These are the transposed places of those in WriteSbaEo2VxEo (R[2], R[5], R[1] for R[6],
        // R[7], R[3]), so the two sets of formulas cannot be swapped.
        r.P = -std::asin(R[2]);
        r.O = std::atan(-R[5] / R[8]);
        r.K = std::atan2(-R[1], R[0]);
        r.extras = extras(m.values, cameraModel);
        rows.push_back(r);
    }
    writeEo(folder, "eo_pokhd.eo", "eo_opkjd.eo", rows);
}
