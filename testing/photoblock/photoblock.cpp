/*
 * Generates a block of aerial frames through a Python script and answers where a pixel of one
 * frame lies in another. Make() runs the script, ReadTruth() loads one homography per frame from
 * truth.txt, and Transfer() chains two of them through the orthophoto they share.
 */
#include "photoblock.h"

#include "pyworker.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace photoblock {

bool Make(const std::string& folder, const std::string& options, std::string* log)
{
    std::vector<std::string> argv = {PHOTOBLOCK_SCRIPT, folder};
    std::istringstream words(options);
    for (std::string w; words >> w;)
        argv.push_back(w);
    std::string out;
    const int rc = pyrun::runScript(argv, out);
    // The log is filled on success too.
    if (log)
        *log = out;
    return rc == 0;
}

Truth ReadTruth(const std::string& folder)
{
    Truth truth;
    std::ifstream in(folder + "/truth.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string name;
        std::array<double, 9> h{};
        if (!(s >> name))
            continue;
        for (double& v : h)
            s >> v;
        // A name that occurs twice keeps its last matrix.
        truth[name] = h;
    }
    return truth;
}

namespace {

// Inverse of a 3 x 3 matrix (adjugate over determinant).
std::array<double, 9> inverse(const std::array<double, 9>& m)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

void apply(const std::array<double, 9>& m, double x, double y, double& ox, double& oy)
{
    // The matrix is stored row by row; dividing by w turns the homogeneous result back into
    // pixels.
    const double w = m[6] * x + m[7] * y + m[8];
    ox = (m[0] * x + m[1] * y + m[2]) / w;
    oy = (m[3] * x + m[4] * y + m[5]) / w;
}

} // namespace

bool Transfer(const Truth& truth, const std::string& from, const std::string& to, double x, double y, double& tx,
              double& ty)
{
    const auto a = truth.find(from), b = truth.find(to);
    if (a == truth.end() || b == truth.end())
        return false;
    double ox, oy;
    // Back to the orthophoto, then forward: if `from` shifts x by 10 and `to` by 30, (15, 5) goes
    // to (5, 5) and then (35, 5).
    apply(inverse(a->second), x, y, ox, oy);
    apply(b->second, ox, oy, tx, ty);
    return true;
}

} // namespace photoblock
