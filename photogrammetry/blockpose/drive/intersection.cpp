// Forward intersection: one pair of observations (three variants), every
// track of the block, and the control points.
//
// All three pair steps and checks work in the block's one frame (see
// CVoxCube2Sb.h): the camera of an observation is x_cam = R (X - C) with R
// from its row quaternion and C its stored centre, and the point is written
// as triangulated. They differ in the focal length used, the tests applied
// and the reprojection limits.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/OrientationRows.h"
#include "blockpose/PointRuns.h"
#include "blockpose/TextRows.h"
#include "blockpose/TwoView.h"
#include "common.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool byPointName(const PointQFJH& a, const PointQFJH& b) { return a.pointName < b.pointName; }

bool planeGiven(const double* plane)
{
    return plane && (plane[0] != 0 || plane[1] != 0 || plane[2] != 0 || plane[3] != 0);
}

double planeDistance(const double* plane, double X, double Y, double Z)
{
    const double n = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    return std::fabs(plane[0] * X + plane[1] * Y + plane[2] * Z + plane[3]) / n;
}

double refinedOrNominal(const PointQFJH& o)
{
    return o.refinedFocal != 0 ? o.refinedFocal : blockpose::FocalPixels(o);
}

enum class Variant { Plane, NoPlane, Gps };

struct PairRules
{
    bool baseAndAngle = true;
    bool heightDifference = false;
    double reprojectionLimit = 150;
};

// Below both cameras and not deeper than -40.
bool belowCameras(double Z, const PointQFJH& a, const PointQFJH& b)
{
    return !(Z > a.Zs || Z > b.Zs || Z < -40);
}

// The point of one pair of observations into X; false when a test refuses
// the pair.
bool intersectPair(const PointQFJH& a, const PointQFJH& b, Variant variant, double mode, const double* plane,
                   double* X)
{
    const PairRules rules = variant == Variant::Plane ? PairRules{true, true, 150}
                            : variant == Variant::NoPlane ? PairRules{true, false, 150}
                                                          : PairRules{false, false, 2000};
    if (rules.baseAndAngle && std::hypot(b.Xs - a.Xs, b.Ys - a.Ys) < 0.15)
        return false;
    const double fa = variant == Variant::Plane ? refinedOrNominal(a) : blockpose::FocalPixels(a);
    const double fb = variant == Variant::Plane ? refinedOrNominal(b) : blockpose::FocalPixels(b);
    const CameraParam ca = blockpose::TriangulationCamera(a, fa), cb = blockpose::TriangulationCamera(b, fb);
    const double pa[2] = {blockpose::PixelX(a), blockpose::PixelY(a)};
    const double pb[2] = {blockpose::PixelX(b), blockpose::PixelY(b)};
    if (rules.heightDifference && std::fabs(a.Zs - b.Zs) > 80)
        return false;
    if (rules.baseAndAngle && AngleBetweenRays(pa, pb, ca, cb) * 180.0 / M_PI < 0.25)
        return false;
    double e = 0;
    TriangulateTwoViews(X, pa, pb, ca, cb, &e);
    if (!blockpose::Finite3(X[0], X[1], X[2]))
        return false;
    if (variant == Variant::Plane && mode != 1.0 && planeGiven(plane)) {
        const double d = planeDistance(plane, X[0], X[1], X[2]);
        if (d > planeDistance(plane, a.Xs, a.Ys, a.Zs) || d > planeDistance(plane, b.Xs, b.Ys, b.Zs))
            return false;
    } else if (!belowCameras(X[2], a, b)) {
        return false;
    }
    return !(e > rules.reprojectionLimit);
}

// As above, the point written into both observations.
bool intersectPair(PointQFJH& a, PointQFJH& b, Variant variant, double mode, const double* plane)
{
    double X[3];
    if (!intersectPair(a, b, variant, mode, plane, X))
        return false;
    a.X = b.X = X[0];
    a.Y = b.Y = X[1];
    a.Z = b.Z = X[2];
    return true;
}

// Whether the point (X, Y, Z) fits one observation: its position rule and
// its reprojection error below the limit (no reprojection test without a
// focal length).
bool checkObservation(const PointQFJH& o, double X, double Y, double Z, Variant variant, double mode,
                      const double* plane)
{
    double f = 0, limit = 150;
    switch (variant) {
    case Variant::Plane:
        f = o.refinedFocal;
        if (mode == 1.0 || !planeGiven(plane)) {
            if (Z > o.Zs || Z < -40)
                return false;
        } else if (planeDistance(plane, X, Y, Z) > planeDistance(plane, o.Xs, o.Ys, o.Zs)) {
            return false;
        }
        break;
    case Variant::NoPlane:
        f = blockpose::FocalPixels(o);
        if (Z > o.Zs || Z < -40)
            return false;
        break;
    case Variant::Gps:
        f = blockpose::FocalPixels(o);
        limit = 2000;
        break;
    }
    if (!(f != 0) || !std::isfinite(f))
        return true;
    const CameraParam c = blockpose::TriangulationCamera(o, f);
    const double* R = c.rotation;
    const double p[3] = {R[0] * X + R[1] * Y + R[2] * Z + c.position[0], R[3] * X + R[4] * Y + R[5] * Z + c.position[1],
                         R[6] * X + R[7] * Y + R[8] * Z + c.position[2]};
    const double ox = -blockpose::PixelX(o) / f, oy = -blockpose::PixelY(o) / f;
    const double e = f * std::hypot(p[0] / p[2] - ox, p[1] / p[2] - oy);
    return !(e >= limit);
}

// One pass over one track, its observations given in order: pair
// intersections, the mean, the check of every observation. maxTrack 0: no
// upper limit.
void intersectTrack(PointQFJH* const* obs, size_t n, Variant variant, double mode, const double* plane,
                    size_t maxTrack)
{
    // Each observation keeps its point here, as the pairs it takes part in
    // overwrite it.
    struct Member
    {
        const PointQFJH* o;
        double X[3];
    };
    std::vector<Member> track;
    for (size_t i = 0; i < n; ++i)
        if (obs[i]->status != kStatusExcluded)
            track.push_back({obs[i], {obs[i]->X, obs[i]->Y, obs[i]->Z}});
    if (track.size() < 2 || (maxTrack && track.size() > maxTrack))
        return;
    double S[3] = {0, 0, 0};
    int count = 0;
    for (size_t i = 0; i < track.size(); ++i)
        for (size_t j = i + 1; j < track.size(); ++j) {
            const PointQFJH &a = *track[i].o, &b = *track[j].o;
            double* Xi = track[i].X;
            if (a.status == kStatusNone || b.status == kStatusNone) {
                double X[3];
                if (!intersectPair(a, b, variant, mode, plane, X))
                    continue;
                std::copy(X, X + 3, Xi);
                std::copy(X, X + 3, track[j].X);
            } else if (a.status < 0 || b.status < 0) {
                continue;
            }
            ++count;
            S[0] += Xi[0];
            S[1] += Xi[1];
            S[2] += Xi[2];
        }
    if (count == 0)
        return;
    const double M[3] = {S[0] / count, S[1] / count, S[2] / count};
    for (size_t i = 0; i < n; ++i) {
        PointQFJH& o = *obs[i];
        if (o.status == kStatusExcluded)
            continue;
        if (checkObservation(o, M[0], M[1], M[2], variant, mode, plane)) {
            o.X = M[0];
            o.Y = M[1];
            o.Z = M[2];
            o.status = kStatusAccepted;
        } else {
            o.status = kStatusNone;
        }
    }
}

void intersectTracks(std::vector<std::vector<PointQFJH>>& lists, Variant variant, double mode, const double* plane)
{
    // The observations are intersected where they stand (one list per
    // image); their order by point name (then list by list, as they came) is
    // sorted as pointers, not as records.
    std::vector<PointQFJH*> order;
    std::vector<std::vector<PointQFJH>*> posedLists;
    for (std::vector<PointQFJH>& list : lists) {
        const auto posed = std::find_if(list.begin(), list.end(),
                                        [](const PointQFJH& o) { return o.orientationMark != kPoseNotSet; });
        if (posed == list.end())
            continue;
        const PointQFJH pose = *posed;
        for (PointQFJH& o : list) {
            blockpose::CopyPose(pose, o);
            o.orientationMark = pose.orientationMark;
            if (variant == Variant::Plane) {
                o.refinedFocal = pose.refinedFocal;
                o.k1 = pose.k1;
                o.k2 = pose.k2;
            }
            order.push_back(&o);
        }
        posedLists.push_back(&list);
    }
    if (order.empty())
        return;
    std::stable_sort(order.begin(), order.end(),
                     [](const PointQFJH* a, const PointQFJH* b) { return a->pointName < b->pointName; });
    for (size_t first = 0; first < order.size();) {
        size_t last = first + 1;
        while (last < order.size() && order[last]->pointName == order[first]->pointName)
            ++last;
        intersectTrack(order.data() + first, last - first, variant, mode, plane, 40);
        first = last;
    }
    // Each image's list leaves in point name order.
    for (std::vector<PointQFJH>* list : posedLists)
        if (!std::is_sorted(list->begin(), list->end(), byPointName))
            std::stable_sort(list->begin(), list->end(), byPointName);
}

} // namespace

bool CVoxCube2Sb::CalulateXYZ_QFJH_new(PointQFJH& first, PointQFJH& second, double mode, double* plane)
{
    return intersectPair(first, second, Variant::Plane, mode, plane);
}

bool CVoxCube2Sb::CalulateXYZ_QFJH_new(PointQFJH& first, PointQFJH& second, double mode)
{
    return intersectPair(first, second, Variant::NoPlane, mode, nullptr);
}

bool CVoxCube2Sb::CalulateXYZ_QFJH_new_GPS(PointQFJH& first, PointQFJH& second)
{
    return intersectPair(first, second, Variant::Gps, 0.0, nullptr);
}

void CVoxCube2Sb::QFJH_new(std::vector<std::vector<PointQFJH>>& lists, double mode, double* plane)
{
    intersectTracks(lists, Variant::Plane, mode, plane);
}

void CVoxCube2Sb::QFJH_new(std::vector<std::vector<PointQFJH>>& lists, double mode)
{
    intersectTracks(lists, Variant::NoPlane, mode, nullptr);
}

void CVoxCube2Sb::QFJH_new_GPS(std::vector<std::vector<PointQFJH>>& lists, double)
{
    intersectTracks(lists, Variant::Gps, 0.0, nullptr);
}

void CVoxCube2Sb::QFJH_control(std::vector<PointQFJH>& observations, double, std::vector<double>& D,
                               std::vector<double>&, std::vector<Struction>& A, std::vector<Struction>& B,
                               CString structureFile)
{
    std::vector<Struction> points;
    Read_Struction_Data(structureFile, points);
    float p[4] = {0, 0, 0, 0};
    FitPlaneRobust(points, p);
    const double plane[4] = {p[0], p[1], p[2], p[3]};
    std::stable_sort(observations.begin(), observations.end(), byPointName);
    std::vector<PointQFJH> work(observations);
    std::vector<size_t> representatives;
    blockpose::ForEachPointRun(work, [&](size_t first, size_t last) {
        representatives.push_back(first);
        std::vector<PointQFJH*> track;
        for (size_t i = first; i < last; ++i)
            track.push_back(&work[i]);
        intersectTrack(track.data(), track.size(), Variant::Plane, 0.0, plane, 0);
    });
    // The check marks rejected observations with status -1; the control
    // intersection only moves accepted ones, so restore the surveyed values
    // of the rest.
    for (size_t i = 0; i < work.size(); ++i)
        if (work[i].status != kStatusAccepted) {
            work[i].X = observations[i].X;
            work[i].Y = observations[i].Y;
            work[i].Z = observations[i].Z;
        }
    D.clear();
    double sums[3] = {0, 0, 0};
    for (size_t k : representatives) {
        const double d[3] = {observations[k].X - work[k].X, observations[k].Y - work[k].Y,
                             observations[k].Z - work[k].Z};
        D.insert(D.end(), d, d + 3);
        A.push_back({work[k].pointName, work[k].X, work[k].Y, work[k].Z});
        B.push_back({observations[k].pointName, observations[k].X, observations[k].Y, observations[k].Z});
        for (int i = 0; i < 3; ++i)
            sums[i] += d[i] * d[i];
    }
    const double m = representatives.empty() ? 1.0 : double(representatives.size());
    for (double s : sums)
        D.push_back(std::sqrt(s / m));
}

namespace blockpose {

bool CheckObservation(const PointQFJH& o, double X, double Y, double Z, double mode)
{
    return checkObservation(o, X, Y, Z, Variant::NoPlane, mode, nullptr);
}

} // namespace blockpose
