// Relative orientation of image pairs: the initial pair of the incremental
// orientation and the two exported pair steps.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/FivePoint.h"
#include "blockpose/Matrix.h"
#include "blockpose/ProjectFiles.h"
#include "blockpose/Rotation.h"
#include "blockpose/TwoView.h"
#include "common.h"

#include <cmath>

namespace blockpose {

// The initial pair tests, exposed for the tests: tilt of the relative
// rotation within 10 degrees, base not mostly along the viewing axis, and
// the correspondence rule of the cheirality count (in units of the base).
BLOCKPOSE_EXPORT bool RelativeTiltAccepted(const double* R);
BLOCKPOSE_EXPORT bool BaseAccepted(const double* c);
BLOCKPOSE_EXPORT bool InitialPointAccepted(double error, double Z, double cameraTwoHeight);

} // namespace blockpose

namespace blockpose {

// The two angles are read from the transpose of R after a round trip through a quaternion. A turn
// about the viewing axis leaves M[2] and M[5] at 0, so images may be rotated against each other in
// their plane by any amount and still pass.
bool RelativeTiltAccepted(const double* R)
{
    double Rt[9], q[4], M[9];
    matrix_transpose(3, 3, R, Rt);
    QuaternionFromRotation(Rt, q);
    QuaternionToRotation(q, M);
    const double a1 = std::atan(-M[5] / M[8]) * 180.0 / M_PI;
    // Rounding can push M[2] slightly past 1. Without the clamp asin would give NaN, which is not
    // greater than 10 and would pass the test below.
    const double a2 = std::asin(std::fmax(-1.0, std::fmin(1.0, M[2]))) * 180.0 / M_PI;
    return !(std::fabs(a1) > 10 || std::fabs(a2) > 10);
}

// Only sizes are compared, so c and -c give the same answer. (0.6, 0.1, 0.79) is refused because z
// is the largest part; on a tie such as (0.7, 0.1, 0.7) the base passes.
bool BaseAccepted(const double* c)
{
    return !(std::fabs(c[2]) > std::fabs(c[0]) && std::fabs(c[2]) > std::fabs(c[1]));
}

// The first camera sits at the origin looking down (-z) and the base is one
// unit long; a point lies below both cameras and at most 50 bases deep. A UAV
// flight at base-to-height 0.1 to 0.4 puts the ground 2.5 to 10 bases deep.
bool InitialPointAccepted(double error, double Z, double cameraTwoHeight)
{
    // With the second camera at height -0.1, a point at Z = -5 and error 2 passes, while one at Z
    // = -0.05 fails because it lies above that camera. A NaN error or Z fails too, since its
    // comparisons are false.
    return error <= 10 && Z >= -50 && Z <= 0 && Z <= cameraTwoHeight;
}

} // namespace blockpose

namespace {

// Coordinates are interleaved: correspondence k has its x at 2k and its y at 2k + 1, in both
// vectors alike.
struct PairPoints
{
    std::vector<double> p1, p2;
};

// Correspondences of a pair in pixels about the principal point; camera 1 is
// the image with the smaller index.
PairPoints correspondences(const Image_pair_info& pair, const std::vector<PointQFJH>& a,
                           const std::vector<PointQFJH>& b, bool aFirst)
{
    PairPoints out;
    // Entry k of observationsA and of observationsB name the same point, as indices into the two
    // lists. Both must have at least commonPoints entries, and the lists must keep the order they
    // had when the pair was formed.
    for (int k = 0; k < pair.commonPoints; ++k) {
        const PointQFJH& oa = a[size_t(pair.observationsA[size_t(k)])];
        const PointQFJH& ob = b[size_t(pair.observationsB[size_t(k)])];
        const PointQFJH& o1 = aFirst ? oa : ob;
        const PointQFJH& o2 = aFirst ? ob : oa;
        out.p1.insert(out.p1.end(), {blockpose::PixelX(o1), blockpose::PixelY(o1)});
        out.p2.insert(out.p2.end(), {blockpose::PixelX(o2), blockpose::PixelY(o2)});
    }
    return out;
}

// The principal point is zero in K because the coordinates are already taken about it.
void calibration(double f, double* K)
{
    const double k[9] = {f, 0, 0, 0, f, 0, 0, 0, 1};
    std::copy(k, k + 9, K);
}

// The centre of camera 2 = [R | t]: C = -R^T t.
void centreOf(const double* R, const double* t, double* C)
{
    double c[3];
    // Solves R c = t by least squares; for a rotation the solution is R^T t.
    dgelsy_driver(R, t, c, 3, 3);
    for (int i = 0; i < 3; ++i)
        C[i] = -c[i];
}

} // namespace

// Picks a pair to start from, orients it and hands everything to the adjustment. Pairs are tried
// downwards from L - 1, so L = 8 tries 7, 6 and so on to 0, and those from L up are not tried. The
// first pair that passes ends the search.
bool CVoxCube2Sb::EstimateRelativePose2(std::vector<Image_pair_info>& pairs,
                                        std::vector<std::vector<PointQFJH>>& lists, double& minimumRound,
                                        CString pointFile, CString cameraFile, CString projectFile,
                                        CString workFolder, ProgramAdjustment* progress, float* axes)
{
    const CString orpos = blockpose::Join(blockpose::ProjectFolder(projectFile), "Adjustment/OrPOS.txt");
    // By default the search covers all pairs; the two searches below can only replace this
    // starting point.
    int L = int(pairs.size());
    for (int j = int(pairs.size()) - 1; j >= 0; --j)
        if (pairs[size_t(j)].cameraA == "CAM1" && pairs[size_t(j)].cameraB == "CAM1") {
            L = j + 1;
            break;
        }
    // If the position file can be read, the start moves to a pair near the middle of the block,
    // which overrides the CAM1 choice above.
    std::vector<Struction> orposRows;
    if (Read_orpos_Data(orpos, orposRows)) {
        std::vector<Struction> kept;
        // Keeps rows whose image has observations, so that the centre is not an image that no pair
        // can contain.
        for (const Struction& r : orposRows)
            for (const std::vector<PointQFJH>& list : lists)
                if (!list.empty() && list.front().imageName == r.name) {
                    kept.push_back(r);
                    break;
                }
        if (!kept.empty()) {
            double mx = 0, my = 0;
            for (const Struction& r : kept) {
                mx += r.X / double(kept.size());
                my += r.Y / double(kept.size());
            }
            // Larger than any expected distance, so the first row takes its place. On equal
            // distances the earlier row stays.
            double best = 1e11;
            CString centre;
            for (const Struction& r : kept) {
                const double d = std::hypot(r.X - mx, r.Y - my);
                if (d < best) {
                    best = d;
                    centre = r.name;
                }
            }
            // Takes the last pair in the list that contains the central image. If none does, L
            // keeps its earlier value.
            for (int j = int(pairs.size()) - 1; j >= 0; --j) {
                const Image_pair_info& p = pairs[size_t(j)];
                if (lists[size_t(p.imageA)].front().imageName == centre ||
                    lists[size_t(p.imageB)].front().imageName == centre) {
                    L = j + 1;
                    break;
                }
            }
        }
    }

    for (int j = L - 1; j >= 0; --j) {
        Image_pair_info& pair = pairs[size_t(j)];
        // 0 marks a pair as tried and -1, set further down, as refused; pairs the search does not
        // reach keep their states.
        pair.stateA = pair.stateB = 0;
        std::vector<PointQFJH>& A = lists[size_t(pair.imageA)];
        std::vector<PointQFJH>& B = lists[size_t(pair.imageB)];
        // Camera 1 is the image with the smaller index, whichever side of the pair it is on. The
        // lists, the coordinates and later the index vectors must all be swapped by this same
        // flag.
        const bool aFirst = pair.imageA < pair.imageB;
        std::vector<PointQFJH>& list1 = aFirst ? A : B;
        std::vector<PointQFJH>& list2 = aFirst ? B : A;
        const PairPoints pts = correspondences(pair, A, B, aFirst);
        const double f1 = blockpose::FocalPixels(list1.front()), f2 = blockpose::FocalPixels(list2.front());
        double K1[9], K2[9], R[9], t[3];
        calibration(f1, K1);
        calibration(f2, K2);
        const int n = pair.commonPoints;
        estimate_pose_ransac(n, pts.p1.data(), pts.p2.data(), K1, K2, 2.25, R, t);
        double C2[3];
        centreOf(R, t, C2);
        // The sign does not matter to BaseAccepted, which compares absolute values.
        const double c[3] = {-C2[0], -C2[1], -C2[2]};
        bool ok = blockpose::RelativeTiltAccepted(R) && blockpose::BaseAccepted(c);
        // cam1 is given just its focal length: the triangulation relies on its default pose being
        // the origin to which R and t refer.
        CameraParam cam1, cam2;
        cam1.focal = f1;
        std::copy(R, R + 9, cam2.rotation);
        // The triangulation camera takes the translation t here, whereas the pose stored in the
        // observations below uses the centre C2. The two must not be exchanged.
        std::copy(t, t + 3, cam2.position);
        cam2.focal = f2;
        std::vector<char> good(size_t(n), 0);
        std::vector<double> XYZ(3 * size_t(n));
        int goodCount = 0;
        // The triangulation is spent only on pairs whose rotation and base have passed.
        if (ok) {
            for (int k = 0; k < n; ++k) {
                double e = 0;
                TriangulateTwoViews(&XYZ[3 * size_t(k)], &pts.p1[2 * size_t(k)], &pts.p2[2 * size_t(k)], cam1, cam2,
                                    &e);
                good[size_t(k)] = blockpose::InitialPointAccepted(e, XYZ[3 * size_t(k) + 2], C2[2]);
                // good holds 0 or 1, so adding its entries counts the accepted points.
                goodCount += good[size_t(k)];
            }
            // At least 60 percent of the common points must be good: of 50 points, 29 are too few
            // and 31 are enough.
            ok = !(0.6 * n > goodCount);
        }
        if (!ok) {
            pair.stateA = pair.stateB = -1;
            continue;
        }
        const std::vector<int>& idx1 = aFirst ? pair.observationsA : pair.observationsB;
        const std::vector<int>& idx2 = aFirst ? pair.observationsB : pair.observationsA;
        for (int k = 0; k < n; ++k) {
            if (!good[size_t(k)])
                continue;
            // References into the lists, so the object point is written to both observations and
            // is there for the adjustment. Points that were not good stay without coordinates.
            PointQFJH& o1 = list1[size_t(idx1[size_t(k)])];
            PointQFJH& o2 = list2[size_t(idx2[size_t(k)])];
            for (PointQFJH* o : {&o1, &o2}) {
                o->X = XYZ[3 * size_t(k)];
                o->Y = XYZ[3 * size_t(k) + 1];
                o->Z = XYZ[3 * size_t(k) + 2];
                o->status = kStatusAccepted;
                // Any mark of 0 or more tells later steps that the observation carries a pose; the
                // value k itself is the correspondence number.
                o->orientationMark = k;
            }
            // The pose goes to image 2 alone, because image 1 defines the coordinate system.
            blockpose::StorePose(o2, R, C2);
        }
        std::vector<std::vector<Image_pair_info>> noSteps;
        std::vector<int> removed;
        int freeze = 0;
        Write_cmr_inpts_adjustment_new(lists, pairs, noSteps, removed, minimumRound, freeze, pointFile, cameraFile,
                                       projectFile, workFolder, progress, false, false, freeze, axes);
        return true;
    }
    // Reached when every candidate pair was refused or there was none to try; the refused ones
    // keep the state -1.
    Message("请检查匹配点或相机信息是否正确");
    return false;
}

namespace {

// The oriented image of a pair's two lists (0 or 1) and its posed observation.
int orientedSide(const std::vector<std::vector<PointQFJH>>& lists)
{
    for (const PointQFJH& o : lists[0])
        if (o.orientationMark != kPoseNotSet)
            return 0;
    // Returned without looking at the second list, so callers still have to test posed() for null.
    return 1;
}

// The pointer refers to an element of the list and holds as long as the list is not resized.
const PointQFJH* posed(const std::vector<PointQFJH>& list)
{
    for (const PointQFJH& o : list)
        if (o.orientationMark >= 0)
            return &o;
    return nullptr;
}

} // namespace

// Adds the second image of pairs[0] to one that is already oriented. lists must hold the pair's
// two images in the order A, B. If there is nothing to work with it also returns true, so the
// result does not show whether a pose was found.
bool CVoxCube2Sb::EstimateRelativePose2_new(std::vector<Image_pair_info>& pairs,
                                            std::vector<std::vector<PointQFJH>>& lists, double&, CString, CString,
                                            CString, CString, ProgramAdjustment*)
{
    if (pairs.empty() || lists.size() < 2)
        return true;
    const Image_pair_info& pair = pairs[0];
    const int known = orientedSide(lists);
    std::vector<PointQFJH>& K = lists[size_t(known)];
    std::vector<PointQFJH>& N = lists[size_t(1 - known)];
    const PointQFJH* pose = posed(K);
    if (!pose || K.empty() || N.empty())
        return true;
    // lists[0] goes with observationsA and lists[1] with observationsB, so the index vectors
    // follow the side that is known.
    const std::vector<int>& ik = known == 0 ? pair.observationsA : pair.observationsB;
    const std::vector<int>& in = known == 0 ? pair.observationsB : pair.observationsA;
    std::vector<double> p1, p2;
    for (int k = 0; k < pair.commonPoints; ++k) {
        const PointQFJH& a = K[size_t(ik[size_t(k)])];
        const PointQFJH& b = N[size_t(in[size_t(k)])];
        p1.insert(p1.end(), {blockpose::PixelX(a), blockpose::PixelY(a)});
        p2.insert(p2.end(), {blockpose::PixelX(b), blockpose::PixelY(b)});
    }
    double K1[9], K2[9], R[9], t[3];
    calibration(blockpose::FocalPixels(K.front()), K1);
    calibration(blockpose::FocalPixels(N.front()), K2);
    estimate_pose_ransac(pair.commonPoints, p1.data(), p2.data(), K1, K2, 2.25, R, t);
    // The new camera relative to the oriented one: x2 = R x1 + t with x1 =
    // Rk (X - Ck); its scale is that of the unit base.
    double Rk[9];
    blockpose::WorldToCamera(*pose, Rk);
    const double Ck[3] = {pose->Xs, pose->Ys, pose->Zs};
    double Rn[9];
    // Inserting x1 gives x2 = R Rk (X - Ck) + t, so the new rotation is R Rk.
    matrix_product33(R, Rk, Rn);
    double RkT[9], Cn[3], c[3];
    matrix_transpose(3, 3, Rk, RkT);
    double RtT[3];
    double Rt[9];
    matrix_transpose(3, 3, R, Rt);
    for (int i = 0; i < 3; ++i)
        RtT[i] = Rt[3 * i] * t[0] + Rt[3 * i + 1] * t[1] + Rt[3 * i + 2] * t[2];
    // The new centre is Ck - Rk^T R^T t. With both rotations the identity, Ck = (10, 0, 5) and t =
    // (-1, 0, 0), it comes to (11, 0, 5).
    for (int i = 0; i < 3; ++i) {
        c[i] = RkT[3 * i] * RtT[0] + RkT[3 * i + 1] * RtT[1] + RkT[3 * i + 2] * RtT[2];
        Cn[i] = Ck[i] - c[i];
    }
    // Starts as a copy of an observation of the new image so that it has that image's camera
    // values, then takes the new pose.
    PointQFJH newPose = N.front();
    blockpose::StorePose(newPose, Rn, Cn);
    const CameraParam ck = blockpose::TriangulationCamera(*pose, blockpose::FocalPixels(K.front()));
    const CameraParam cn = blockpose::TriangulationCamera(newPose, blockpose::FocalPixels(N.front()));
    for (int i = 0; i < pair.commonPoints; ++i) {
        double X[3], e = 0;
        TriangulateTwoViews(X, &p1[2 * size_t(i)], &p2[2 * size_t(i)], ck, cn, &e);
        // Written as a negation so that a NaN error is refused as well. Points that fail keep
        // their old coordinates and marks.
        if (!(e <= 3))
            continue;
        PointQFJH& a = K[size_t(ik[size_t(i)])];
        PointQFJH& b = N[size_t(in[size_t(i)])];
        for (PointQFJH* o : {&a, &b}) {
            o->X = X[0];
            o->Y = X[1];
            o->Z = X[2];
            o->status = i;
            o->orientationMark = i;
        }
        // Poses are kept per observation, so each accepted observation of the new image receives
        // its own copy.
        blockpose::CopyPose(newPose, b);
    }
    return true;
}

// Estimates the same rotation as EstimateRelativePose2_new but changes neither pairs nor lists.
// The results are two arrays of nine values; on an early return both are left as the caller passed
// them, although the result is true.
bool CVoxCube2Sb::Computer_RelativePos_new(std::vector<Image_pair_info>& pairs,
                                           std::vector<std::vector<PointQFJH>>& lists, double&, int pairIndex,
                                           CString, CString, CString, CString, ProgramAdjustment*,
                                           double* relativeRotation, double* composedRotation)
{
    if (pairIndex < 0 || size_t(pairIndex) >= pairs.size() || lists.size() < 2)
        return true;
    const Image_pair_info& pair = pairs[size_t(pairIndex)];
    const int known = orientedSide(lists);
    const std::vector<PointQFJH>& K = lists[size_t(known)];
    const std::vector<PointQFJH>& N = lists[size_t(1 - known)];
    const PointQFJH* pose = posed(K);
    if (!pose || K.empty() || N.empty())
        return true;
    const std::vector<int>& ik = known == 0 ? pair.observationsA : pair.observationsB;
    const std::vector<int>& in = known == 0 ? pair.observationsB : pair.observationsA;
    std::vector<double> p1, p2;
    for (int k = 0; k < pair.commonPoints; ++k) {
        p1.insert(p1.end(), {blockpose::PixelX(K[size_t(ik[size_t(k)])]), blockpose::PixelY(K[size_t(ik[size_t(k)])])});
        p2.insert(p2.end(), {blockpose::PixelX(N[size_t(in[size_t(k)])]), blockpose::PixelY(N[size_t(in[size_t(k)])])});
    }
    double K1[9], K2[9], t[3];
    calibration(blockpose::FocalPixels(K.front()), K1);
    calibration(blockpose::FocalPixels(N.front()), K2);
    // The translation is needed by the call but not used afterwards, as only rotations are
    // returned.
    estimate_pose_ransac(pair.commonPoints, p1.data(), p2.data(), K1, K2, 2.25, relativeRotation, t);
    // The new image's world-to-camera rotation R Rk.
    double Rk[9];
    blockpose::WorldToCamera(*pose, Rk);
    matrix_product33(relativeRotation, Rk, composedRotation);
    return true;
}
