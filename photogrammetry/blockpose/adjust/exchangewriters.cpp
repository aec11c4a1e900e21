// The adjuster's input files: "in_cal.txt", "in_cmrs.txt", "in_pts.txt".
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/CText.h"
#include "blockpose/OrientationRows.h"
#include "blockpose/PointRuns.h"
#include "blockpose/Rotation.h"
#include "blockpose/TextRows.h"
#include "exchangetext.h"

#include <algorithm>
#include <cmath>
#include <map>

using blockpose::CFormat;

namespace {

// ReadSbaStrct2SbaPts recognises this line by its leading '#' and keeps it. The writers put it out
// in mode 0 only.
const char* const kPointHeader = "# X Y Z  nframes  frame0 x0 y0  frame1 x1 y1 PointName...\n";

// These three orders are used with stable sorts, so records with equal keys keep the order of the
// sort before. That is how two sorts in a row give a two-level order.
bool byPointName(const PointQFJH& a, const PointQFJH& b) { return a.pointName < b.pointName; }
bool byImageName(const PointQFJH& a, const PointQFJH& b) { return a.imageName < b.imageName; }
bool byImageNumber(const PointQFJH& a, const PointQFJH& b) { return a.imageNumber < b.imageNumber; }

// Exact comparison works because remove_max_point_VECTPS assigns the mark and never computes it.
// All three coordinates must hold it.
bool marked(const PointQFJH& o)
{
    return o.X == kExtremePointMark && o.Y == kExtremePointMark && o.Z == kExtremePointMark;
}

// The position in the list is the camera number written to the point rows. An image not in the
// list gives -1, and callers must drop it.
int rowOf(const std::vector<CString>& order, const CString& image)
{
    const auto it = std::find(order.begin(), order.end(), image);
    return it == order.end() ? -1 : int(it - order.begin());
}

// One point row: X, Y, Z, the observations written and the name.
struct PointRowText
{
    // Collected apart from the row because the number of observations stands before them in the
    // text and is known only once they are all gathered.
    std::string observations;
    int count = 0;
};

// Numbers with `digits` decimals ("%.6lf", "%.15lf"), appended to out.
void appendPointRow(std::string& out, const PointQFJH& first, const PointRowText& obs, int digits)
{
    for (double v : {first.X, first.Y, first.Z}) {
        blockpose::AppendFixed(out, v, digits);
        out += '\t';
    }
    blockpose::AppendInt(out, obs.count);
    out += '\t';
    out += obs.observations;
    out += first.pointName.str();
    out += '\n';
}

// Each triple ends with a tab, so the next triple or the point name can follow directly.
void addObservation(PointRowText& row, int camera, double u, double v, int digits)
{
    blockpose::AppendInt(row.observations, camera);
    row.observations += '\t';
    blockpose::AppendFixed(row.observations, u, digits);
    row.observations += '\t';
    blockpose::AppendFixed(row.observations, v, digits);
    row.observations += '\t';
    ++row.count;
}

} // namespace

namespace blockpose {

// There is no factor of 1000 here as in WriteSbaCal, so pixelSize must be in the same unit as x
// and y. With x = 1.2, x0 = 0, pixelSize = 0.006 and a width of 4000, u = 200 + 2000 = 2200.
void PixelOf(const PointQFJH& o, double& u, double& v)
{
    u = (o.x + o.x0) / o.pixelSize + 0.5 * o.imageWidth;
    v = (o.y + o.y0) / o.pixelSize + 0.5 * o.imageHeight;
}

// Appending reads the old lines and rewrites the whole file. Each old line gets a newline again,
// so new text can't run into an unfinished last line. A file that can't be read counts as empty.
bool WriteOrAppend(const CString& path, const std::string& text, bool append)
{
    std::string all;
    if (append) {
        std::vector<std::string> lines;
        if (ReadTextLines(path, lines))
            for (const std::string& l : lines)
                all += l + "\n";
    }
    return WriteTextFile(path, all + text);
}

} // namespace blockpose

// Writes a 3 by 3 matrix in pixels, from the first camera alone. An empty list writes no file and
// still returns true.
bool CVoxCube2Sb::WriteSbaCal(CString file, std::vector<CameraFormat>& cameras)
{
    if (cameras.empty())
        return true;
    const CameraFormat& c = cameras.front();
    double x0 = c.x0, y0 = c.y0;
    // The alternative offsets are taken only when both x0 and y0 are exactly zero; one nonzero
    // value keeps the pair.
    if (x0 == 0 && y0 == 0) {
        x0 = c.altX0;
        y0 = c.altY0;
    }
    // The factor 1000 fits lengths in mm with pixel sizes in micrometres: 50 / 5 * 1000 = 10000
    // pixels.
    const double f = c.focalLength / c.pixelSizeX * 1000.0;
    // Rows of the principal point count upward, as the point file's v does.
    const double cx = x0 / c.pixelSizeX * 1000.0 + c.width * 0.5;
    const double cy = c.height * 0.5 + y0 / c.pixelSizeY * 1000.0;
    blockpose::WriteTextFile(file, CFormat("%lf\t%lf\t%lf\n%lf\t%lf\t%lf\n%lf\t%lf\t%lf\n", f, 0.0, cx, 0.0, f, cy,
                                           0.0, 0.0, 1.0));
    return true;
}

// Row i joins positions[i] with list[i], so the list must be at least as long as the positions. If
// it is shorter, nothing is written; surplus list entries are ignored.
bool CVoxCube2Sb::WriteSbaCmr(CString cameraFile, std::vector<POS>& positions, std::vector<ListFormat>& list,
                              int cameraType)
{
    if (list.size() < positions.size())
        return false;
    std::string out;
    for (size_t i = 0; i < positions.size(); ++i) {
        const POS& p = positions[i];
        const ListFormat& l = list[i];
        // Types 2 and 3 put five interior values before the pose, each image with its own, and
        // type 3 adds five zeros. Any other type writes the pose alone.
        if (cameraType == 2 || cameraType == 3) {
            const double f = l.focalLength / l.pixelSize * 1000.0;
            const double cx = l.x0 / l.pixelSize * 1000.0 + l.width * 0.5;
            const double cy = l.y0 / l.pixelSize * 1000.0 + l.height * 0.5;
            for (double v : {f, cx, cy, 1.0, 0.0})
                out += CFormat("%.8lf\t", v);
            if (cameraType == 3)
                for (int k = 0; k < 5; ++k)
                    out += CFormat("%.5lf\t", 0.0);
        }
        // The three angles become four quaternion numbers, so the pose takes seven columns: q[0]
        // to q[3], then X, Y, Z.
        double q[4];
        blockpose::QuaternionFromAngles(p.phi, p.omega, p.kappa, q);
        for (double v : {q[0], q[1], q[2], q[3], p.X, p.Y, p.Z})
            out += CFormat("%.15lf\t", v);
        out += p.stripId.str() + "\t" + p.imageId.str() + "\n";
    }
    blockpose::WriteTextFile(cameraFile, out);
    return true;
}

bool CVoxCube2Sb::WriteSbaCmr_new(CString cameraFile, std::vector<PointQFJH>&, std::vector<Motion>& cameras)
{
    blockpose::WriteTextFile(cameraFile, blockpose::MotionRowsText(cameras));
    return true;
}

// Same output as WriteSbaCmr_new; the int reference is left untouched.
bool CVoxCube2Sb::WriteSbaCmr_new_control(CString cameraFile, std::vector<PointQFJH>& observations,
                                          std::vector<Motion>& cameras, int&)
{
    return WriteSbaCmr_new(cameraFile, observations, cameras);
}

// Image numbers and x, y are written as they stand, without the change to pixels or camera rows
// that the _new writers make. It doesn't sort by point name either, so the caller's order decides
// the runs.
bool CVoxCube2Sb::WirteSbaPt(CString pointFile, std::vector<PointQFJH>& observations, int mode)
{
    if (mode != 0 && mode != 1)
        return true;
    std::string out = mode == 0 ? kPointHeader : "";
    blockpose::ForEachPointRun(observations, [&](size_t first, size_t last) {
        // A copy is sorted, so the caller's records keep their order.
        std::vector<PointQFJH> run(observations.begin() + long(first), observations.begin() + long(last));
        std::stable_sort(run.begin(), run.end(), byImageNumber);
        const double Z = run.front().Z;
        // NaN fails both comparisons with Z and so needs its own test.
        if (run.size() < 2 || Z > 100000 || Z <= 0 || std::isnan(Z))
            return;
        PointRowText row;
        for (const PointQFJH& o : run)
            addObservation(row, o.imageNumber, o.x, o.y, 15);
        appendPointRow(out, run.front(), row, 15);
    });
    blockpose::WriteOrAppend(pointFile, out, mode == 1);
    return true;
}

bool CVoxCube2Sb::WirteSbaPt_new(CString pointFile, std::vector<PointQFJH>& observations,
                                 std::vector<Motion>& cameras, int mode, int frozenCount)
{
    if (mode != 0 && mode != 1)
        return true;
    // remove_max_point_VECTPS works on runs of one point name, so this sort must come first.
    std::stable_sort(observations.begin(), observations.end(), byPointName);
    if (mode == 0)
        remove_max_point_VECTPS(observations);
    std::stable_sort(observations.begin(), observations.end(), byImageName);
    const std::vector<CString> order = blockpose::KeepObservedCameras(observations, cameras);
    // The sort by image name broke up the point runs, so they are restored here. Being stable, it
    // leaves each point's observations in image name order.
    std::stable_sort(observations.begin(), observations.end(), byPointName);
    std::string out = mode == 0 ? kPointHeader : "";
    blockpose::ForEachPointRun(observations, [&](size_t first, size_t last) {
        // Indexes instead of copies, because imageNumber is changed below in the caller's own
        // records.
        std::vector<size_t> run;
        for (size_t i = first; i < last; ++i)
            run.push_back(i);
        std::stable_sort(run.begin(), run.end(), [&](size_t a, size_t b) {
            return observations[a].imageNumber < observations[b].imageNumber;
        });
        const PointQFJH& head = observations[run.front()];
        if (run.size() < 2 || head.Z > 100000 || std::isnan(head.x) || std::isnan(head.y) || std::isnan(head.Z) ||
            marked(head))
            return;
        PointRowText row;
        // With a nonzero frozenCount the observations follow camera row order, one per camera, and
        // imageNumber stays as it is. Otherwise they follow the old image numbers, and each one
        // written has its imageNumber replaced by its camera row.
        if (frozenCount != 0) {
            for (size_t c = 0; c < order.size(); ++c)
                for (size_t i : run)
                    if (observations[i].imageName == order[c]) {
                        double u, v;
                        blockpose::PixelOf(observations[i], u, v);
                        addObservation(row, int(c), u, v, 6);
                        break;
                    }
        } else {
            for (size_t i : run) {
                const int c = rowOf(order, observations[i].imageName);
                if (c < 0)
                    continue;
                observations[i].imageNumber = c;
                double u, v;
                blockpose::PixelOf(observations[i], u, v);
                addObservation(row, c, u, v, 6);
            }
        }
        // Counted again because observations without a camera row were skipped: of three
        // observations with two such images only one is left, and the point is dropped.
        if (row.count >= 2)
            appendPointRow(out, head, row, 6);
    });
    blockpose::WriteTextFile(pointFile, out);
    return true;
}

bool CVoxCube2Sb::WirteSbaPt_new1(CString pointFile, std::vector<PointQFJH>& observations,
                                  std::vector<Motion>& cameras, int mode, int)
{
    if (mode != 0 && mode != 1)
        return true;
    const std::vector<CString> order = blockpose::KeepObservedCameras(observations, cameras);
    // By point name, then image name, then as given: the order of a stable
    // sort by image name followed by one by point name, with each record
    // moved once (they are large and a block has some hundred thousand).
    {
        // Small indexes are sorted in place of the large records. The last comparison, by index,
        // makes the unstable std::sort give the same result as a stable one.
        std::vector<size_t> index(observations.size());
        for (size_t i = 0; i < index.size(); ++i)
            index[i] = i;
        std::sort(index.begin(), index.end(), [&](size_t a, size_t b) {
            const PointQFJH& x = observations[a];
            const PointQFJH& y = observations[b];
            if (x.pointName != y.pointName)
                return x.pointName < y.pointName;
            if (x.imageName != y.imageName)
                return x.imageName < y.imageName;
            return a < b;
        });
        std::vector<PointQFJH> sorted;
        sorted.reserve(observations.size());
        for (size_t i : index)
            sorted.push_back(std::move(observations[i]));
        // The old records have been moved from, so the sorted vector must take their place before
        // anything reads observations again.
        observations.swap(sorted);
    }
    if (mode == 0)
        remove_max_point_VECTPS(observations);
    // Gives the same numbers as rowOf without a search through the list for each observation.
    std::map<CString, int> rowOfImage;
    for (size_t c = 0; c < order.size(); ++c)
        rowOfImage.emplace(order[c], int(c));
    std::string out = mode == 0 ? kPointHeader : "";
    std::vector<std::pair<int, size_t>> rows;   // camera row, observation
    blockpose::ForEachPointRun(observations, [&](size_t first, size_t last) {
        const PointQFJH& head = observations[first];
        // Stricter than WirteSbaPt_new: infinite values and a coordinate of exactly zero also drop
        // the point, but there is no upper limit on Z.
        if (last - first < 2 || marked(head) || !std::isfinite(head.X) || !std::isfinite(head.Y) ||
            !std::isfinite(head.Z) || head.X == 0 || head.Y == 0 || head.Z == 0)
            return;
        // Each camera row once, in row order; of several observations of one
        // image the first by image number counts.
        rows.clear();
        for (size_t i = first; i < last; ++i) {
            const auto it = rowOfImage.find(observations[i].imageName);
            if (it != rowOfImage.end())
                rows.emplace_back(it->second, i);
        }
        // Sorting by camera row, then image number, then position puts the observation to keep
        // first in its group. Rows 3, 1, 3 with image numbers 7, 4, 2 become 1 (4), 3 (2), 3 (7),
        // and the loop below skips the last.
        std::sort(rows.begin(), rows.end(), [&](const std::pair<int, size_t>& a, const std::pair<int, size_t>& b) {
            if (a.first != b.first)
                return a.first < b.first;
            const int na = observations[a.second].imageNumber, nb = observations[b.second].imageNumber;
            return na != nb ? na < nb : a.second < b.second;
        });
        PointRowText row;
        for (size_t k = 0; k < rows.size(); ++k) {
            if (k > 0 && rows[k].first == rows[k - 1].first)
                continue;
            double u, v;
            blockpose::PixelOf(observations[rows[k].second], u, v);
            addObservation(row, rows[k].first, u, v, 6);
        }
        if (row.count >= 2)
            appendPointRow(out, head, row, 6);
    });
    blockpose::WriteTextFile(pointFile, out);
    return true;
}

// One summary row per point: X, Y, Z, the number of observations and the name, without the
// observations themselves. The caller's vector is left sorted by point name.
bool CVoxCube2Sb::WirteSbaPt_temp(CString file, std::vector<PointQFJH>& observations, std::vector<CString>&, int mode)
{
    if (mode != 0 && mode != 1)
        return true;
    std::stable_sort(observations.begin(), observations.end(), byPointName);
    std::string out;
    blockpose::ForEachPointRun(observations, [&](size_t first, size_t last) {
        const PointQFJH& head = observations[first];
        if (last - first < 2 || head.Z > 100000 || std::isnan(head.x) || std::isnan(head.y) || std::isnan(head.Z))
            return;
        out += CFormat("%.15lf\t%.15lf\t%.15lf\t%d\t", head.X, head.Y, head.Z, int(last - first)) +
               head.pointName.str() + "\n";
    });
    blockpose::WriteOrAppend(file, out, mode == 1);
    return true;
}

bool CVoxCube2Sb::WirteSbaPt_new_control(CString pointFile, std::vector<PointQFJH>& ties,
                                         std::vector<PointQFJH>& controls, std::vector<Motion>& cameras, int& count,
                                         int mode, SbaSetInfo& settings)
{
    // Camera rows are the positions in cameras as passed in; the list is not cut down here, so it
    // must match the camera file in order.
    std::vector<CString> order;
    for (const Motion& m : cameras)
        order.push_back(m.imageName);
    // Sorting and marking the ties come before the mode test, so they change the caller's vector
    // even when nothing is written.
    std::stable_sort(ties.begin(), ties.end(), byPointName);
    remove_max_point_VECTPS(ties);
    if (mode != 0 && mode != 1)
        return true;
    std::string out = mode == 0 ? kPointHeader : "";
    // Erased from the caller's vector too. After this each control observation has a camera row,
    // so the run lengths below count only observations that can be written.
    controls.erase(std::remove_if(controls.begin(), controls.end(),
                                  [&](const PointQFJH& o) { return rowOf(order, o.imageName) < 0; }),
                   controls.end());
    int written = 0;
    // The control groups go first, in order 0, 1, 2, and the ties after them. This order makes
    // groupEnd usable as row limits in the point file.
    for (int group = 0; group < 3; ++group) {
        std::vector<PointQFJH> members;
        for (const PointQFJH& o : controls)
            if (o.controlGroup == group)
                members.push_back(o);
        std::stable_sort(members.begin(), members.end(), byPointName);
        // Group 1 is written with 15 decimals, for its coordinates as well as its pixels.
        const int digits = group == 1 ? 15 : 6;
        blockpose::ForEachPointRun(members, [&](size_t first, size_t last) {
            if (last - first < 2 || members[first].Z > 100000)
                return;
            PointRowText row;
            // Stops at the first camera by which the whole run has been written, which spares the
            // rest of a long camera list.
            for (size_t c = 0; c < order.size() && row.count < int(last - first); ++c)
                for (size_t i = first; i < last; ++i)
                    if (members[i].imageName == order[c]) {
                        double u, v;
                        blockpose::PixelOf(members[i], u, v);
                        addObservation(row, int(c), u, v, digits);
                    }
            if (row.count < 2)
                return;
            appendPointRow(out, members[first], row, digits);
            ++written;
        });
        // A running total, not the size of the group: groups with 5, 3 and 0 rows give 5, 8 and 8.
        // Points that were skipped are not counted, nor are tie points or rows already in the
        // file.
        settings.groupEnd[group] = written;
        if (group == 0)
            count = written;
    }
    blockpose::ForEachPointRun(ties, [&](size_t first, size_t last) {
        std::vector<PointQFJH> run(ties.begin() + long(first), ties.begin() + long(last));
        std::stable_sort(run.begin(), run.end(), byImageNumber);
        const PointQFJH& head = run.front();
        if (run.size() < 2 || head.Z > 100000 || marked(head))
            return;
        // Ties are written in image number order, unlike the controls, which follow the camera
        // rows.
        PointRowText row;
        for (const PointQFJH& o : run) {
            const int c = rowOf(order, o.imageName);
            if (c < 0)
                continue;
            double u, v;
            blockpose::PixelOf(o, u, v);
            addObservation(row, c, u, v, 6);
        }
        if (row.count >= 2)
            appendPointRow(out, head, row, 6);
    });
    blockpose::WriteOrAppend(pointFile, out, mode == 1);
    return true;
}

// Marks outlying points without erasing them, so no record changes its place. The observations
// must already be grouped by point name.
void CVoxCube2Sb::remove_max_point_VECTPS(std::vector<PointQFJH>& observations)
{
    std::vector<Struction> table;
    blockpose::ForEachPointRun(observations, [&](size_t first, size_t last) {
        // Points seen only once stay out of the table, so they can't affect which names count as
        // extreme.
        if (last - first >= 2) {
            const PointQFJH& o = observations[first];
            table.push_back({o.pointName, o.X, o.Y, o.Z});
        }
    });
    // With fewer than 2000 points in the table nothing is marked.
    if (table.size() < 2000)
        return;
    const std::vector<CString> names = blockpose::ExtremeNames(table, 4, false);
    // binary_search needs the names in ascending order. Each observation of a named point is
    // marked, which lets the writers test just the head of a run.
    for (PointQFJH& o : observations)
        if (std::binary_search(names.begin(), names.end(), o.pointName)) {
            o.X = o.Y = o.Z = kExtremePointMark;
            o.status = kStatusExcluded;
        }
}
