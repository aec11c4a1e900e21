/*
 * Converts between text rows and the Motion, Struction and EoRow records. The two readers append
 * to the caller's vector without clearing it, skip lines that do not parse, and return false just
 * when the file's lines cannot be read. The writers build the whole text in memory and return it,
 * leaving the file to the caller.
 */
#include "blockpose/OrientationRows.h"

#include "blockpose/CText.h"
#include "blockpose/Rotation.h"
#include "blockpose/TextRows.h"

#include <cmath>

namespace blockpose {

const char* const kEoRadiansHeader = "meter   rad   POK\n";
const char* const kEoDegreesHeader = "meter  degree   OPK\n";
const char* const kEoColumns = "StripID\tImageID\tXs\t\tYs\t\tZs\t\tPhi\t\tOmega\t\tKappa\n";

bool ReadMotionRows(const char* path, std::vector<Motion>& rows)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines))
        return false;
    for (const std::string& line : lines) {
        const auto f = SplitWhite(line);
        Motion m;
        // A row needs 17 numbers followed by the strip and the image name, 19 fields in all;
        // further fields are ignored.
        if (f.size() < 19 || !ReadNumbers(f, 0, 17, m.values))
            continue;
        m.stripId = f[17];
        m.imageName = f[18];
        rows.push_back(m);
    }
    return true;
}

std::string MotionRowsText(const std::vector<Motion>& rows)
{
    std::string out;
    for (const Motion& m : rows) {
        // Values 1 and 2 are kept doubled by MotionFromObservation, so they are halved here: a
        // stored 4000 is printed as 2000.
        for (int k = 0; k < 17; ++k)
            out += CFormat("%.10lf\t", k == 1 || k == 2 ? 0.5 * m.values[k] : m.values[k]);
        out += m.stripId.str() + "\t" + m.imageName.str() + "\n";
    }
    return out;
}

bool ReadStructionRows(const char* path, std::vector<Struction>& rows)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines))
        return false;
    for (const std::string& line : lines) {
        if (line.find("Structure parameters:") != std::string::npos)
            continue;
        const auto f = SplitWhite(line);
        double v[3];
        // Field 0 is the name, so the three coordinates start at field 1.
        if (f.size() < 4 || !ReadNumbers(f, 1, 3, v))
            continue;
        rows.push_back({CString(f[0]), v[0], v[1], v[2]});
    }
    return true;
}

void EoAnglesFromRowQuaternion(const double* q, double& P, double& O, double& K, double* Rout)
{
    const double qn[4] = {q[0], q[1], q[2], -q[3]};
    double R[9];
    QuaternionToRotation(qn, R);
    // R[2] is the negated sine of P, so R[2] = -0.5 gives P = 30 degrees. O comes from a plain
    // arctangent and stays within 90 degrees of zero, while K covers the full circle.
    P = -std::asin(R[2]);
    O = std::atan(-R[5] / R[8]);
    K = std::atan2(-R[1], R[0]);
    if (Rout)
        for (int i = 0; i < 9; ++i)
            Rout[i] = R[i];
}

namespace {

constexpr double kDegrees = 180.0 / 3.141592653589793;

std::string rowStart(const EoRow& r)
{
    return CFormat("%s\t%s\t%s\t%lf\t%lf\t%lf", r.strip.str().c_str(), r.image.str().c_str(), r.third.str().c_str(),
                   r.X, r.Y, r.Z);
}

} // namespace

std::string EoRadiansText(const std::vector<EoRow>& rows)
{
    std::string out = std::string(kEoRadiansHeader) + kEoColumns;
    for (const EoRow& r : rows) {
        out += rowStart(r) + CFormat("\t%lf\t%lf\t%lf", r.P, r.O, r.K);
        for (double v : r.extras)
            out += CFormat("\t%lf", v);
        out += "\n";
    }
    return out;
}

std::string EoDegreesText(const std::vector<EoRow>& rows)
{
    std::string out = std::string(kEoDegreesHeader) + kEoColumns;
    // O comes before P here and P changes sign: P = 0.1, O = 0.2 radians print as 11.459156 and
    // -5.729578. The extras are left out.
    for (const EoRow& r : rows)
        out += rowStart(r) + CFormat("\t%lf\t%lf\t%lf\n", r.O * kDegrees, -r.P * kDegrees, r.K * kDegrees);
    return out;
}

} // namespace blockpose
