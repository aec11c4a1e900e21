// Tie and control observations of ".tps" and ".ctp" files, their camera
// values, first object points and control coordinates.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/CText.h"
#include "blockpose/PointRuns.h"
#include "blockpose/ProjectFiles.h"
#include "blockpose/Rotation.h"
#include "blockpose/TextRows.h"
#include "common.h"
#include "compat/files.h"
#include "fastpair/Point.h"

#include <algorithm>
#include <cmath>

namespace {

bool byPointName(const PointQFJH& a, const PointQFJH& b) { return a.pointName < b.pointName; }

// A line that is neither a header nor flagged as an observation ends up as Other, and
// readObservations passes over it.
enum class LineKind { Header, Observation, Other };

// One line as "%s %lf %lf %d %d" with the per-line defaults 0, 0, -1, -1.
struct TieLine
{
    CString name;
    double x = 0, y = 0;
    int type = -1, flag = -1;
    LineKind kind = LineKind::Other;
};

// The kind follows from the values, not from a keyword. "IMG_1 35" leaves y at 0 and the type at
// -1 and becomes a Header; "P7 1.2 -3.4 0 1" has flag 1 and becomes an Observation. A blank line
// returns with the defaults, as Other.
TieLine parseLine(const std::string& line)
{
    TieLine t;
    const auto f = blockpose::SplitWhite(line);
    if (f.empty())
        return t;
    t.name = f[0];
    // The coordinates are parsed into v and copied on success, so a field that is not a number
    // leaves x or y at 0.
    double v = 0;
    if (f.size() > 1 && blockpose::CParseDouble(f[1], v))
        t.x = v;
    if (f.size() > 2 && blockpose::CParseDouble(f[2], v))
        t.y = v;
    if (f.size() > 3)
        blockpose::CParseInt(f[3], t.type);
    if (f.size() > 4)
        blockpose::CParseInt(f[4], t.flag);
    // The header test comes first and needs x to be non-zero, so a lone name without a number is
    // not taken for an image.
    if (t.type == -1 && t.x != 0 && t.y == 0)
        t.kind = LineKind::Header;
    else if (t.flag == 1)
        t.kind = LineKind::Observation;
    return t;
}

// Type 4 is a matter of the caller: ReadVoxcTPS passes true and puts it with the controls,
// groupByImage passes false and keeps it among the tie observations.
bool isControlType(int type, bool typeFourToo)
{
    return type == 2 || type == 21 || type == 22 || (typeFourToo && type == 4);
}

// Every observation of a file in file order, each a fresh record (a control
// line never changes the records of the lines after it).
bool readObservations(const CString& path, std::vector<PointQFJH>& out)
{
    std::vector<std::string> lines;
    if (!blockpose::ReadTextLines(path, lines))
        return false;
    CString image;
    // Observations ahead of the first header get image number -1 and an empty image name; the
    // first header makes it 0.
    int index = -1;
    for (const std::string& line : lines) {
        const TieLine t = parseLine(line);
        if (t.kind == LineKind::Header) {
            image = t.name;
            ++index;
        } else if (t.kind == LineKind::Observation) {
            PointQFJH o;
            o.imageName = image;
            o.pointName = t.name;
            o.x = t.x;
            o.y = t.y;
            o.pointType = t.type;
            o.imageNumber = index;
            // Records are appended and out is not cleared here, so callers hand in an empty
            // vector.
            out.push_back(o);
        }
    }
    return true;
}

// Per-image lists of the tie observations (control types left out), each
// sorted by point name, in file order of the images.
void groupByImage(const std::vector<PointQFJH>& all, std::vector<std::vector<PointQFJH>>& lists)
{
    lists.clear();
    std::vector<PointQFJH> current;
    // Starts at -2 because -1 is a real image number here, that of observations before the first
    // header.
    int index = -2;
    for (const PointQFJH& o : all) {
        if (o.imageNumber != index) {
            if (!current.empty()) {
                // Sorting by name is what the later name lookups in a list build on; the stable
                // sort keeps file order among equal names.
                std::stable_sort(current.begin(), current.end(), byPointName);
                lists.push_back(current);
            }
            current.clear();
            index = o.imageNumber;
        }
        if (!isControlType(o.pointType, false))
            current.push_back(o);
    }
    // The loop stores a list when the next image begins, so the last image has to be stored here.
    if (!current.empty()) {
        std::stable_sort(current.begin(), current.end(), byPointName);
        lists.push_back(current);
    }
}

void giveCamera(PointQFJH& o, const ListFormat& r)
{
    o.focalLength = r.focalLength;
    // The list row's pixel size is a thousand times the unit of the observations: 4.5 in the row
    // becomes 0.0045.
    o.pixelSize = r.pixelSize * 0.001;
    o.imageWidth = r.width;
    o.imageHeight = r.height;
    o.x0 = r.x0;
    o.y0 = r.y0;
    o.stripId = r.stripId;
    o.cameraName = r.cameraName;
}

// The first row with the image's id wins. The pointer goes into rows and holds as long as that
// vector is not changed.
const ListFormat* rowOf(const std::vector<ListFormat>& rows, const CString& image)
{
    for (const ListFormat& r : rows)
        if (r.imageId == image)
            return &r;
    return nullptr;
}

const POS* positionOf(const std::vector<POS>& positions, const CString& image)
{
    for (const POS& p : positions)
        if (p.imageId == image)
            return &p;
    return nullptr;
}

} // namespace

bool CVoxCube2Sb::ReadVoxcTPS(CString path, std::vector<PointQFJH>& ties, std::vector<PointQFJH>& controls)
{
    ties.clear();
    controls.clear();
    std::vector<PointQFJH> all;
    if (!readObservations(path, all)) {
        Message("文件" + path.str() + "打开失败!");
        return false;
    }
    // Splits the records by type, with type 4 counted as control. File order is kept within both
    // outputs, and control records start with zero object coordinates.
    for (PointQFJH& o : all) {
        if (isControlType(o.pointType, true)) {
            o.X = o.Y = o.Z = 0;
            controls.push_back(o);
        } else {
            ties.push_back(o);
        }
    }
    return true;
}

bool CVoxCube2Sb::ReadVoxcTPS_new(CString path, std::vector<std::vector<PointQFJH>>& lists)
{
    lists.clear();
    std::vector<PointQFJH> all;
    if (!readObservations(path, all)) {
        Message("文件" + path.str() + "打开失败!");
        return false;
    }
    groupByImage(all, lists);
    return true;
}

bool CVoxCube2Sb::ReadVoxcTPS_new(CString path, std::vector<std::vector<PointQFJH>>& lists,
                                  std::vector<ListFormat>& rows, std::vector<POS>&, std::vector<PointQFJH>&)
{
    // The two-argument overload does the reading, grouping and failure message; this one adds the
    // cameras and drops images that have none.
    if (!ReadVoxcTPS_new(path, lists))
        return false;
    std::vector<std::vector<PointQFJH>> kept;
    std::string missing;
    for (std::vector<PointQFJH>& list : lists) {
        const ListFormat* r = rowOf(rows, list.front().imageName);
        if (!r || r->pixelSize <= 0) {
            // Without its camera an image cannot be oriented: it stays out
            // of the block instead of borrowing another image's camera.
            missing += " " + list.front().imageName.str();
            continue;
        }
        for (PointQFJH& o : list)
            giveCamera(o, *r);
        // The list is moved out, so it must not be read after this; the swap below then replaces
        // lists as a whole.
        kept.push_back(std::move(list));
    }
    lists.swap(kept);
    if (!missing.empty())
        Progress(nullptr, ("影像在list中没有对应行，未参与平差:" + missing + "\n").c_str());
    return true;
}

// Works in four steps whose order matters: give every observation its camera and pose, sort by
// point, intersect the rays of each point, then turn x and y into pixel positions. The last step
// overwrites x and y, so the same observations must not be passed through twice.
bool CVoxCube2Sb::VxTPSQFJH(std::vector<ListFormat>& rows, std::vector<POS>& positions,
                            std::vector<PointQFJH>& observations, int)
{
    // Observations of an image without a list row or a position keep their
    // defaults (pixel size 0) and take part in no intersection.
    for (PointQFJH& o : observations) {
        const ListFormat* r = rowOf(rows, o.imageName);
        const POS* p = positionOf(positions, o.imageName);
        if (!r || !p || r->pixelSize <= 0) {
            // Pixel size 0 is the mark for an unusable observation; both the intersection and the
            // pixel conversion below test for it.
            o.pixelSize = 0;
            continue;
        }
        giveCamera(o, *r);
        o.Xs = p->X;
        o.Ys = p->Y;
        o.Zs = p->Z;
        o.phi = p->phi;
        o.omega = p->omega;
        o.kappa = p->kappa;
    }
    // Brings observations of the same point next to each other, which the runs below need.
    std::stable_sort(observations.begin(), observations.end(), byPointName);
    // This is 25 degrees in radians, the bound on both phi and omega.
    const double nearVertical = 0.4363323129985824;
    blockpose::ForEachPointRun(observations, [&](size_t first, size_t last) {
        // E holds every usable observation of the point and N those close to vertical. Both hold
        // copies, so nothing done to them reaches the observations.
        std::vector<PointQFJH> N, E;
        for (size_t i = first; i < last; ++i) {
            const PointQFJH& o = observations[i];
            if (o.pixelSize <= 0)
                continue;
            E.push_back(o);
            if (std::fabs(o.phi) < nearVertical && std::fabs(o.omega) < nearVertical)
                N.push_back(o);
        }
        // The pairs point into N or E, so neither vector may grow once pairs have been collected.
        std::vector<std::pair<PointQFJH*, PointQFJH*>> pairs;
        // With firstNearOnly set, the earlier member of a pair must be near vertical: for three
        // rays with the near one at index 0 the pairs are (0,1) and (0,2), while (1,2) is left
        // out.
        auto everyPair = [&pairs](std::vector<PointQFJH>& v, bool firstNearOnly, double limit) {
            for (size_t i = 0; i < v.size(); ++i)
                for (size_t j = i + 1; j < v.size(); ++j)
                    if (!firstNearOnly || (std::fabs(v[i].phi) < limit && std::fabs(v[i].omega) < limit))
                        pairs.push_back({&v[i], &v[j]});
        };
        // Two or more near-vertical rays are preferred and oblique ones are then ignored. With
        // fewer, the oblique rays join in; a point with a single usable ray gives no pair at all.
        if (N.size() >= 2)
            everyPair(N, false, nearVertical);
        else if (E.size() == 2)
            everyPair(E, false, nearVertical);
        else if (E.size() >= 3 && N.size() == 1)
            everyPair(E, true, nearVertical);
        else
            everyPair(E, false, nearVertical);
        double sum[3] = {0, 0, 0};
        int accepted = 0;
        for (auto& pr : pairs) {
            // Copies again, since the intersection delivers its result in the record itself and a
            // ray can take part in several pairs.
            PointQFJH a = *pr.first, b = *pr.second;
            IntersectTwoRays(a, b);
            // Intersections outside the open range 3 to 300 in Z are left out of the mean.
            if (a.Z > 3 && a.Z < 300) {
                sum[0] += a.X;
                sum[1] += a.Y;
                sum[2] += a.Z;
                ++accepted;
            }
        }
        // The mean goes to the whole run, including observations without a camera. If no pair was
        // accepted, X, Y and Z stay as they were.
        if (accepted > 0)
            for (size_t i = first; i < last; ++i) {
                observations[i].X = sum[0] / accepted;
                observations[i].Y = sum[1] / accepted;
                observations[i].Z = sum[2] / accepted;
            }
    });
    // Moves the origin from the image centre to the corner and the unit to pixels: with x0 = 0, x
    // = 9, pixel size 0.0045 and width 6000 the result is 2000 + 3000 = 5000. It must follow the
    // intersection, which uses the unconverted x and y.
    for (PointQFJH& o : observations)
        if (o.pixelSize > 0) {
            o.x = (o.x0 + o.x) / o.pixelSize + o.imageWidth * 0.5;
            o.y = (o.y0 + o.y) / o.pixelSize + o.imageHeight * 0.5;
        }
    return true;
}

bool CVoxCube2Sb::VxGCPXYZ(std::vector<PointQFJH>& observations, CString controlFile, int& matchedCount)
{
    // A missing control file or one with fewer than three points is no error: the result is true
    // with a count of 0, and the observations are left untouched.
    matchedCount = 0;
    if (!compat::FileExists(controlFile))
        return true;
    std::vector<Point> points;
    ReadControlPointFile(controlFile, points, &m_reporter);
    if (points.size() < 3)
        return true;
    std::stable_sort(observations.begin(), observations.end(), byPointName);
    blockpose::ForEachPointRun(observations, [&](size_t first, size_t last) {
        const Point* hit = nullptr;
        // Should the control file name a point twice, its first entry is used.
        for (const Point& p : points)
            if (p.name == observations[first].pointName) {
                hit = &p;
                break;
            }
        for (size_t i = first; i < last; ++i) {
            // Points without a control entry are reset to zero, so earlier object coordinates do
            // not survive this call.
            observations[i].X = hit ? hit->x : 0.0;
            observations[i].Y = hit ? hit->y : 0.0;
            observations[i].Z = hit ? hit->z : 0.0;
        }
        // Counts points, not observations: a control point seen in three images adds 1.
        if (hit)
            ++matchedCount;
    });
    return true;
}
