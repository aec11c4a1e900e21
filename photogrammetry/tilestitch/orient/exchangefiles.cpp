/*
 * Observations, cameras and points are turned into the adjuster's text files here, and its results
 * are read back into the program's own types, with most of the row formats left to blockpose.
 * Fun_WriteInPts prepares the data as well as writing it: it trims the cameras, sorts the
 * observations and marks extreme points, so the camera file has to be written from the same list
 * afterwards. Once the adjuster has run, the readers load its motion, structure and error rows,
 * and error observations or extreme points can be taken out of the files. The name searches share
 * one binary search and need sorted lists.
 */
#include "tilestitch/ExchangeFiles.h"

#include "blockpose/CText.h"
#include "blockpose/ErrorRemoval.h"
#include "blockpose/OrientationRows.h"
#include "blockpose/PointRuns.h"
#include "blockpose/TextRows.h"

#include <algorithm>
#include <cmath>
#include <set>

using blockpose::CFormat;

namespace {

bool byPointName(const TiePointObs& a, const TiePointObs& b) { return a.pointName < b.pointName; }

constexpr double kMark = kExtremePointMark;

template <typename List, typename Key>
int binarySearch(const List& list, const Key& key, int hi)
{
    int lo = 0;
    // The upper bound is inclusive and is cut to the last index, so an empty list gives -1 and the
    // loop does not run. Among equal names any one of them may be found, not necessarily the
    // first.
    hi = std::min(hi, int(list.size()) - 1);
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const CString& at = list[size_t(mid)];
        if (at == key)
            return mid;
        if (key < at)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// Lets the binary search read point names straight from the observations without building a list
// of names. It holds a reference, so it must not outlive the list.
struct NameOf
{
    const std::vector<TiePointObs>& list;
    const CString& operator[](size_t i) const { return list[i].pointName; }
    size_t size() const { return list.size(); }
};

} // namespace

// The observations must be sorted by point name so that a point forms one run. Points seen once
// are not judged, and the coordinates of a point are those of its first observation.
void Fun_MarkExtremePoints(std::vector<TiePointObs>& observations)
{
    std::vector<Struction> points;
    blockpose::ForEachPointRun(observations, [&](size_t first, size_t last) {
        if (last - first > 1) {
            const TiePointObs& o = observations[first];
            points.push_back({o.pointName, o.X, o.Y, o.Z});
        }
    });
    // 1999 points give 2, 2000 to 20000 give 5, and 20001 give 4.
    const size_t k = points.size() < 2000 ? 2 : points.size() <= 20000 ? 5 : 4;
    const std::vector<CString> names = blockpose::ExtremeNames(points, k, false);
    for (TiePointObs& o : observations)
        if (std::binary_search(names.begin(), names.end(), o.pointName)) {
            o.X = o.Y = o.Z = kMark;
            o.status = -2;
        }
}

// Both arguments are changed for the caller: cameras may lose rows, and observations come back
// sorted, with extreme points overwritten by the mark and status -2.
bool Fun_WriteInPts(CString path, std::vector<TiePointObs>& observations, std::vector<Motion>& cameras)
{
    // Must come first, because the frame numbers written below are positions in the trimmed list.
    blockpose::KeepObservedCameras(observations, cameras);
    std::stable_sort(observations.begin(), observations.end(), byPointName);
    Fun_MarkExtremePoints(observations);
    std::string out = "# X Y Z  nframes  frame0 x0 y0  frame1 x1 y1 PointName...\n";
    blockpose::ForEachPointRun(observations, [&](size_t first, size_t last) {
        // A copy, so that sorting by run position does not disturb the name order of the
        // observations.
        std::vector<TiePointObs> group(observations.begin() + long(first), observations.begin() + long(last));
        const TiePointObs& head = group.front();
        const bool markedPoint = head.X == kMark && head.Y == kMark && head.Z == kMark;
        // A coordinate of exactly zero is treated like a missing one and drops the point.
        if (group.size() < 2 || markedPoint || !std::isfinite(head.X) || !std::isfinite(head.Y) ||
            !std::isfinite(head.Z) || head.X == 0 || head.Y == 0 || head.Z == 0)
            return;
        std::stable_sort(group.begin(), group.end(),
                         [](const TiePointObs& a, const TiePointObs& b) { return a.runPosition < b.runPosition; });
        std::string pairs;
        int count = 0;
        // With the cameras in the outer loop the frame numbers rise along the row, and the break
        // admits one observation per image.
        for (size_t j = 0; j < cameras.size(); ++j)
            for (const TiePointObs& o : group)
                if (o.imageName == cameras[j].imageName) {
                    // Moves the origin from the image centre by half the size: with ppx = 0, x =
                    // 0.5, a pixel size of 0.005 and a width of 4000, u is 100 + 2000 = 2100.
                    const double u = (o.ppx + o.x) / o.pixelSize + 0.5 * o.imageWidth;
                    const double v = (o.ppy + o.y) / o.pixelSize + 0.5 * o.imageHeight;
                    pairs += CFormat("%d\t%.6lf\t%.6lf\t", int(j), u, v);
                    ++count;
                    break;
                }
        // Two observations in the same image pass the size test above but count as one frame, so
        // the test is repeated on the frames.
        if (count < 2)
            return;
        out += CFormat("%.6lf\t%.6lf\t%.6lf\t%d\t", head.X, head.Y, head.Z, count) + pairs + head.pointName.str() +
               "\n";
    });
    blockpose::WriteTextFile(path, out);
    return true;
}

void Fun_ReadMotionRows(CString path, std::vector<Motion>& rows) { blockpose::ReadMotionRows(path, rows); }

// Rows are appended, so a caller that reads again must clear its list first. When reading fails
// the list is left as it was.
bool Fun_ReadStructionRows(CString path, std::vector<GroundPos>& rows)
{
    std::vector<Struction> points;
    if (!blockpose::ReadStructionRows(path, points))
        return false;
    for (const Struction& p : points)
        rows.push_back({p.name, p.X, p.Y, p.Z});
    return true;
}

// The names come back sorted and without those in keep, which may be empty. The file is rewritten
// from points, not from its old content, and is left alone when no name remains.
void Fun_DropExtremeStruction(CString path, const std::vector<GroundPos>& points, std::vector<CString>& names,
                              const std::vector<TiePointObs>& keep)
{
    std::vector<Struction> all;
    for (const GroundPos& p : points)
        all.push_back({p.name, p.X, p.Y, p.Z});
    names = blockpose::ExtremeNames(all, points.size() < 2000 ? 1 : 5, true);
    std::set<CString> kept;
    for (const TiePointObs& o : keep)
        kept.insert(o.pointName);
    names.erase(std::remove_if(names.begin(), names.end(), [&kept](const CString& n) { return kept.count(n) > 0; }),
                names.end());
    // The binary search below needs this order.
    std::sort(names.begin(), names.end());
    if (names.empty())
        return;
    std::string out;
    for (const GroundPos& p : points)
        if (!std::binary_search(names.begin(), names.end(), p.name))
            out += p.name.str() + CFormat("\t%f\t%f\t%f\n", p.X, p.Y, p.Z);
    blockpose::WriteTextFile(path, out);
}

void Fun_ReadErrorRows(CString path, std::vector<ErrorPointRow>& rows) { blockpose::ReadErrorRows(path, rows); }

// Carries over the number, name, count and camera index and leaves the error values behind.
void Fun_ReadErrotPts(CString path, std::vector<ErrotPts>& rows)
{
    std::vector<ErrorNumPoint> all;
    blockpose::ReadErrorRows(path, all);
    for (const ErrorNumPoint& e : all)
        rows.push_back({e.number, e.pointName, e.count, e.cameraIndex});
}

void Fun_RebuildPtsLine(CString& line, const std::vector<ErrotPts>& rows)
{
    line = blockpose::RebuildPointRow(line.str(), rows, true);
}

void Fun_RemoveErrorObs(CString pointFile, CString errorFile)
{
    blockpose::RemoveErrorObservations(pointFile, errorFile, true, true);
}

// Of the key, the point name alone is compared.
int Fun_SearchObs(const std::vector<TiePointObs>& list, TiePointObs key, int hi)
{
    return binarySearch(NameOf{list}, key.pointName, hi);
}

int Fun_SearchObsName(const std::vector<TiePointObs>& list, CString name, int hi)
{
    return binarySearch(NameOf{list}, name, hi);
}

int Fun_SearchName(const std::vector<CString>& list, CString name, int hi) { return binarySearch(list, name, hi); }

bool Fun_WriteInCmrs(CString path, const std::vector<Motion>& rows)
{
    blockpose::WriteTextFile(path, blockpose::MotionRowsText(rows));
    return true;
}

// Both files come from the motion file, so the adjuster must have written it. The second argument
// is ignored.
bool Fun_WritePatbEo(CString motionFile, CString, CString folder)
{
    std::vector<Motion> cameras;
    blockpose::ReadMotionRows(motionFile, cameras);
    std::vector<blockpose::EoRow> rows;
    std::string radians = std::string(blockpose::kEoRadiansHeader) + blockpose::kEoColumns;
    for (const Motion& m : cameras) {
        blockpose::EoRow r;
        r.strip = m.stripId;
        r.image = m.imageName;
        r.X = m.values[14];
        r.Y = m.values[15];
        r.Z = m.values[16];
        double R[9];
        blockpose::EoAnglesFromRowQuaternion(m.values + 10, r.P, r.O, r.K, R);
        rows.push_back(r);
        radians += r.strip.str() + "\t" + r.image.str() + "\t";
        for (double v : {r.X, r.Y, r.Z})
            radians += CFormat("\t%.10lf", v);
        // This file carries the nine elements of the rotation matrix; the angles stay in rows,
        // from which the degrees text is made.
        for (double v : R)
            radians += CFormat("\t%.10lf", v);
        // These are the values in front of the quaternion, from the focal length to the
        // distortion.
        for (int k = 0; k < 10; ++k)
            radians += CFormat("\t%lf", m.values[k]);
        radians += "\n";
    }
    blockpose::WriteTextFile(folder + "/eo_patbpokhd.eo", radians);
    blockpose::WriteTextFile(folder + "/eo_patbopkjd.eo", blockpose::EoDegreesText(rows));
    return true;
}
