// Name searches over sorted lists, the structure and position file readers,
// the ground plane of a structure file and the removal of its extreme points.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/CText.h"
#include "blockpose/OrientationRows.h"
#include "blockpose/PointRuns.h"
#include "blockpose/TextRows.h"
#include "blockpose/TwoView.h"
#include "common.h"

#include <algorithm>

namespace {

// Halves the inclusive range until a name equals the key, so the list must already be sorted in
// the order CString::Compare uses. With five entries and range 0 to 4, index 2 is tried first,
// then 0 or 3. Among equal names the result is whichever one a midpoint meets first, not
// necessarily the lowest index.
template <typename List, typename Name>
int bisect(const List& list, const CString& key, int first, int last, Name name)
{
    // An empty list ends here for every last, as its size is 0; a range with first above last
    // passes but skips the loop and also gives -1.
    if (first < 0 || last < 0 || last >= int(list.size()))
        return -1;
    while (first <= last) {
        const int mid = (first + last) / 2;
        const int c = key.Compare(name(list[size_t(mid)]));
        if (c == 0)
            return mid;
        if (c < 0)
            last = mid - 1;
        else
            first = mid + 1;
    }
    return -1;
}

} // namespace

int CVoxCube2Sb::Fun_Search(std::vector<PointQFJH>& list, PointQFJH key, int first, int last)
{
    // Only the key's pointName takes part. The lambda takes the element by reference, so the
    // returned pointer refers to text still held by the list during the comparison.
    return bisect(list, key.pointName, first, last, [](const PointQFJH& o) -> const char* { return o.pointName; });
}

int CVoxCube2Sb::Fun_Search(std::vector<struct_in_pts>& list, struct_in_pts key, int first, int last)
{
    return bisect(list, key.pointName, first, last,
                  [](const struct_in_pts& o) -> const char* { return o.pointName; });
}

int CVoxCube2Sb::Fun_Search_struction(std::vector<PointQFJH>& list, Struction key, int first, int last)
{
    return bisect(list, key.name, first, last, [](const PointQFJH& o) -> const char* { return o.pointName; });
}

int CVoxCube2Sb::Fun_Search_pointname(std::vector<CString>& list, CString key, int first, int last)
{
    return bisect(list, key, first, last, [](const CString& s) -> const char* { return s; });
}

bool CVoxCube2Sb::Read_orpos_Data(CString path, std::vector<Struction>& rows)
{
    std::vector<std::string> lines;
    if (!blockpose::ReadTextLines(path, lines))
        return false;
    // The first two lines are never read as rows. Rows are appended, so what the caller already
    // had in the list stays.
    for (size_t i = 2; i < lines.size(); ++i) {
        const auto f = blockpose::SplitWhite(lines[i]);
        double v[3];
        // Field 0 is ignored, field 1 is the name and the three numbers start at field 2, hence at
        // least five fields; other lines are skipped.
        if (f.size() < 5 || !blockpose::ReadNumbers(f, 2, 3, v))
            continue;
        rows.push_back({CString(f[1]), v[0], v[1], v[2]});
    }
    return true;
}

bool CVoxCube2Sb::Read_Struction_Data(CString path, std::vector<Struction>& rows)
{
    return blockpose::ReadStructionRows(path, rows);
}

namespace blockpose {

// The robust plane of workFolder's "out_struction.txt" (all zero without
// points).
void ReadStructionPlane(CVoxCube2Sb& owner, const CString& workFolder, double* plane)
{
    std::vector<Struction> points;
    owner.Read_Struction_Data(Join(workFolder, "out_struction.txt"), points);
    float p[4] = {0, 0, 0, 0};
    FitPlaneRobust(points, p);
    for (int i = 0; i < 4; ++i)
        plane[i] = p[i];
}

} // namespace blockpose

void CVoxCube2Sb::remove_max_point_rewrite_struction(CString file, std::vector<Struction>& points,
                                                     std::vector<CString>& removed, std::vector<PointQFJH>& kept)
{
    // Cleared before the size test, so a block of 1999 points returns an empty list and leaves the
    // file untouched.
    removed.clear();
    if (points.size() < 2000)
        return;
    removed = blockpose::ExtremeNames(points, 5, true);
    for (const PointQFJH& o : kept) {
        // The binary searches here and below need the names in ascending order; erasing an entry
        // keeps it.
        const auto it = std::lower_bound(removed.begin(), removed.end(), o.pointName);
        if (it != removed.end() && *it == o.pointName)
            removed.erase(it);
    }
    if (removed.empty())
        return;
    std::string out;
    // Filters only the text written out; this loop erases nothing from points, so callers must
    // consult removed.
    for (const Struction& p : points)
        if (!std::binary_search(removed.begin(), removed.end(), p.name))
            out += p.name.str() + blockpose::CFormat("\t%f\t%f\t%f\n", p.X, p.Y, p.Z);
    blockpose::WriteTextFile(file, out);
}
