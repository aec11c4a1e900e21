// The pose estimators against OpenCV on NumPy-made scenes. Our camera looks
// along its -z axis with image y upward; OpenCV's camera frame is ours
// mapped by D = diag(1, -1, -1), so R = D Rcv D and t = D tcv for a relative
// pose, R = D Rcv for a camera.
#include "blockpose/FivePoint.h"
#include "blockpose/Matrix.h"
#include "blockpose/Resection.h"
#include "blockpose/TwoView.h"

#include "photoscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <random>
#include <set>

#include <sched.h>

using namespace photoscene;

namespace {

constexpr double kDeg = 180.0 / M_PI;

// The trace of A times B transposed is 1 + 2 cos(angle), which the cosine below inverts. Equal
// rotations have trace 3, so the cosine is 1 and the result 0 degrees.
double rotationAngleDeg(const double* A, const double* B)
{
    double Bt[9], M[9];
    matrix_transpose(3, 3, B, Bt);
    matrix_product33(A, Bt, M);
    // Rounding can carry the cosine just past 1, where acos returns NaN and every EXPECT_LT on the
    // result would fail for equal rotations.
    const double c = std::clamp((M[0] + M[4] + M[8] - 1) / 2, -1.0, 1.0);
    return std::acos(c) * kDeg;
}

// Lengths divide out but the sign counts: opposite vectors are 180 degrees apart. A zero vector
// gives 0 / 0, and the NaN fails the caller's EXPECT_LT.
double directionAngleDeg(const double* a, const double* b)
{
    const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    const double c = std::clamp((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (na * nb), -1.0, 1.0);
    return std::acos(c) * kDeg;
}

} // namespace

// 300 points, 0.5 px noise, 25 % outliers: the five-point RANSAC agrees with
// findEssentialMat / recoverPose and with the truth.
TEST(FivePoint, RelativePoseAgreesWithOpenCV)
{
    const std::string d = freshDir("fivepoint");
    // The script prints one flat row in the order the pointers below walk it: focal length, both
    // point lists, OpenCV's pose turned into our frame, the true pose. Seventeen significant
    // digits bring each double back exactly. Pixels go to OpenCV as (cx + x, cy - y), since ours
    // count from the principal point with y upward.
    const auto v = numbers(python(d, R"(
import cv2
from scipy.spatial.transform import Rotation as S
rng = np.random.default_rng(21)
# Two nadir images of a UAV strip: 100 m up, 35 m apart, +-10 m of relief.
f, cx, cy, n = 3000.0, 2000.0, 1500.0, 300
X = np.column_stack([rng.uniform(-30, 65, n), rng.uniform(-45, 45, n), rng.uniform(-110, -90, n)])
R2 = S.from_rotvec([0.02, -0.03, 0.05]).as_matrix()
C2 = np.array([35.0, 2.0, 1.0])
def pix(R, C):
    p = (X - C) @ R.T
    return np.column_stack([-f * p[:, 0] / p[:, 2], -f * p[:, 1] / p[:, 2]])
p1 = pix(np.eye(3), np.zeros(3)) + rng.normal(0, 0.5, (n, 2))
p2 = pix(R2, C2) + rng.normal(0, 0.5, (n, 2))
bad = rng.choice(n, n // 4, replace=False)
p2[bad] = rng.uniform([-1900, -1400], [1900, 1400], (len(bad), 2))
K = np.array([[f, 0, cx], [0, f, cy], [0, 0, 1]])
cv1 = np.column_stack([p1[:, 0] + cx, cy - p1[:, 1]])
cv2p = np.column_stack([p2[:, 0] + cx, cy - p2[:, 1]])
E, mask = cv2.findEssentialMat(cv1, cv2p, K, cv2.USAC_ACCURATE, 0.999, 1.0)
_, Rcv, tcv, _ = cv2.recoverPose(E, cv1, cv2p, K, mask=mask)
D = np.diag([1.0, -1.0, -1.0])
t_true = -R2 @ C2
out = [f] + list(p1.ravel()) + list(p2.ravel()) + list((D @ Rcv @ D).ravel()) + list((D @ tcv).ravel())
out += list(R2.ravel()) + list(t_true / np.linalg.norm(t_true))
print(' '.join('%.17g' % x for x in out)))"));
    // Must equal n in the script. The row then has 1 + 4 * 300 + 24 = 1225 values, the 24 being
    // two rotations of 9 and two translations of 3; the assertion stops a short row before the
    // pointers run past its end.
    const int n = 300;
    ASSERT_EQ(v.size(), size_t(1 + 4 * n + 24));
    const double f = v[0];
    const double* p1 = v.data() + 1;
    const double* p2 = p1 + 2 * n;
    const double* Rcv = p2 + 2 * n;
    const double* tcv = Rcv + 9;
    const double* Rtrue = tcv + 3;
    const double* ttrue = Rtrue + 9;
    // The principal point is 0, 0 because p1 and p2 are already measured from it.
    const double K[9] = {f, 0, 0, 0, f, 0, 0, 0, 1};
    double R[9], t[3];
    const int inliers = estimate_pose_ransac(n, p1, p2, K, K, 2.25, R, t);
    // The script replaces 300 / 4 = 75 points of the second image, which leaves 225 good pairs.
    // The bounds leave room for good pairs lost to noise and for random ones that happen to fit.
    EXPECT_GT(inliers, 210);
    EXPECT_LT(inliers, 240);
    EXPECT_LT(rotationAngleDeg(R, Rcv), 0.05);
    EXPECT_LT(directionAngleDeg(t, tcv), 0.5);
    EXPECT_LT(rotationAngleDeg(R, Rtrue), 0.05);
    EXPECT_LT(directionAngleDeg(t, ttrue), 0.5);
    // Two views don't fix the length of the base, so the estimator returns a unit vector. The
    // angle checks above ignore length and would not notice another one.
    EXPECT_NEAR(std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]), 1.0, 1e-9);
}

TEST(FivePoint, MinimalAndDegenerateInput)
{
    // Exactly five correspondences of a true configuration.
    const double f = 1000, K[9] = {f, 0, 0, 0, f, 0, 0, 0, 1};
    // Depths are negative because the camera looks along -z. With -f * X / Z the first point lands
    // at x = -1000 * 0.5 / -6 = 83.3, on the same side as its X.
    const double X[5][3] = {{0.5, 0.2, -6}, {-1, 0.7, -7}, {0.8, -0.9, -5}, {-0.4, -0.3, -8}, {1.2, 1.1, -6.5}};
    double p1[10], p2[10];
    for (int i = 0; i < 5; ++i) {
        p1[2 * i] = -f * X[i][0] / X[i][2];
        p1[2 * i + 1] = -f * X[i][1] / X[i][2];
        // Camera 2 is not rotated, so subtracting its centre is the whole transformation and the
        // expected translation is minus that centre.
        const double q[3] = {X[i][0] - 0.7, X[i][1] - 0.1, X[i][2] - 0.05};   // camera 2 at (0.7, 0.1, 0.05)
        p2[2 * i] = -f * q[0] / q[2];
        p2[2 * i + 1] = -f * q[1] / q[2];
    }
    double R[9], t[3];
    EXPECT_EQ(estimate_pose_ransac(5, p1, p2, K, K, 2.25, R, t), 5);
    EXPECT_LT(directionAngleDeg(t, std::array<double, 3>{-0.7, -0.1, -0.05}.data()), 1e-3);

    // No motion: every sample is degenerate; fewer than five points: no
    // pose. Both leave R, t at the identity and zero.
    EXPECT_EQ(estimate_pose_ransac(5, p1, p1, K, K, 2.25, R, t), 0);
    EXPECT_EQ(R[0], 1.0);
    // Before the failing call t[0] held about -0.99 from the good pose, so a zero here shows that
    // the call overwrote the old result.
    EXPECT_EQ(t[0], 0.0);
    // Drawing five out of four is expected to complain. Comparing the whole captured text also
    // shows that nothing else reaches stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(estimate_pose_ransac(4, p1, p2, K, K, 2.25, R, t), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[choose] Error: k > n\n");
}

// 400 points, 15 % outliers: projection RANSAC, decomposition and camera
// refinement (the resection's chain) agree with solvePnPRansac.
TEST(Resection, CameraAgreesWithSolvePnPRansac)
{
    const std::string d = freshDir("resection");
    // Only the camera side is mapped by D here, because the object points are in the same world
    // frame for both programs. OpenCV's translation is turned into a camera centre, -R^T t, to
    // compare with cam.position.
    const auto v = numbers(python(d, R"(
import cv2
from scipy.spatial.transform import Rotation as S
rng = np.random.default_rng(5)
f, cx, cy, n = 1500.0, 2000.0, 1500.0, 400
R = S.from_euler('XYZ', [0.04, -0.03, 0.6]).as_matrix().T
C = np.array([3.0, -2.0, 60.0])
X = np.column_stack([rng.uniform(-25, 25, n), rng.uniform(-20, 20, n), rng.uniform(-4, 6, n)])
p = (X - C) @ R.T
x = np.column_stack([-f * p[:, 0] / p[:, 2], -f * p[:, 1] / p[:, 2]]) + rng.normal(0, 0.5, (n, 2))
bad = rng.choice(n, int(0.15 * n), replace=False)
x[bad] += rng.uniform(20, 200, (len(bad), 2)) * rng.choice([-1, 1], (len(bad), 2))
K = np.array([[f, 0, cx], [0, f, cy], [0, 0, 1]])
ok, rvec, tvec, inl = cv2.solvePnPRansac(X, np.column_stack([x[:, 0] + cx, cy - x[:, 1]]), K, None,
                                         reprojectionError=4.0, iterationsCount=2000, flags=cv2.SOLVEPNP_ITERATIVE)
Rcv = cv2.Rodrigues(rvec)[0]
D = np.diag([1.0, -1.0, -1.0])
out = [f] + list(X.ravel()) + list(x.ravel()) + list((D @ Rcv).ravel()) + list(-Rcv.T @ tvec.ravel())
out += list(R.ravel()) + list(C)
print(' '.join('%.17g' % v for v in out)))"));
    // Must equal n in the script: 1 + 5 * 400 + 24 = 2025 values, with three object coordinates
    // and two image coordinates per point.
    const int n = 400;
    ASSERT_EQ(v.size(), size_t(1 + 5 * n + 24));
    const double f = v[0];
    const double* X = v.data() + 1;
    const double* x = X + 3 * n;
    const double* Rcv = x + 2 * n;
    const double* Ccv = Rcv + 9;
    const double* Rtrue = Ccv + 3;
    const double* Ctrue = Rtrue + 9;

    double P[12], error = 0;
    // The script shifts 0.15 * 400 = 60 points by at least 20 px per axis, so 340 good ones remain
    // and the limit of 330 allows ten to be lost to noise.
    const int inliers = find_projection_3x4_ransac(n, X, x, P, 4.0, &error);
    EXPECT_GE(inliers, 330);
    EXPECT_LT(error, 1.0);
    // The left 3 x 3 block of the row-major 3 x 4 matrix; entries 3, 7 and 11 are its fourth
    // column.
    const double M[9] = {P[0], P[1], P[2], P[4], P[5], P[6], P[8], P[9], P[10]};
    double Kf[9], Q[9], R[9], t[3];
    dgeqrf_driver(M, Kf, Q);
    DecomposeProjection(P, Kf, R, t);
    CameraParam cam;
    std::copy(R, R + 9, cam.rotation);
    double Rt[9];
    matrix_transpose(3, 3, R, Rt);
    // The decomposition gives t of R X + t, while the camera stores its centre, the X for which
    // that sum is zero: -R^T t.
    for (int i = 0; i < 3; ++i)
        cam.position[i] = -(Rt[3 * i] * t[0] + Rt[3 * i + 1] * t[1] + Rt[3 * i + 2] * t[2]);
    cam.focal = f;
    cam.constrained[6] = 1;
    // The target is the focal length the camera already starts with.
    cam.constraintTarget[6] = f;
    cam.constraintWeight[6] = 0.0001;
    // The resection refines on the projection's inliers (4 px).
    std::vector<double> inX, inx;
    for (int i = 0; i < n; ++i) {
        const double* w = X + 3 * i;
        double h[3];
        for (int r = 0; r < 3; ++r)
            h[r] = P[4 * r] * w[0] + P[4 * r + 1] * w[1] + P[4 * r + 2] * w[2] + P[4 * r + 3];
        // The minus signs follow from looking along -z, as in the script. Dividing by h[2] cancels
        // the arbitrary scale and sign of P.
        if (std::hypot(-h[0] / h[2] - x[2 * i], -h[1] / h[2] - x[2 * i + 1]) < 4.0) {
            inX.insert(inX.end(), w, w + 3);
            inx.insert(inx.end(), x + 2 * i, x + 2 * i + 2);
        }
    }
    // The last two arguments bound the rejection threshold, in pixels. The indices returned count
    // within inX, not X; only their number is used here.
    const std::vector<int> kept =
        RefineCameraParameters(int(inx.size() / 2), inX.data(), inx.data(), nullptr, cam, 8.0, 16.0);
    EXPECT_GE(kept.size(), 330u);
    EXPECT_LT(rotationAngleDeg(cam.rotation, Rcv), 0.05);
    EXPECT_LT(directionAngleDeg(cam.position, Ccv), 0.05);
    // The angle above is seen from the world origin and misses an error along the line to the
    // camera, so the distance is checked too.
    EXPECT_LT(std::hypot(cam.position[0] - Ccv[0], cam.position[1] - Ccv[1]) + std::fabs(cam.position[2] - Ccv[2]),
              0.2);
    EXPECT_LT(rotationAngleDeg(cam.rotation, Rtrue), 0.05);
    EXPECT_LT(std::fabs(cam.position[2] - Ctrue[2]), 0.2);
}

// The trials run on every CPU the process may use; the matrix, the inliers
// and the error are those of one CPU running all trials in order (the first
// trial with the most inliers wins).
TEST(Resection, SameAnswerOnOneOrManyCpus)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "one CPU only";
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const int n = 300;
    const double f = 1200;
    std::vector<double> X, x;
    for (int i = 0; i < n; ++i) {
        const double w[3] = {20 * unit(rng), 15 * unit(rng), -50.0 + 3 * unit(rng)};
        X.insert(X.end(), w, w + 3);
        // 0.5 px of noise; every fourth point 30 px or more off.
        const double off = i % 4 == 0 ? 30 + 100 * std::fabs(unit(rng)) : 0.5 * unit(rng);
        x.push_back(-f * w[0] / w[2] + off);
        // Only x carries the large error. It hits 75 of the 300 points, and the 225 others stay
        // well inside the 4 px limit.
        x.push_back(-f * w[1] / w[2] + 0.5 * unit(rng));
    }
    // The CPU mask set here outlasts the call. The run on one CPU therefore has to come first, so
    // that the run on all of them puts the original mask back for the tests that follow.
    auto solve = [&](const cpu_set_t& cpus, double* P, double& error) {
        EXPECT_EQ(sched_setaffinity(0, sizeof cpus, &cpus), 0);
        return find_projection_3x4_ransac(n, X.data(), x.data(), P, 4.0, &error);
    };
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first CPU of the process's own mask; CPU 0 may not be in it, and setting a CPU
    // that is not allowed fails.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    testing::internal::CaptureStdout();
    double P1[12], Pn[12], e1 = 0, en = 0;
    const int m1 = solve(one, P1, e1);
    const int mn = solve(all, Pn, en);
    testing::internal::GetCapturedStdout();
    EXPECT_GE(m1, 220);
    EXPECT_EQ(mn, m1);
    // Exact equality on purpose: a different winning trial, or the same sums in another order,
    // would show up in the last digits.
    EXPECT_EQ(en, e1);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Pn[i], P1[i]) << i;
}

TEST(Resection, TooFewPointsFail)
{
    const double X[21] = {}, x[14] = {};
    double P[12], error = 7;
    EXPECT_EQ(find_projection_3x4_ransac(7, X, x, P, 4.0, &error), -1);   // no eight distinct pixel points
    EXPECT_EQ(find_projection_3x4_ransac(0, X, x, P, 4.0, &error), -1);
    // A failed call leaves the caller's error value as it was.
    EXPECT_EQ(error, 7);
}

// Exact data keeps every point; one point 50 px off among 20 goes in the
// first pass with its identifier, the threshold clamped to 16.
TEST(CameraRefinement, RemovesTheOutlier)
{
    const double f = 1000;
    std::vector<double> X, x;
    std::vector<int> ids;
    for (int i = 0; i < 20; ++i) {
        // A 5 x 4 grid at three depths, so the points don't lie in one plane. Point 7 is (0, -0.5,
        // -11) and projects to x = 0, y = -45.5.
        const double w[3] = {double(i % 5) - 2, double(i / 5) - 1.5, -10.0 - (i % 3)};
        X.insert(X.end(), w, w + 3);
        x.push_back(-f * w[0] / w[2]);
        x.push_back(-f * w[1] / w[2]);
        ids.push_back(100 + i);
    }
    CameraParam cam;
    cam.focal = f;
    testing::internal::CaptureStdout();
    auto kept = RefineCameraParameters(20, X.data(), x.data(), ids.data(), cam, 8.0, 16.0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(kept.size(), 20u);
    // Exact data has residuals near zero, so the threshold rests on its lower bound of 8 and the
    // first round removes nothing.
    EXPECT_NE(log.find("[RefineCameraParameters] Threshold = 8.000"), std::string::npos);
    EXPECT_NE(log.find("Exiting after 1 rounds with 20 / 20 points"), std::string::npos);

    x[2 * 7] += 50;
    // Refinement writes its result into the camera, so the second run starts again from the
    // defaults.
    cam = CameraParam();
    cam.focal = f;
    testing::internal::CaptureStdout();
    kept = RefineCameraParameters(20, X.data(), x.data(), ids.data(), cam, 8.0, 16.0);
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(kept.size(), 19u);
    // The result holds positions in the input, the log the caller's identifiers: position 7 is
    // point 107.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 7), 0);
    EXPECT_NE(log.find("[RefineCameraParameters] Threshold = 16.000"), std::string::npos) << log;
    EXPECT_NE(log.find("Removing point [107] with reprojection error"), std::string::npos);
    EXPECT_NE(log.find("Calling with 19 points"), std::string::npos);
    EXPECT_TRUE(RefineCameraParameters(0, X.data(), x.data(), nullptr, cam, 8.0, 16.0).empty());
}
