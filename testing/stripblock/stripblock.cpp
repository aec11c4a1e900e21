/*
 * Generates test strips with a Python script, and for a finished project works out where each
 * listed image lies on the mosaic. ReadPlacements builds on ReadProject, joins its strips with the
 * ImgCoor transforms and the block layout, and yields placements that GeoTransform turns into map
 * coordinates one at a time. An affine here is six numbers in row order: x' = a0 x + a1 y + a2, y'
 * = a3 x + a4 y + a5.
 */
#include "stripblock.h"

#include "fastpair/BasicOperation.h"
#include "fastpair/OrderMatch.h"
#include "fastpair/StripMatch.h"

#include "compat/files.h"

#include "pyworker.h"

#include <sstream>
#include <vector>

namespace stripblock {

// Options are split at blanks, so a single option cannot contain one. The log is filled on success
// too.
bool Make(const std::string& folder, const std::string& options, std::string* log)
{
    std::vector<std::string> argv = {STRIPBLOCK_SCRIPT, folder};
    std::istringstream words(options);
    for (std::string w; words >> w;)
        argv.push_back(w);
    std::string out;
    const int rc = pyrun::runScript(argv, out);
    if (log)
        *log = out;
    return rc == 0;
}

namespace {

using Affine = std::array<double, 6>;

// a after b.
Affine compose(const Affine& a, const Affine& b)
{
    // The translation of b passes through a: with a = shift(-10, 0) and b doubling x, x = 7
    // becomes 14 and then 4.
    return {a[0] * b[0] + a[1] * b[3], a[0] * b[1] + a[1] * b[4], a[0] * b[2] + a[1] * b[5] + a[2],
            a[3] * b[0] + a[4] * b[3], a[3] * b[1] + a[4] * b[4], a[3] * b[2] + a[4] * b[5] + a[5]};
}

Affine shift(double x, double y) { return {1, 0, x, 0, 1, y}; }

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name comes
// back.
std::string leaf(const std::string& p) { return p.substr(p.find_last_of("/\\") + 1); }

} // namespace

bool ReadProject(const std::string& project, const std::string& listPath, const std::string& eoPath, Project& out,
                 std::string* why)
{
    CBasicOperation op;
    if (!op.Readlst(listPath.c_str())) {
        if (why)
            *why = "no list " + listPath;
        return false;
    }
    std::vector<ListFormat> rows = op.listRows;
    if (!eoPath.empty())
        Fun_MergePositions(ProcessInput(), eoPath.c_str(), rows);
    int factor = 1;
    Fun_ReadImageSizes(rows, factor);
    StripList& strips = out.strips;
    strips.clear();
    Fun_SplitStrips(rows, strips);
    // The between-strip pair files, by the strip of their first image.
    BetStripLists& bet = out.betLists;
    // One list per pair of neighbouring strips; the test keeps the unsigned size() - 1 from
    // wrapping when there are no strips.
    bet.assign(strips.size() > 1 ? strips.size() - 1 : 0, {});
    CFileFind find;
    bool more = find.FindFile((project + "/MatchIndexBet/*Trans.txt").c_str());
    while (more) {
        // FindNextFile has to come before GetFileName, and its result tells whether another file
        // follows, so the last match is still handled.
        more = find.FindNextFile();
        const std::string name = find.GetFileName().str();
        const std::string a = name.substr(0, name.find("&&"));
        // "a.tif&&b.tifTrans.txt" belongs to the strip that lists a.tif and is stored as
        // "a.tif&&b.tif.txt": the 9 characters cut off are "Trans.txt".
        for (size_t k = 0; k + 1 < strips.size(); ++k)
            for (const ListFormat& r : strips[k])
                if (leaf(r.imagePath.str()) == a)
                    bet[k].push_back((project + "/MatchIndexBet/" + name.substr(0, name.size() - 9) + ".txt").c_str());
    }
    out.centres.clear();
    for (const std::vector<ListFormat>& s : strips)
        out.centres.push_back(s[size_t(CentreIndex(int(s.size())))]);
    return true;
}

bool ReadPlacements(const std::string& project, const std::string& listPath, std::vector<Placement>& out,
                    std::string* why)
{
    auto fail = [why](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    Project prj;
    if (!ReadProject(project, listPath, "", prj, why))
        return false;
    const StripList& strips = prj.strips;
    const BlockLayout block = Fun_BlockLayout(ProcessInput(), (project + "/ImgCoor").c_str(), strips, prj.betLists);
    CMatchUtil util;
    out.clear();
    for (size_t k = 0; k < strips.size(); ++k) {
        std::vector<std::array<double, 2>> offsets;
        std::vector<AffineParams> rows;
        // Row j is paired with image j below, so the counts must agree.
        if (!util.Read_StripCoorFile(StripCoorPath((project + "/ImgCoor").c_str(), strips[k]), offsets, rows) ||
            rows.size() != strips[k].size())
            return fail("strip transform file of strip " + strips[k].front().stripId.str());
        for (size_t j = 0; j < rows.size(); ++j) {
            // The last offset is cut to whole pixels toward zero before it is subtracted: (-12.7,
            // 3.9) shifts by (12, -3).
            Affine f = compose(shift(-int(offsets.back()[0]), -int(offsets.back()[1])), rows[j]);
            // Several strips need a second step, from the strip's canvas into the block, whose
            // minimum corner then moves to the origin.
            if (strips.size() > 1)
                f = compose(shift(-block.minX, -block.minY), compose(block.S[k], f));
            out.push_back({strips[k][j].imagePath.str(), f});
        }
    }
    return true;
}

std::array<double, 6> GeoTransform(const Placement& p, double ratio, const std::array<double, 6>& g)
{
    // Corner (P, L) of the image: scaled centre coordinates (r P - 0.5, r L
    // - 0.5), through the placement to canvas centre coordinates, + 0.5 to
    // canvas corners, then through the mosaic's geotransform.
    const Affine& f = p.toCanvas;
    // For an identity placement the two halves cancel and corner 0 stays at 0; with f[0] = 2 and
    // no shift it lands at -0.5.
    const double cx = f[2] - 0.5 * f[0] - 0.5 * f[1] + 0.5;
    const double cy = f[5] - 0.5 * f[3] - 0.5 * f[4] + 0.5;
    return {g[0] + g[1] * cx, g[1] * f[0] * ratio, g[1] * f[1] * ratio,
            g[3] + g[5] * cy, g[5] * f[3] * ratio, g[5] * f[4] * ratio};
}

} // namespace stripblock
