// Orientation drivers of the sliding window: relative orientation of the
// first pair, resection of the third image, bundle runs, the ground plane
// and the similarity from model camera centres to GPS positions, and the
// per-image homographies the mosaics warp with.
#include "tilestitch/Orientation.h"

#include "tilestitch/ExchangeFiles.h"
#include "tilestitch/GroundFits.h"
#include "tilestitch/MosaicGeometry.h"
#include "tilestitch/OrientCore.h"

#include "blockpose/Matrix.h"
#include "blockpose/Rotation.h"

#include <cmath>

namespace {

void product3(const double* A, const double* B, double* C) { matrix_product33(A, B, C); }

// The levelled model frame: the rotation Q that turns the ground plane's
// normal upward and the plane's height h in the turned frame. The model
// frame is the first camera's, tilted as that camera was; camera centres sit
// at flying height above the ground, so a 2D fit of them to GPS positions
// in the tilted frame puts the ground off by height x tilt. In the levelled
// frame the centres' X, Y are their nadir points, as GPS gives them.
void levelling(const OrientState& state, double* Q, double& h)
{
    double n[3] = {state.plane[0], state.plane[1], state.plane[2]};
    double D = state.plane[3];
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Without a usable normal, zero or NaN, the model frame is kept as it is.
    if (!(len > 0)) {
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(I, I + 9, Q);
        h = -D;
        return;
    }
    // The normal and D change sign and length together, so the plane itself stays the same. The
    // plane (0, 0, -2, -200) becomes (0, 0, 1, 100), which is still Z = -100.
    const double sign = n[2] < 0 ? -1.0 : 1.0;
    for (double& v : n)
        v *= sign / len;
    D *= sign / len;
    // Rodrigues rotation of n onto (0, 0, 1): axis n x z, angle acos(n_z).
    const double ax = n[1], ay = -n[0], s = std::sqrt(ax * ax + ay * ay), c = n[2];
    // Here s is the sine of the tilt, and a value near zero leaves no axis to divide by. As n[2]
    // was made non-negative above, the normal already points up and the identity is the right
    // rotation, not a half turn.
    if (s < 1e-15) {
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(I, I + 9, Q);
    } else {
        const double kx = ax / s, ky = ay / s, t = 1 - c;
        // For n = (0.6, 0, 0.8) the axis is (0, -1, 0) and the rows are (0.8, 0, -0.6), (0, 1, 0)
        // and (0.6, 0, 0.8), which take n to (0, 0, 1).
        const double q[9] = {c + kx * kx * t, kx * ky * t,     ky * s,
                             kx * ky * t,     c + ky * ky * t, -kx * s,
                             -ky * s,         kx * s,          c};
        std::copy(q, q + 9, Q);
    }
    // In the turned frame the plane reads Z + D = 0.
    h = -D;
}

// What a driver appends to the caller's model centre and plane homography
// lists is taken back when it fails, so that they stay in step with the
// ground positions from which the caller drops the failed image.
class WindowRun
{
public:
    // The sizes at construction are what fail() cuts back to, so the object must be made before
    // the driver appends anything. It holds references, and the caller's lists must outlive it.
    WindowRun(std::vector<GroundPos>& centres, std::vector<double>& planes, CString& error)
        : m_centres(centres), m_planes(planes), m_error(error), m_centreCount(centres.size()),
          m_planeCount(planes.size())
    {
    }
    // Returning false lets a driver write the failure as one return statement.
    bool fail(const CString& text)
    {
        m_error = text;
        m_centres.resize(m_centreCount);
        m_planes.resize(m_planeCount);
        return false;
    }
    // At least 10 observations in each of the three images and 10 common
    // points in each pair, else "no_point".
    bool start(const ObsLists& window, std::vector<ImagePairMatch>& pairs)
    {
        // The window size is tested first because the other conditions index three images.
        if (window.size() < 3 || window[0].size() < 10 || window[1].size() < 10 || window[2].size() < 10)
            return fail("no_point");
        pairs = Fun_BuildWindowPairs(window);
        // Three images or more give at least two pairs, so both indexes exist.
        return pairs[0].count >= 10 && pairs[1].count >= 10 ? true : fail("no_point");
    }

private:
    std::vector<GroundPos>& m_centres;
    std::vector<double>& m_planes;
    CString& m_error;
    size_t m_centreCount, m_planeCount;
};

// A model point in the levelled frame.
GroundPos levelled(const OrientState& state, const CString& name, double X, double Y, double Z)
{
    // The rotation is worked out from state.plane at each call, so the plane must be known before
    // a centre is levelled.
    double Q[9], h;
    levelling(state, Q, h);
    return {name, Q[0] * X + Q[1] * Y + Q[2] * Z, Q[3] * X + Q[4] * Y + Q[5] * Z, Q[6] * X + Q[7] * Y + Q[8] * Z};
}

} // namespace

// Pairs join neighbouring images, and a match is stored as two list positions, not as a name. The
// lists must therefore keep their order as long as the pairs are in use, and the second list of a
// pair must be sorted by point name for the search.
std::vector<ImagePairMatch> Fun_BuildWindowPairs(const ObsLists& window)
{
    std::vector<ImagePairMatch> pairs;
    // Writing n + 1 on the left keeps an empty window from wrapping round; it and a single image
    // give no pairs.
    for (size_t n = 0; n + 1 < window.size(); ++n) {
        ImagePairMatch p;
        p.first = int(n);
        p.second = int(n + 1);
        const auto& A = window[n];
        const auto& B = window[n + 1];
        for (size_t i = 0; i < A.size() && !B.empty(); ++i) {
            if (A[i].pointName < B.front().pointName || B.back().pointName < A[i].pointName)
                continue;
            const int k = Fun_SearchObs(B, A[i], int(B.size()) - 1);
            if (k >= 0) {
                p.firstPositions.push_back(int(i));
                p.secondPositions.push_back(k);
            }
        }
        p.count = int(p.firstPositions.size());
        if (!A.empty())
            p.firstText = A.front().text;
        if (!B.empty())
            p.secondText = B.front().text;
        pairs.push_back(p);
    }
    return pairs;
}

// The relative pose is estimated from the matches, the matches are triangulated with it, and a
// bundle run refines both. The error is "1" when too few points hold, "2" and the bundle status
// when the run fails, and "remove_1" in front when the second camera is tilted too far. A failure
// can leave triangulated values in the window.
bool Fun_InitialPairPose(ObsLists& window, const ImagePairMatch& pair, CString folder, CString& error)
{
    std::vector<TiePointObs>& A = window[size_t(pair.first)];
    std::vector<TiePointObs>& B = window[size_t(pair.second)];
    const int n = pair.count;
    std::vector<double> p, q;
    for (int i = 0; i < n; ++i) {
        const TiePointObs& a = A[size_t(pair.firstPositions[size_t(i)])];
        const TiePointObs& b = B[size_t(pair.secondPositions[size_t(i)])];
        // Coordinates are turned into pixels and stored as x, y in turn, so point i starts at
        // index 2 * i.
        p.insert(p.end(), {a.x / a.pixelSize, a.y / a.pixelSize});
        q.insert(q.end(), {b.x / b.pixelSize, b.y / b.pixelSize});
    }
    const double fa = A.front().focalLength / A.front().pixelSize, fb = B.front().focalLength / B.front().pixelSize;
    // The principal point is zero here because the image coordinates are used without any offset
    // to the image corner.
    const double Ka[9] = {fa, 0, 0, 0, fa, 0, 0, 0, 1}, Kb[9] = {fb, 0, 0, 0, fb, 0, 0, 0, 1};
    double R[9], t[3];
    Fun_FivePointPoseRansac(n, p.data(), q.data(), Ka, Kb, 2.25, R, t);
    CameraParam camA, camB;
    camA.focal = fa;
    std::copy(R, R + 9, camB.rotation);
    std::copy(t, t + 3, camB.position);
    camB.focal = fb;
    double x[3];
    // A camera with pose R, t has its centre where R X + t is zero, so the solution x of R x = t
    // gives the centre as -x.
    dgelsy_driver(R, t, x, 3, 3);
    const double cb[3] = {-x[0], -x[1], -x[2]};
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double qa[4], qb[4];
    // The first camera defines the model frame: identity rotation and centre at the origin.
    Fun_StoredQuaternion(I, qa);
    Fun_StoredQuaternion(R, qb);
    int accepted = 0;
    for (int i = 0; i < n; ++i) {
        double X[3], e = 0;
        Fun_TriangulateTwoViews(&p[size_t(2 * i)], &q[size_t(2 * i)], camA, camB, &e, X);
        // The first camera sits at Z = 0 and looks down the negative Z axis, so a point above zero
        // lies behind it.
        if (e > 1.0 || X[2] > 0 || X[2] > x[2] || X[2] < -50.0)
            continue;
        ++accepted;
        TiePointObs& a = A[size_t(pair.firstPositions[size_t(i)])];
        TiePointObs& b = B[size_t(pair.secondPositions[size_t(i)])];
        for (TiePointObs* o : {&a, &b}) {
            o->X = X[0], o->Y = X[1], o->Z = X[2];
            o->focalPixels = fa;
            // A positive status admits the observation to the bundle run, and 6666 is also the
            // value its count of at least 40 looks for. Matches that were rejected keep their old
            // status.
            o->status = 6666;
            o->orientationFlag = 0;
        }
        a.qw = qa[0], a.qx = qa[1], a.qy = qa[2], a.qz = qa[3];
        a.Xs = a.Ys = a.Zs = 0;
        b.qw = qb[0], b.qx = qb[1], b.qy = qb[2], b.qz = qb[3];
        b.Xs = cb[0], b.Ys = cb[1], b.Zs = cb[2];
    }
    // At least half of the matches must hold: 10 of 20 are enough, while 21 need 11.
    if (n * 0.5 > accepted) {
        error = "1";
        return false;
    }
    CString status;
    // The bundle run works on copies, so its results reach the window once it has succeeded. It
    // does not reorder the lists, and the positions in the pairs stay valid.
    ObsLists pairLists = {A, B};
    if (!Fun_BundleAdjustMode(pairLists, folder, 1, status)) {
        error = "2" + status;
        return false;
    }
    A = pairLists[0];
    B = pairLists[1];
    // Any observation would do, since the bundle run writes the adjusted camera into the whole
    // list.
    const TiePointObs& b0 = B.front();
    const double qq[4] = {b0.qw, b0.qx, b0.qy, -b0.qz};
    double Rp[9];
    QuaternionToRotation(qq, Rp);
    // The run was asked to hold one camera fixed, the first, so these angles are the tilt of the
    // second against it, in degrees. More than 1 degree in either refuses the pair.
    const double omega = std::atan(-Rp[5] / Rp[8]) * 180 / M_PI, phi = std::asin(Rp[2]) * 180 / M_PI;
    if (std::fabs(omega) > 1.0 || std::fabs(phi) > 1.0) {
        error = "remove_1" + error;
        return false;
    }
    return true;
}

// The matrix folds the fit's steps into one: subtract the offset in values 9 and 10, rotate, add
// values 4 and 5, divide by value 6, add values 7 and 8. With no rotation or shift, a divisor of 2
// and offsets 10 and 100, x = 14 gives 4 / 2 + 100 = 102; the matrix holds 0.5 and 95 and gives
// the same.
void Fun_SimilarityMatrix(const SimilarityFit& fit, double* M)
{
    const double* s = fit.values;
    const double k = s[6];
    const double m[9] = {s[0] / k, s[1] / k, (s[4] - (s[1] * s[10] + s[0] * s[9])) / k + s[7],
                         s[2] / k, s[3] / k, (s[5] - (s[3] * s[10] + s[2] * s[9])) / k + s[8],
                         0,        0,        1};
    std::copy(m, m + 9, M);
}

bool Fun_FitModelToGround(const std::vector<GroundPos>& ground, const std::vector<GroundPos>& modelCentres,
                          SimilarityFit& fit, CString& error)
{
    if (modelCentres.size() < 3) {
        error = "1";
        return false;
    }
    // Positions are paired by index, so both lists must run in the same image order; what the
    // longer one has beyond the shorter is ignored.
    const size_t n = std::min(ground.size(), modelCentres.size());
    Fun_FitSimilarity2D(std::vector<GroundPos>(ground.begin(), ground.begin() + long(n)),
                        std::vector<GroundPos>(modelCentres.begin(), modelCentres.begin() + long(n)), fit);
    if (fit.values[11] > 10.0) {
        error = "2";
        return false;
    }
    return true;
}

// The corners of the earlier images are put on the ground with the previous and with the newest
// transform, and a similarity is fitted from the first set to the second. The newest image must
// already be at the end of plane. The correction is filled in even when the check fails.
bool Fun_CheckWindowTransform(const double* size, const std::vector<double>& plane, const double* previous,
                              const double* newest, double* correction, CString& error)
{
    const double W = size[0], H = size[1];
    const double corners[4][2] = {{0, 0}, {W, H}, {W, 0}, {0, H}};
    std::vector<GroundPos> source, target;
    // With three homographies, 27 values, m takes 0 and 9 and stops at 18, which leaves two images
    // and eight corners.
    for (size_t m = 0; m + 9 < plane.size(); m += 9) {   // every image before the newest
        double A[9], B[9];
        product3(previous, &plane[m], A);
        product3(newest, &plane[m], B);
        for (const auto& c : corners) {
            GroundPos s, t;
            tilestitch::MapPoint(A, c[0], c[1], s.X, s.Y);
            tilestitch::MapPoint(B, c[0], c[1], t.X, t.Y);
            source.push_back(s);
            target.push_back(t);
        }
    }
    SimilarityFit fit;
    Fun_FitSimilarity2D(target, source, fit);
    Fun_SimilarityMatrix(fit, correction);
    // Written as a negated comparison so that NaN fails too.
    if (!(fit.values[11] <= 1.0)) {
        error = "1";
        return false;
    }
    return true;
}

// The camera is projected onto the ground plane and the mapping inverted, which gives pixel to
// levelled plane position. With no observation whose orientation flag is non-negative it returns
// false and leaves G alone.
bool Fun_ImagePlaneHomography(const std::vector<TiePointObs>& image, const OrientState& state, double* G)
{
    const TiePointObs* o = nullptr;
    for (const TiePointObs& x : image)
        if (x.orientationFlag >= 0) {
            o = &x;
            break;
        }
    if (!o)
        return false;
    const double q[4] = {o->qw, o->qx, o->qy, -o->qz};
    double Rcw[9], R[9];
    QuaternionToRotation(q, Rcw);
    matrix_transpose(3, 3, Rcw, R);
    const double fp = o->focalLength / o->pixelSize;
    // The focal length is negative because the camera looks along its negative Z axis, and the
    // principal point is put at the image centre.
    const double K[9] = {-fp, 0, o->imageWidth / 2, 0, -fp, o->imageHeight / 2, 0, 0, 1};
    const double c[3] = {o->Xs, o->Ys, o->Zs};
    double t[3];
    for (int r = 0; r < 3; ++r)
        t[r] = -(R[3 * r] * c[0] + R[3 * r + 1] * c[1] + R[3 * r + 2] * c[2]);
    const double D = state.plane[3];
    // Dividing by D brings the plane to the form n X = -1. On it t can be written as -t (n X), so
    // R X + t becomes (R - t n) X, a plain 3 x 3 matrix.
    const double n[3] = {state.plane[0] / D, state.plane[1] / D, state.plane[2] / D};
    double Q[9], h;
    levelling(state, Q, h);
    double P[9];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            P[3 * r + k] = R[3 * r + k] - t[r] * n[k];
    double KP[9], Kinv[9], KPK[9], KPKinv[9];
    product3(K, P, KP);
    tilestitch::matrix_invert(K, Kinv);
    product3(KP, Kinv, KPK);
    tilestitch::matrix_invert(KPK, KPKinv);
    double raw[9];
    // The factors of K cancel, so raw is the inverse of K P, the matrix from plane point to pixel.
    product3(Kinv, KPKinv, raw);
    // raw maps a pixel to its plane point (up to scale); turned into the
    // levelled frame every plane point has the height h, so dividing by the
    // third row over h gives its levelled X, Y (for a level plane this is the
    // third row times -1 / D).
    product3(Q, raw, G);
    // A levelled result of (20, 10, -50) with h = -100 gets the third value 0.5, and the division
    // gives (40, 20), the X, Y of the point (40, 20, -100).
    for (int k = 6; k < 9; ++k)
        G[k] /= h;
    return true;
}

// The steps build on each other: pair, third image, bundle over the window, plane, levelled
// centres, fit to the ground positions, homographies. The error text starts with the step and ends
// with the inner reason, so "1121" is the pair step, its bundle run, status "1".
bool Fun_OrientFirstWindow(ObsLists& window, std::vector<double>& groundHomographies,
                           std::vector<double>& planeHomographies, const std::vector<GroundPos>& groundPositions,
                           std::vector<GroundPos>& modelCentres, OrientState& state, CString folder, CString& error)
{
    WindowRun run(modelCentres, planeHomographies, error);
    std::vector<ImagePairMatch> pairs;
    if (!run.start(window, pairs))
        return false;
    auto fail = [&run](const CString& text) { return run.fail(text); };
    CString text;
    if (!Fun_InitialPairPose(window, pairs[0], folder, text))
        return fail("11" + text);
    if (!Fun_ResectImage(window, pairs[1], folder, text))
        return fail("12" + text);
    if (!Fun_BundleAdjust(window, folder, text))
        return fail("13" + text);
    // This must follow the bundle run, which leaves the structure file in the folder, and come
    // before levelled(), which reads the plane.
    if (!Fun_GroundPlaneFromStruction(folder, state))
        return fail("13" + CString("3"));
    for (const auto& image : window)
        modelCentres.push_back(levelled(state, image.front().pointName, image.front().Xs, image.front().Ys,
                                        image.front().Zs));
    SimilarityFit fit;
    if (!Fun_FitModelToGround(groundPositions, modelCentres, fit, text))
        return fail("14" + text);
    Fun_SimilarityMatrix(fit, state.transform);
    for (const auto& image : window) {
        double G[9], MG[9];
        if (!Fun_ImagePlaneHomography(image, state, G))
            return fail("13" + CString("4"));
        product3(state.transform, G, MG);
        // The mapping to the model plane is kept beside the ground one, so that the next window
        // can apply an old and a new transform to the same images.
        planeHomographies.insert(planeHomographies.end(), G, G + 9);
        groundHomographies.insert(groundHomographies.end(), MG, MG + 9);
    }
    return true;
}

// The model frame is carried on: the first two images must bring their poses from the window
// before, and the plane in state is used again without a new fit. One new centre is added, and the
// transform is then fitted over all the centres collected so far.
bool Fun_OrientNextWindow(ObsLists& window, std::vector<double>& groundHomographies,
                          std::vector<double>& planeHomographies, const std::vector<GroundPos>& groundPositions,
                          std::vector<GroundPos>& modelCentres, OrientState& state, CString folder, CString& error)
{
    WindowRun run(modelCentres, planeHomographies, error);
    std::vector<ImagePairMatch> pairs;
    if (!run.start(window, pairs))
        return false;
    auto fail = [&run](const CString& text) { return run.fail(text); };
    CString text;
    if (!Fun_ResectImage(window, pairs[1], folder, text))
        return fail("21" + text);
    // Mode 2 asks for two fixed cameras, so the new image is fitted to the existing model instead
    // of moving it.
    if (!Fun_BundleAdjustMode(window, folder, 2, text))
        return fail("22" + text);
    const TiePointObs& c = window[2].front();
    modelCentres.push_back(levelled(state, c.imageName, c.Xs, c.Ys, c.Zs));
    SimilarityFit fit;
    if (!Fun_FitModelToGround(groundPositions, modelCentres, fit, text))
        return fail("23" + text);
    Fun_SimilarityMatrix(fit, state.newestTransform);
    for (size_t k = 2; k < window.size(); ++k) {
        double G[9], MG[9], correction[9];
        if (!Fun_ImagePlaneHomography(window[k], state, G))
            return fail("24" + CString("2"));
        // Appended before the check, which takes the last homography as the newest image and
        // leaves it out.
        planeHomographies.insert(planeHomographies.end(), G, G + 9);
        const double size[2] = {window[0].front().imageWidth, window[0].front().imageHeight};
        if (!Fun_CheckWindowTransform(size, planeHomographies, state.transform, state.newestTransform, correction, text))
            return fail("24" + text);
        // The transform is replaced after the check has passed, so a refused window keeps the
        // previous one for the next comparison.
        std::copy(state.newestTransform, state.newestTransform + 9, state.transform);
        std::copy(correction, correction + 9, state.correction);
        product3(state.newestTransform, G, MG);
        groundHomographies.insert(groundHomographies.end(), MG, MG + 9);
    }
    return true;
}
