// Resection of a further image against the object points of its pair
// partner, and the triangulation of the pair's tie points.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/Matrix.h"
#include "blockpose/Resection.h"
#include "blockpose/TwoView.h"
#include "common.h"

#include <algorithm>
#include <cmath>

namespace blockpose {

// Signed distances of the known and the new centre from the plane pass when
// both lie on one side and the new one is 0.7 to 1.3 times as far.
BLOCKPOSE_EXPORT bool HeightAccepted(const double* plane, const double* known, const double* fresh)
{
    // Dividing by the length of the normal turns the plane equation into a distance: for the plane
    // (0, 0, 2, -40) a centre at z = 120 has height (240 - 40) / 2 = 100.
    const double n = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    // Refuses a plane without a normal before the division; a NaN length is caught as well.
    if (!(n > 0))
        return false;
    const double hk = (plane[3] + plane[0] * known[0] + plane[1] * known[1] + plane[2] * known[2]) / n;
    const double hn = (plane[3] + plane[0] * fresh[0] + plane[1] * fresh[1] + plane[2] * fresh[2]) / n;
    // A positive product means the same side, and a centre lying in the plane fails. For a known
    // height of 100, a new height of 120 passes and 140 does not.
    return hk * hn > 0 && 0.7 * std::fabs(hk) <= std::fabs(hn) && std::fabs(hn) <= 1.3 * std::fabs(hk);
}

} // namespace blockpose

// A false result does not undo earlier steps: the new image may already hold carried object
// points, the pair its ratio and error, and the observations their refined camera values.
bool CVoxCube2Sb::Computer_indexi_Pos(std::vector<Image_pair_info>& pairs,
                                      std::vector<std::vector<PointQFJH>>& lists, double& threshold, int row,
                                      CString, CString, CString, CString, ProgramAdjustment*, double* plane,
                                      double* cameraOverride)
{
    if (row < 0 || size_t(row) >= pairs.size() || lists.size() < 2 || lists[0].empty() || lists[1].empty())
        return false;
    Image_pair_info& pair = pairs[size_t(row)];
    // The first list is taken as the known one if any of its observations has a pose, otherwise
    // the second; step 10 checks that a usable pose is really there.
    int known = 1;
    for (const PointQFJH& o : lists[0])
        if (o.orientationMark != kPoseNotSet) {
            known = 0;
            break;
        }
    std::vector<PointQFJH>& K = lists[size_t(known)];
    std::vector<PointQFJH>& N = lists[size_t(1 - known)];

    // 1. Object points of the known image carried to the new one.
    const int last = int(N.size()) - 1;
    for (const PointQFJH& o : K) {
        // Names outside the new image's range are skipped before the search. Both this test and
        // the search need N sorted by point name.
        if (o.pointName < N.front().pointName || N.back().pointName < o.pointName)
            continue;
        const int hit = Fun_Search(N, o, 0, last);
        if (hit >= 0) {
            N[size_t(hit)].X = o.X;
            N[size_t(hit)].Y = o.Y;
            N[size_t(hit)].Z = o.Z;
            // The status travels with the coordinates, so a point that is unresolved in the known
            // image is not picked up as a correspondence below.
            N[size_t(hit)].status = o.status;
        }
    }
    // 2. 3D-2D correspondences of the new image.
    std::vector<double> X3, x2;
    std::vector<CString> used;
    // X3, x2 and used grow together: index i is the same point in all three, with 3 and 2 values
    // per point.
    for (const PointQFJH& o : N)
        if (o.status >= 0) {
            X3.insert(X3.end(), {o.X, o.Y, o.Z});
            x2.insert(x2.end(), {blockpose::PixelX(o), blockpose::PixelY(o)});
            used.push_back(o.pointName);
        }
    const int n = int(used.size());
    if (n < 8)
        return false;
    // 4. Projection by RANSAC.
    double P[12], e = 0;
    const int m = find_projection_3x4_ransac(n, X3.data(), x2.data(), P, 4.0, &e);
    // Ratio and error are stored before the test, so the caller can read them for a refused pair
    // too.
    pair.inlierRatio = double(m) / n;
    pair.resectionError = e;
    // The ratio has to exceed the threshold: with 0.5 and 40 points, 20 inliers are refused and 21
    // accepted.
    if (m < 0 || threshold >= double(m) / n || e >= 20.0)
        return false;
    // 5. K [R | t].
    double M[9] = {P[0], P[1], P[2], P[4], P[5], P[6], P[8], P[9], P[10]}, Kc[9] = {}, R[9] = {}, t[3] = {};
    dgeqrf_driver(M, Kc, R);
    DecomposeProjection(P, Kc, R, t);
    // A projection fixes K only up to a factor, so it is scaled to make its last element 1.
    if (Kc[8] != 0)
        matrix_scale(3, 3, Kc, 1.0 / Kc[8], Kc);
    // 6. Inliers of the decomposed camera.
    std::vector<double> inX, inx;
    std::vector<int> inIds;
    for (int i = 0; i < n; ++i) {
        const double* Xi = &X3[3 * size_t(i)];
        double p[3];
        for (int r = 0; r < 3; ++r)
            p[r] = R[3 * r] * Xi[0] + R[3 * r + 1] * Xi[1] + R[3 * r + 2] * Xi[2] + t[r];
        const double k2 = Kc[6] * p[0] + Kc[7] * p[1] + Kc[8] * p[2];
        const double u = (Kc[0] * p[0] + Kc[1] * p[1] + Kc[2] * p[2]) / k2;
        const double v = (Kc[3] * p[0] + Kc[4] * p[1] + Kc[5] * p[2]) / k2;
        // Projected and measured coordinates have opposite signs in this convention, so a good
        // match sums to nearly zero: -120.5 and 121 leave 0.5.
        if (std::hypot(u + x2[2 * size_t(i)], v + x2[2 * size_t(i) + 1]) < 4.0) {
            inX.insert(inX.end(), Xi, Xi + 3);
            inx.insert(inx.end(), {x2[2 * size_t(i)], x2[2 * size_t(i) + 1]});
            inIds.push_back(i);
        }
    }
    // 7, 8. Refinement of the camera on the inliers.
    CameraParam cam;
    std::copy(R, R + 9, cam.rotation);
    // The refinement takes the centre -R^T t, not the translation; the indices i, 3 + i and 6 + i
    // run down a column of R.
    for (int i = 0; i < 3; ++i)
        cam.position[i] = -(R[i] * t[0] + R[3 + i] * t[1] + R[6 + i] * t[2]);
    cam.focal = blockpose::FocalPixels(N.front());
    // Entry 6 holds the focal length to its listed value, but with a weight of 0.0001 it can move
    // easily. Entries 7 and 8 are held far more firmly, at the targets CameraParam starts with.
    cam.constrained[6] = 1;
    cam.constraintTarget[6] = cam.focal;
    cam.constraintWeight[6] = 0.0001;
    cam.constrained[7] = cam.constrained[8] = 1;
    cam.constraintWeight[7] = cam.constraintWeight[8] = 100;
    std::vector<int> keptPositions;
    if (!inIds.empty())
        keptPositions = RefineCameraParameters(int(inIds.size()), inX.data(), inx.data(), inIds.data(), cam, 8.0,
                                               16.0);
    std::vector<CString> keptNames;
    for (int k : keptPositions)
        keptNames.push_back(used[size_t(inIds[size_t(k)])]);
    // Both name lists are sorted because binary_search depends on it.
    std::sort(keptNames.begin(), keptNames.end());
    std::vector<CString> rejected;
    for (const CString& name : used)
        if (!std::binary_search(keptNames.begin(), keptNames.end(), name))
            rejected.push_back(name);
    std::sort(rejected.begin(), rejected.end());
    // 9. The refined pose and camera values.
    const double useOverride = cameraOverride && int(cameraOverride[3]) != 0;
    // The override replaces all three stored values or none. The triangulation below still works
    // with cam.focal.
    for (PointQFJH& o : N) {
        o.refinedFocal = useOverride ? cameraOverride[0] : cam.focal;
        o.k1 = useOverride ? cameraOverride[1] : cam.k1;
        o.k2 = useOverride ? cameraOverride[2] : cam.k2;
    }
    for (PointQFJH& o : K)
        o.refinedFocal = blockpose::FocalPixels(o);
    // Copied after the loop above, so it already has the refined camera values.
    PointQFJH newPose = N.front();
    blockpose::StorePose(newPose, cam.rotation, cam.position);
    // 10. The known camera.
    const PointQFJH* kp = nullptr;
    for (const PointQFJH& o : K)
        if (o.orientationMark >= 0) {
            kp = &o;
            break;
        }
    if (!kp)
        return false;
    // A copy, because the loop below writes to the observations of K.
    const PointQFJH knownPose = *kp;
    // 11. Height above the ground plane.
    const double Ck[3] = {knownPose.Xs, knownPose.Ys, knownPose.Zs};
    // Without a ground plane the height cannot be checked, and the image is refused.
    if (!plane || !blockpose::HeightAccepted(plane, Ck, cam.position))
        return false;
    // 12. Triangulation of the pair's tie points.
    const CameraParam ck = blockpose::TriangulationCamera(knownPose, blockpose::FocalPixels(knownPose));
    const CameraParam cn = blockpose::TriangulationCamera(newPose, cam.focal);
    const std::vector<int>& ik = known == 0 ? pair.observationsA : pair.observationsB;
    const std::vector<int>& in = known == 0 ? pair.observationsB : pair.observationsA;
    int recorded = 0;
    for (size_t k = 0; k < ik.size() && k < in.size(); ++k) {
        PointQFJH& a = K[size_t(ik[k])];
        PointQFJH& b = N[size_t(in[k])];
        // Points the resection did not keep lose their status in the new image and are not
        // triangulated. Points that were not part of the resection are not in this list and go on.
        if (std::binary_search(rejected.begin(), rejected.end(), b.pointName)) {
            b.status = kStatusNone;
            continue;
        }
        const double pa[2] = {blockpose::PixelX(a), blockpose::PixelY(a)};
        const double pb[2] = {blockpose::PixelX(b), blockpose::PixelY(b)};
        double X[3], err = 0;
        TriangulateTwoViews(X, pa, pb, ck, cn, &err);
        if (!(err <= 100))
            continue;
        ++recorded;
        // An existing pose is kept. The mark 99 matters only as a value of 0 or more, which counts
        // as posed.
        if (a.orientationMark == kPoseNotSet) {
            blockpose::CopyPose(knownPose, a);
            a.orientationMark = 99;
        }
        if (b.orientationMark == kPoseNotSet) {
            blockpose::CopyPose(newPose, b);
            b.orientationMark = 99;
        }
        // Each side is checked on its own: coordinates already present stay, so a point fixed by
        // earlier images is not moved by this pair.
        for (PointQFJH* o : {&a, &b})
            if (o->status == kStatusNone) {
                o->X = X[0];
                o->Y = X[1];
                o->Z = X[2];
                o->status = 1;
            }
    }
    // A resection that yields no acceptable tie point counts as failed.
    return recorded > 0;
}
