// Resection of a new window image on the object points of the image before
// it, then intersection of their common points that still lack a point.
#include "tilestitch/Orientation.h"

#include "tilestitch/ExchangeFiles.h"
#include "tilestitch/OrientCore.h"

#include "blockpose/Matrix.h"
#include "blockpose/Resection.h"
#include "blockpose/Rotation.h"
#include "blockpose/TwoView.h"

#include <algorithm>
#include <cmath>

void Fun_DecomposeProjection(double* P, double* K, double* R, double* t) { DecomposeProjection(P, K, R, t); }

// Stored quaternions belong to the transposed rotation with the last component negated. rotationOf
// undoes both steps, so the two must change together.
void Fun_StoredQuaternion(const double* R, double* q)
{
    double Rt[9];
    matrix_transpose(3, 3, R, Rt);
    tilestitch::RotationToQuaternion(Rt, q);
    q[3] = -q[3];
}

namespace {

// World-to-camera rotation of an observation's stored quaternion.
void rotationOf(const TiePointObs& o, double* R)
{
    // Reverses Fun_StoredQuaternion: the sign of qz is flipped back before the conversion, and the
    // transpose follows it.
    const double q[4] = {o.qw, o.qx, o.qy, -o.qz};
    double Rt[9];
    QuaternionToRotation(q, Rt);
    matrix_transpose(3, 3, Rt, R);
}

} // namespace

// Both lists must be sorted by point name. On failure status tells the stage: "1" too few
// observations, "2" RANSAC failed or found under 30 percent inliers, "4" no oriented reference
// observation or too few intersections. The lists are edited in place, so a late failure leaves
// the changes of earlier steps in them.
bool Fun_ResectImage(ObsLists& tracks, ImagePairMatch& pair, CString, CString& status)
{
    std::vector<TiePointObs>& A = tracks[size_t(pair.first)];
    std::vector<TiePointObs>& B = tracks[size_t(pair.second)];
    if (A.empty() || B.empty()) {
        status = "1";
        return false;
    }
    // 1. Object points of the reference image go to the new image.
    for (const TiePointObs& o : A) {
        // Names outside the range of B are skipped without a search, which holds only while B is
        // sorted.
        if (o.pointName < B.front().pointName || B.back().pointName < o.pointName)
            continue;
        const int k = Fun_SearchObs(B, o, int(B.size()) - 1);
        if (k >= 0) {
            TiePointObs& b = B[size_t(k)];
            b.X = o.X, b.Y = o.Y, b.Z = o.Z;
            // The status travels with the coordinates, so a reference point without an object
            // point also makes its partner unusable in step 2.
            b.status = o.status;
            std::copy(o.distortion, o.distortion + 5, b.distortion);
        }
    }
    // 2. Usable points.
    std::vector<double> X3, x2;
    std::vector<CString> names;
    for (const TiePointObs& b : B)
        if (b.status >= 0) {
            X3.insert(X3.end(), {b.X, b.Y, b.Z});
            // Dividing by the pixel size turns image coordinates into pixels, the unit of the 4,
            // 5, 8 and 16 limits' image measurements below. X3, x2 and names stay parallel.
            x2.insert(x2.end(), {b.x / b.pixelSize, b.y / b.pixelSize});
            names.push_back(b.pointName);
        }
    const int n = int(names.size());
    if (n < 8) {
        status = "1";
        return false;
    }
    // 3. Projection by RANSAC.
    double P[12], error = 0;
    const int inliers = tilestitch::find_projection_3x4_ransac(n, X3.data(), x2.data(), P, 4.0, &error);
    // The ratio is stored before the test, so the pair also carries it after a rejection: 5
    // inliers of 20 store 0.25 and end with "2".
    pair.inlierRatio = double(inliers) / n;
    pair.ransacError = error;
    if (inliers < 0 || pair.inlierRatio < 0.3) {
        status = "2";
        return false;
    }
    // 4. Camera constants and pose of P.
    double M[9] = {P[0], P[1], P[2], P[4], P[5], P[6], P[8], P[9], P[10]}, K[9], Q[9], R[9], t[3];
    dgeqrf_driver(M, K, Q);
    Fun_DecomposeProjection(P, K, R, t);
    // Copied first because the loop also divides K[8]; dividing by K[8] itself would change the
    // divisor for any element after it.
    const double k33 = K[8];
    for (double& v : K)
        v /= k33;
    // 5. Points that P reprojects within 4 pixels.
    std::vector<double> setX, setx;
    std::vector<int> setIds;
    for (int i = 0; i < n; ++i) {
        double v[3];
        for (int r = 0; r < 3; ++r)
            v[r] = R[3 * r] * X3[size_t(3 * i)] + R[3 * r + 1] * X3[size_t(3 * i + 1)] + R[3 * r + 2] * X3[size_t(3 * i + 2)] + t[r];
        const double den = K[6] * v[0] + K[7] * v[1] + K[8] * v[2];
        // The quotient is negated before it meets the measured pixels, so the signs of K and of
        // the image coordinates have to be kept as a pair.
        const double u = -(K[0] * v[0] + K[1] * v[1] + K[2] * v[2]) / den;
        const double w = -(K[3] * v[0] + K[4] * v[1] + K[5] * v[2]) / den;
        if (std::hypot(u - x2[size_t(2 * i)], w - x2[size_t(2 * i + 1)]) < 4.0) {
            setX.insert(setX.end(), X3.begin() + 3 * i, X3.begin() + 3 * i + 3);
            setx.insert(setx.end(), x2.begin() + 2 * i, x2.begin() + 2 * i + 2);
            setIds.push_back(i);
        }
    }
    // 6. Refinement with outlier removal.
    CameraParam cam;
    std::copy(R, R + 9, cam.rotation);
    double Rt[9];
    matrix_transpose(3, 3, R, Rt);
    // Refinement works with the camera centre, obtained from the translation as -R't.
    for (int r = 0; r < 3; ++r)
        cam.position[r] = -(Rt[3 * r] * t[0] + Rt[3 * r + 1] * t[1] + Rt[3 * r + 2] * t[2]);
    // The starting focal length comes from the new image's own list in pixels, not from K; the
    // distortion starts with the values of the reference image.
    cam.focal = B.front().focalLength / B.front().pixelSize;
    cam.k1 = A.front().distortion[0];
    cam.k2 = A.front().distortion[1];
    std::vector<CString> inlierNames;
    if (!setIds.empty()) {
        const std::vector<int> kept = RefineCameraParameters(int(setIds.size()), setX.data(), setx.data(),
                                                             setIds.data(), cam, 8.0, 16.0);
        // Indices pass through two levels: kept counts within the reprojection set, setIds leads
        // back to names. With setIds 0, 2, 5 a kept 1 means names[2].
        for (int k : kept)
            inlierNames.push_back(names[size_t(setIds[size_t(k)])]);
    }
    std::sort(inlierNames.begin(), inlierNames.end());
    std::vector<CString> outliers;
    // Covers points dropped by the 4 pixel test as well as those the refinement removed; if the
    // set was empty, every used name lands here.
    for (const CString& name : names)
        if (!std::binary_search(inlierNames.begin(), inlierNames.end(), name))
            outliers.push_back(name);
    std::sort(outliers.begin(), outliers.end());
    // 7. The new camera, 8. the reference camera.
    double qNew[4];
    Fun_StoredQuaternion(cam.rotation, qNew);
    const double* C = cam.position;
    const TiePointObs* ref = nullptr;
    // Any observation of A that already carries a pose can supply it, since all belong to one
    // image; others may still be at -1.
    for (const TiePointObs& o : A)
        if (o.orientationFlag >= 0) {
            ref = &o;
            break;
        }
    if (!ref) {
        status = "4";
        return false;
    }
    CameraParam camA;
    rotationOf(*ref, camA.rotation);
    const double Ca[3] = {ref->Xs, ref->Ys, ref->Zs};
    const double qRef[4] = {ref->qw, ref->qx, ref->qy, ref->qz};
    // Intersection takes translations, while the lists store centres, hence t = -RC.
    for (int r = 0; r < 3; ++r)
        camA.position[r] = -(camA.rotation[3 * r] * Ca[0] + camA.rotation[3 * r + 1] * Ca[1] + camA.rotation[3 * r + 2] * Ca[2]);
    camA.focal = A.front().focalLength / A.front().pixelSize;
    camA.k1 = A.front().distortion[0];
    camA.k2 = A.front().distortion[1];
    // A copy is needed: C points into cam.position and must still give the centre when the pose is
    // written to the observations.
    CameraParam camB = cam;
    for (int r = 0; r < 3; ++r)
        camB.position[r] = -(cam.rotation[3 * r] * C[0] + cam.rotation[3 * r + 1] * C[1] + cam.rotation[3 * r + 2] * C[2]);
    // 9. Camera constants into the lists.
    const TiePointObs a0 = A.front();
    for (TiePointObs& o : A)
        o.focalPixels = camA.focal;
    for (TiePointObs& o : B) {
        o.focalPixels = cam.focal;
        o.k1 = cam.k1;
        o.k2 = cam.k2;
        std::copy(a0.distortion, a0.distortion + 5, o.distortion);
        o.ppx = a0.ppx;
        o.ppy = a0.ppy;
    }
    // 10. Intersection of the common points.
    int accepted = 0;
    for (size_t i = 0; i < pair.firstPositions.size(); ++i) {
        TiePointObs& oa = A[size_t(pair.firstPositions[i])];
        TiePointObs& ob = B[size_t(pair.secondPositions[i])];
        // An outlier loses its object point only in the new image; the observation in the
        // reference image keeps its status.
        if (Fun_SearchName(outliers, ob.pointName, int(outliers.size()) - 1) >= 0) {
            ob.status = -1;
            continue;
        }
        const double p[2] = {oa.x / oa.pixelSize, oa.y / oa.pixelSize}, q[2] = {ob.x / ob.pixelSize, ob.y / ob.pixelSize};
        double Xw[3], e = 0;
        Fun_TriangulateTwoViews(p, q, camA, camB, &e, Xw);
        // A poor intersection leaves both observations as they are and does not count as accepted.
        if (e > 5.0)
            continue;
        ++accepted;
        if (oa.orientationFlag == -1) {
            oa.qw = qRef[0], oa.qx = qRef[1], oa.qy = qRef[2], oa.qz = qRef[3];
            oa.Xs = Ca[0], oa.Ys = Ca[1], oa.Zs = Ca[2];
            oa.orientationFlag = 99;
        }
        if (ob.orientationFlag == -1) {
            ob.qw = qNew[0], ob.qx = qNew[1], ob.qy = qNew[2], ob.qz = qNew[3];
            ob.Xs = C[0], ob.Ys = C[1], ob.Zs = C[2];
            ob.orientationFlag = 99;
        }
        // Existing object points are kept, so only observations at -1 receive the new coordinates,
        // and the same ones on both sides.
        for (TiePointObs* o : {&oa, &ob})
            if (o->status == -1) {
                o->X = Xw[0], o->Y = Xw[1], o->Z = Xw[2];
                o->status = 6666;
            }
    }
    // Accepted pairs include those that already had coordinates. With 100 common points, 29
    // accepted fail.
    if (0.3 * double(pair.firstPositions.size()) > accepted) {
        status = "4";
        return false;
    }
    return true;
}
