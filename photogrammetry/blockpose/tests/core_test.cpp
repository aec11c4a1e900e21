// The matrix layer, the rotation formulas (against SciPy), the robust fits
// and the block fits.
#include "blockpose/BlockFits.h"
#include "blockpose/CText.h"
#include "blockpose/CVoxCube2Sb.h"
#include "blockpose/Matrix.h"
#include "blockpose/Records.h"
#include "blockpose/Rotation.h"
#include "blockpose/TwoView.h"

#include "photoscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace photoscene;

namespace {

// The tolerance is absolute, so tol = 0 demands equal values (0.0 and -0.0 still count as equal).
// A mismatch does not stop the loop, so a failing 3 x 3 matrix reports each wrong element by its
// row-major index.
void expectNear(const double* a, const double* b, int n, double tol, const std::string& what = "")
{
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << what << " element " << i;
}

// Returns what fn prints to stdout. GoogleTest allows one stdout capture at a time, so calls must
// not be nested. An expectation that fails inside fn prints its message into the captured text
// too, which then upsets the caller's comparison of that text.
std::string captured(const std::function<void()>& fn)
{
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace

// Matrices are flat row-major arrays, and matrix_product takes the rows and columns of A, then
// those of B. The first element of C, for example, is 1*7 + 2*9 + 3*11 = 58.
TEST(MatrixLayer, ProductTransposeInverseAndSolve)
{
    const double A[6] = {1, 2, 3, 4, 5, 6}, B[6] = {7, 8, 9, 10, 11, 12};
    double C[4], T[6];
    matrix_product(2, 3, 3, 2, A, B, C);
    const double want[4] = {58, 64, 139, 154};
    expectNear(C, want, 4, 1e-12);
    // The -1 values are sentinels: here A has 3 columns and B has 2 rows, so the call must print
    // its message and return without writing to the output.
    double untouched[4] = {-1, -1, -1, -1};
    EXPECT_EQ(captured([&] { matrix_product(2, 3, 2, 3, A, B, untouched); }),
              "[matrix_product] Error: the number of columns of A and the number of rows of B must be equal\n");
    EXPECT_EQ(untouched[0], -1);
    matrix_transpose(2, 3, A, T);
    const double tw[6] = {1, 4, 2, 5, 3, 6};
    expectNear(T, tw, 6, 0);

    // M has determinant 4*6 + 1 - 2*3 = 19, so it is well away from singular and its inverse
    // exists.
    const double M[9] = {4, 1, 2, 0, 3, 1, 1, 0, 2}, I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double Minv[9], P[9];
    matrix_invert(3, M, Minv);
    matrix_product33(M, Minv, P);
    expectNear(P, I, 9, 1e-12, "M M^-1");

    // Over-determined least squares: the exact line through (0, 1), (1, 3), (2, 5).
    const double L[6] = {0, 1, 1, 1, 2, 1}, b[3] = {1, 3, 5};
    double x[2];
    // Each row of L is (x, 1), so the first unknown is the slope 2 and the second the intercept 1.
    // The row count comes before the column count in the argument list.
    dgelsy_driver(L, b, x, 3, 2);
    EXPECT_NEAR(x[0], 2.0, 1e-12);
    EXPECT_NEAR(x[1], 1.0, 1e-12);

    double U[9], S[3], VT[9], US[9], R[9];
    // A return of 1 means success, and the ASSERT keeps the checks below from reading unset
    // arrays. The third factor comes back already transposed, which is why U D VT is multiplied
    // below without another transpose.
    ASSERT_EQ(dgesvd_driver(3, 3, M, U, S, VT), 1);
    EXPECT_GE(S[0], S[1]);
    EXPECT_GE(S[1], S[2]);
    const double D[9] = {S[0], 0, 0, 0, S[1], 0, 0, 0, S[2]};
    matrix_product33(U, D, US);
    matrix_product33(US, VT, R);
    expectNear(R, M, 9, 1e-12, "U S VT");
}

// A = R Q with R upper triangular and Q orthogonal (an RQ factorisation).
TEST(MatrixLayer, RqFactorisation)
{
    const double A[9] = {2, -1, 0.5, 0.3, 3, -2, 1, 0.7, 4};
    double R[9], Q[9], RQ[9], QQt[9], Qt[9];
    dgeqrf_driver(A, R, Q);
    // Indices 3, 6 and 7 are the elements below the diagonal of a row-major 3 x 3. They are
    // compared exactly, so the driver has to store true zeros there and not rounding residue.
    EXPECT_EQ(R[3], 0.0);
    EXPECT_EQ(R[6], 0.0);
    EXPECT_EQ(R[7], 0.0);
    matrix_product33(R, Q, RQ);
    expectNear(RQ, A, 9, 1e-12, "R Q");
    matrix_transpose(3, 3, Q, Qt);
    matrix_product33(Q, Qt, QQt);
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    expectNear(QQt, I, 9, 1e-12, "Q Q^T");
}

// The driver handles 10 x 10 matrices and returns the number of real eigenvalues, packing those
// values and their vectors at the front of the outputs.
TEST(MatrixLayer, EigenvaluesKeepOnlyTheRealOnes)
{
    // Block diagonal: two rotation blocks (complex pairs) and six reals.
    double A[100] = {};
    // The first block has the eigenvalues +i and -i, the next one 2 + 3i and 2 - 3i. The diagonal
    // entries 4 to 9 are then the only real eigenvalues, hence the count of 6.
    A[0] = 0, A[1] = -1, A[10] = 1, A[11] = 0;
    A[22] = 2, A[23] = -3, A[32] = 3, A[33] = 2;
    for (int i = 4; i < 10; ++i)
        A[i * 10 + i] = i;
    double vectors[100], values[10];
    ASSERT_EQ(dgeev_driver(A, vectors, values), 6);
    // Vector k is row k of the output. For a diagonal entry it is a unit axis, here axis k + 4,
    // and its sign is arbitrary, so the magnitude is compared.
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(values[k], k + 4, 1e-12);
        EXPECT_NEAR(std::fabs(vectors[k * 10 + k + 4]), 1.0, 1e-12);
    }
    // One NaN off the diagonal is enough for the driver to refuse the matrix: it returns 0 real
    // eigenvalues and prints the message.
    A[5] = std::nan("");
    EXPECT_EQ(captured([&] { EXPECT_EQ(dgeev_driver(A, vectors, values), 0); }),
              "[dgeev_driver] Error: nan encountered\n");
}

// k counts from 0 in ascending order and duplicates take a place each: 3 1 4 1 5 sorts to 1 1 3 4
// 5, so k = 0 gives 1, k = 2 gives 3 and k = 4 gives 5. The value k = n is already out of range
// and returns 0.
TEST(MatrixLayer, KthElement)
{
    // A new array for each in-range call keeps the results independent of whether the function
    // reorders its input.
    double v[5] = {3, 1, 4, 1, 5};
    EXPECT_EQ(kth_element(5, 4, v), 5.0);
    double w[5] = {3, 1, 4, 1, 5};
    EXPECT_EQ(kth_element(5, 0, w), 1.0);
    double u[5] = {3, 1, 4, 1, 5};
    EXPECT_EQ(kth_element(5, 2, u), 3.0);
    EXPECT_EQ(captured([&] { EXPECT_EQ(kth_element(5, 5, u), 0.0); }), "[kth_element] Error: k should be < n\n");
}

// The rotation formulas against SciPy's: quaternion to matrix, the angle
// convention Rx(b) Ry(-a) Rz(c), the camera-row quaternion of the angles, and
// the largest-of-four conversion back.
TEST(Rotations, AgreeWithScipy)
{
    const std::string d = freshDir("rotations");
    // SciPy stores the scalar part of a quaternion last while the code under test has it first,
    // hence the reordering in the script. Upper-case 'XYZ' means intrinsic axes, that is the
    // product Rx Ry Rz, and %.17g carries a double through text without loss.
    const auto ref = numbers(python(d, R"(
from scipy.spatial.transform import Rotation as S
rng = np.random.default_rng(7)
out = []
for i in range(20):
    q = rng.normal(size=4)
    q /= np.linalg.norm(q)
    a, b, c = rng.uniform(-1.2, 1.2, 3)
    out += list(q) + list(S.from_quat([q[1], q[2], q[3], q[0]]).as_matrix().ravel())
    out += [a, b, c] + list(S.from_euler('XYZ', [b, -a, c]).as_matrix().ravel())
    x, y, z, w = S.from_euler('XYZ', [b, -a, c]).as_quat()
    out += [w, x, y, -z]
print(' '.join('%.17g' % v for v in out)))"));
    // Each case holds 29 numbers: the quaternion at 0, its matrix at 4, the three angles at 13,
    // their matrix at 16 and the camera-row quaternion at 25. A change to the script's output has
    // to be matched in these offsets.
    ASSERT_EQ(ref.size(), 20u * 29u);
    for (int i = 0; i < 20; ++i) {
        const double* r = ref.data() + 29 * i;
        double R[9], q[4], back[4];
        QuaternionToRotation(r, R);
        expectNear(R, r + 4, 9, 1e-12, "QuaternionToRotation");
        RotationToQuaternion(R, back);
        // q and -q describe the same rotation. The dot product with the reference picks the sign
        // and stays reliable when a single component, such as the scalar part, is near zero.
        const double sign = back[0] * r[0] + back[1] * r[1] + back[2] * r[2] + back[3] * r[3] < 0 ? -1 : 1;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(sign * back[k], r[k], 1e-12) << "RotationToQuaternion " << i;
        // This conversion is held to a looser tolerance and to magnitudes only, so a wrong sign of
        // a component would not show up in this loop.
        QuaternionFromRotation(R, q);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(std::fabs(q[k]), std::fabs(r[k]), 2e-6) << "QuaternionFromRotation " << i;
        RotationFromAngles(R, r[13], r[14], r[15]);
        expectNear(R, r + 16, 9, 1e-12, "RotationFromAngles");
        // The camera-row quaternion of the angles is R^T's with z inverted.
        blockpose::QuaternionFromAngles(r[13], r[14], r[15], q);
        // The scalar part alone can decide the sign here. With angles within 1.2 rad the half
        // angles stay within 0.6, so w is at least cos(0.6)^3 - sin(0.6)^3, about 0.38, and never
        // close to zero.
        const double s2 = q[0] * r[25] < 0 ? -1 : 1;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(s2 * q[k], r[25 + k], 1e-12) << "QuaternionFromAngles " << i;
    }
}

TEST(Rotations, EdgeCases)
{
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double R[9], q[4];
    // The quaternion of length 2 must give exactly the same matrix as the unit one, so
    // QuaternionToRotation has to allow for the length of its input.
    const double unit[4] = {1, 0, 0, 0}, twice[4] = {2, 0, 0, 0};
    QuaternionToRotation(unit, R);
    expectNear(R, I, 9, 0);
    QuaternionToRotation(twice, R);
    expectNear(R, I, 9, 0);
    QuaternionFromRotation(I, q);
    expectNear(q, unit, 4, 0);
    // Half turns have the trace -1, so 4 w^2 = 1 + trace = 0. A conversion that divides by w
    // breaks down here; the result has to come from the largest component, x for flipX and z for
    // flipZ.
    const double flipX[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1}, flipZ[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    const double qx[4] = {0, 1, 0, 0}, qz[4] = {0, 0, 0, 1};
    QuaternionFromRotation(flipX, q);
    expectNear(q, qx, 4, 0);
    RotationToQuaternion(I, q);
    expectNear(q, unit, 4, 0);
    RotationToQuaternion(flipZ, q);
    expectNear(q, qz, 4, 0);
    RotationToQuaternion(flipX, q);
    expectNear(q, qx, 4, 0);
    // With only the first angle set the matrix is Ry(-0.3), whose upper right element is
    // sin(-0.3). This pins down the sign of that angle.
    RotationFromAngles(R, 0.3, 0, 0);
    EXPECT_NEAR(R[2], -std::sin(0.3), 1e-15);
    RotationViaAngles(unit, R);
    expectNear(R, I, 9, 1e-15);
}

// Two rays of a known point meet at the point; a base exactly diagonal uses
// the Y equation.
TEST(Rotations, IntersectTwoRaysFindsThePoint)
{
    // The base is (40, dy): with 0.3 the X difference clearly dominates, with 40 both differences
    // are equal and the choice of equation is a tie.
    for (double dy : {0.3, 40.0}) {
        PointQFJH a, b;
        a.focalLength = b.focalLength = 0.016;
        a.Xs = 0, a.Ys = 0, a.Zs = 100;
        b.Xs = 40, b.Ys = dy, b.Zs = 101;
        a.phi = 0.02, a.omega = -0.01, a.kappa = 0.3;
        b.phi = -0.03, b.omega = 0.02, b.kappa = 0.1;
        const double P[3] = {12, 7, 3};
        for (PointQFJH* o : {&a, &b}) {
            double R[9];
            RotationFromAngles(R, o->phi, o->omega, o->kappa);
            // The collinearity equations run forwards: the vector from the camera to the point is
            // turned into the camera frame by R^T and scaled to the focal length. Both cameras are
            // near Z = 100 looking down, so p[2] is negative and the minus sign keeps x on the
            // side of p[0].
            const double d[3] = {P[0] - o->Xs, P[1] - o->Ys, P[2] - o->Zs};
            double p[3];
            matrix_transpose_product3(1, R, d, p);   // camera frame
            o->x = -o->focalLength * p[0] / p[2];
            o->y = -o->focalLength * p[1] / p[2];
        }
        IntersectTwoRays(a, b);
        // Reading X and Z from one record and Y from the other also checks that the intersection
        // is written to both.
        EXPECT_NEAR(a.X, 12, 1e-9);
        EXPECT_NEAR(b.Y, 7, 1e-9);
        EXPECT_NEAR(a.Z, 3, 1e-9);
    }
}

TEST(RobustFits, PlaneAndProjection)
{
    float plane[4];
    // The plane is stored as plane[0] X + plane[1] Y + Z + plane[3] = 0. Point b, for example,
    // gives -1*1 + 1*0 + 3 - 2 = 0.
    FitPlaneRobust({{"a", 0, 0, 2}, {"b", 1, 0, 3}, {"c", 0, 1, 1}}, plane);
    EXPECT_NEAR(plane[0], -1, 1e-6);
    EXPECT_NEAR(plane[1], 1, 1e-6);
    EXPECT_EQ(plane[2], 1.0f);
    EXPECT_NEAR(plane[3], -2, 1e-6);

    std::vector<Struction> flat;
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 0.01);
    for (int i = 0; i < 40; ++i)
        flat.push_back({"p", double(i % 7), double(i / 7), 2 + noise(rng)});
    // The outlier lies 38 above the plane. An unweighted fit over the 41 points would be raised by
    // 38/41, about 0.93, at their centroid, far outside the 0.02 allowed for the offset below.
    flat.push_back({"far", 3, 3, 40});
    FitPlaneRobust(flat, plane);
    EXPECT_NEAR(plane[0], 0, 0.01);
    EXPECT_NEAR(plane[1], 0, 0.01);
    EXPECT_NEAR(plane[3], -2, 0.02);
    // Two points cannot fix three unknowns. The refusal is visible to the caller in plane[2],
    // which is 0 here and 1 after a fit.
    EXPECT_EQ(captured([&] { FitPlaneRobust({{"a", 0, 0, 1}, {"b", 1, 0, 1}}, plane); }),
              "Error: driver now only works when m >= n\n");
    EXPECT_EQ(plane[2], 0.0f);

    // Eight exact correspondences of a camera reproduce its P (P[11] = 1).
    const double P[12] = {0.9, -0.1, 0.05, 3, 0.12, 1.1, -0.2, -1, 0.01, 0.02, 0.03, 1};
    std::vector<double> X, x;
    for (int i = 0; i < 8; ++i) {
        // X repeats every 3 points, Y every 4, and Z grows steadily, so the eight points do not
        // lie in one plane. Coplanar points would leave the 11 unknowns of P undetermined.
        const double w[3] = {double(i % 3) - 1, double(i % 4) * 0.7, 5.0 + i * 0.3};
        const double h2 = P[8] * w[0] + P[9] * w[1] + P[10] * w[2] + 1;
        X.insert(X.end(), w, w + 3);
        // Image coordinates carry a minus sign against P X / h, and the fit expects that same
        // convention. Dropping it here would return the first two rows of P negated.
        x.push_back(-(P[0] * w[0] + P[1] * w[1] + P[2] * w[2] + P[3]) / h2);
        x.push_back(-(P[4] * w[0] + P[5] * w[1] + P[6] * w[2] + P[7]) / h2);
    }
    double fitted[12];
    FitProjectionRobust(8, X.data(), x.data(), fitted);
    expectNear(fitted, P, 12, 1e-8, "P");
}

TEST(RobustFits, SmallSolverAgreesWithLapack)
{
    // Random systems of the resection's and the intersection's shapes: the
    // same least-squares solution as dgelsy to rounding; a zero matrix gives 0.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> any(-1.0, 1.0);
    // Each pair is equations by unknowns: eight points with two equations each give 16 x 11, and
    // two rays with two equations each give 4 x 3. The 11 x 11 case has no redundancy at all.
    for (const auto& shape : {std::pair<int, int>{16, 11}, {12, 11}, {11, 11}, {4, 3}, {9, 2}}) {
        for (int trial = 0; trial < 20; ++trial) {
            const int M = shape.first, U = shape.second;
            std::vector<double> A(static_cast<size_t>(M * U)), b(static_cast<size_t>(M)), x(static_cast<size_t>(U)),
                y(static_cast<size_t>(U));
            // The last column is up to 2000 times larger than the others, which shows up a solver
            // that judges pivots or rank without regard to column scale.
            for (int i = 0; i < M * U; ++i)
                A[size_t(i)] = any(rng) * (i % U == U - 1 ? 2000.0 : 1.0); // columns of unlike scale
            for (int i = 0; i < M; ++i)
                b[size_t(i)] = any(rng);
            dgelsy_driver(A.data(), b.data(), x.data(), M, U);
            blockpose::SmallLeastSquares(A.data(), b.data(), M, U, y.data());
            for (int j = 0; j < U; ++j)
                EXPECT_NEAR(y[size_t(j)], x[size_t(j)], 1e-9 * (1.0 + std::fabs(x[size_t(j)]))) << M << "x" << U;
        }
    }
    const std::vector<double> zero(16 * 11, 0.0), b(16, 1.0);
    // Starting from 5 proves that the zeros are written by the solver and not left over.
    std::vector<double> x(11, 5.0);
    blockpose::SmallLeastSquares(zero.data(), b.data(), 16, 11, x.data());
    EXPECT_EQ(x, std::vector<double>(11, 0.0));
}

TEST(RobustFits, SampleFitAgreesWithTheGeneralOne)
{
    // Eight correspondences of a camera 100 m over a block, pixels with
    // half-pixel noise, some samples with a gross error: the sample fit gives
    // the general fit's matrix (both re-weight the same way).
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> ground(0.0, 200.0), height(0.0, 8.0), noise(-0.5, 0.5);
    const double f = 3636.36, C[3] = {100, 100, 100};
    const double c = std::cos(0.3), s = std::sin(0.3);
    // The third row (0, 0, -1) makes the depth 100 - Z, positive for ground heights of 0 to 8. The
    // determinant is c^2 + s^2 = 1, so this is a proper rotation and not a mirror.
    const double R[9] = {c, s, 0, s, -c, 0, 0, 0, -1}; // looking down, turned 0.3 rad
    double P[12];
    for (int i = 0; i < 3; ++i) {
        const double k = i < 2 ? f : 1.0;
        for (int j = 0; j < 3; ++j)
            P[i * 4 + j] = k * R[i * 3 + j];
        // The last column is -K R C, which sends the camera centre to zero. P[11] becomes 100, the
        // depth of the ground origin.
        P[i * 4 + 3] = -k * (R[i * 3] * C[0] + R[i * 3 + 1] * C[1] + R[i * 3 + 2] * C[2]);
    }
    // Dividing in place works only because P[11] is the last element: it is still 100 for the
    // eleven before it and then becomes 1 itself. The result has the scale P[11] = 1 that the fits
    // return.
    for (double& v : P)
        v /= P[11] == 0 ? 1.0 : P[11];
    for (int sample = 0; sample < 40; ++sample) {
        double X[24], x[16];
        for (int i = 0; i < 8; ++i) {
            const double w[3] = {ground(rng), ground(rng), height(rng)};
            const double h = P[8] * w[0] + P[9] * w[1] + P[10] * w[2] + P[11];
            std::copy(w, w + 3, X + 3 * i);
            x[2 * i] = -(P[0] * w[0] + P[1] * w[1] + P[2] * w[2] + P[3]) / h + noise(rng);
            x[2 * i + 1] = -(P[4] * w[0] + P[5] * w[1] + P[6] * w[2] + P[7]) / h + noise(rng);
        }
        // Samples 3, 7, 11 and so on get 40 pixels added to the y of their third point, against
        // noise of at most half a pixel, so the re-weighting has real work to do.
        if (sample % 4 == 3)
            x[5] += 40.0;
        double general[12], fast[12];
        FitProjectionRobust(8, X, x, general);
        FitProjectionSample(X, x, fast);
        // The tolerance is practically relative, since the floor is only 1e-13. Small entries such
        // as P[10], about -0.01, must therefore agree to about seven digits as well. The truth is
        // not compared, only the two fits with each other.
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(fast[k], general[k], 1e-7 * (1e-6 + std::fabs(general[k]))) << "sample " << sample << " [" << k << "]";
    }
}

TEST(TwoView, TriangulationDecompositionAndRayAngles)
{
    CameraParam c1, c2;
    c1.focal = c2.focal = 1000;
    // The position is added to a point and not subtracted, so -1 in X places the camera centre at
    // X = +1.
    c2.position[0] = -1;   // translation: camera 2 one unit to the right
    const double X[3] = {0.2, -0.1, -5};
    // Projects without any rotation, so it suits only unrotated cameras looking along -Z. X lands
    // at (40, -20) in the first camera and at x = -160 in the second; the difference of 200 is
    // focal 1000 times base 1 over depth 5.
    auto pixel = [](const CameraParam& c, const double* P, double* p) {
        const double q[3] = {P[0] + c.position[0], P[1] + c.position[1], P[2] + c.position[2]};
        p[0] = -c.focal * q[0] / q[2];
        p[1] = -c.focal * q[1] / q[2];
    };
    double p[2], q[2], out[3], error = -1;
    pixel(c1, X, p);
    pixel(c2, X, q);
    TriangulateTwoViews(out, p, q, c1, c2, &error);
    expectNear(out, X, 3, 1e-9);
    EXPECT_LT(error, 1e-9);
    // The angle of a ray with itself is not 0: the cosine is capped at 0.99999999, which leaves
    // about 1.4e-4 rad.
    EXPECT_NEAR(AngleBetweenRays(p, p, c1, c1), std::acos(0.99999999), 1e-12);

    // K and P are changed in place so that the diagonal of K comes out positive. Two negative
    // entries amount to a half turn, which a rotation can absorb.
    double K1[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1}, P1[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    double R[9], t[3];
    DecomposeProjection(P1, K1, R, t);
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    expectNear(K1, I, 9, 0, "K even");
    // One negative entry would turn R into a mirror. P is defined only up to scale, so its sign is
    // reversed instead, and P2[0] goes from 1 to -1.
    double K2[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1}, P2[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    DecomposeProjection(P2, K2, R, t);
    expectNear(K2, I, 9, 0, "K odd");
    EXPECT_EQ(P2[0], -1.0);
}

TEST(BlockFits, AffineAxes)
{
    struct Case
    {
        const char* name;
        std::function<Struction(double, double)> map;
        float axes[4];
    };
    // The axes are the 2 x 2 matrix, row by row, that takes source to target: (x, y) to (-y, x)
    // gives (0, -1, 1, 0). The shift in the first case must drop out. At 45 degrees the four
    // coefficients are equal in size, and the tie goes to the diagonal.
    const Case cases[] = {
        {"identity", [](double x, double y) { return Struction{"", x + 5, y - 3, 0}; }, {1, 0, 0, 1}},
        {"quarter turn", [](double x, double y) { return Struction{"", -y, x, 0}; }, {0, -1, 1, 0}},
        {"mirror", [](double x, double y) { return Struction{"", x, -y, 0}; }, {1, 0, 0, -1}},
        {"45 degrees", [](double x, double y) { return Struction{"", x - y, x + y, 0}; }, {1, 0, 0, 1}},
    };
    std::vector<Struction> source;
    for (int i = 0; i < 12; ++i)
        source.push_back({"", 10.0 * (i % 4) + (i % 3), 7.0 * (i / 4) - (i % 2), 0});
    for (const Case& c : cases) {
        std::vector<Struction> target;
        for (const Struction& s : source)
            target.push_back(c.map(s.X, s.Y));
        float axes[4];
        Fun_AffineWeightedFit(target, source, axes);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(axes[k], c.axes[k]) << c.name << " " << k;
        if (std::string(c.name) == "quarter turn") {
            target[3].X += 500;   // one wrong pair does not decide the axes
            Fun_AffineWeightedFit(target, source, axes);
            EXPECT_EQ(axes[1], -1.0f);
            EXPECT_EQ(axes[2], 1.0f);
        }
    }
    // The 9s show that the identity is really written when there are no pairs.
    float axes[4] = {9, 9, 9, 9};
    Fun_AffineWeightedFit({}, {}, axes);
    EXPECT_EQ(axes[0], 1.0f);
    EXPECT_EQ(axes[3], 1.0f);
}

// The adjustments' axis matrix is a quarter turn: the affine fit where the
// source spreads in two directions; along a single strip (the first images
// of a block) the turn of the in-plane rotation instead.
TEST(BlockFits, AxesAreAQuarterTurnAlsoAlongOneStrip)
{
    std::vector<Struction> grid;
    for (int i = 0; i < 12; ++i)
        grid.push_back({"", 10.0 * (i % 4) + (i % 3), 7.0 * (i / 4) - (i % 2), 0});
    struct Case
    {
        const char* name;
        std::vector<Struction> target, source;
        float axes[4];
    };
    // Builds the target as (a b; c d) times the grid plus a fixed shift, so the expected axes of a
    // case are simply the four arguments.
    auto mapped = [&grid](double a, double b, double c, double d) {
        std::vector<Struction> t;
        for (const Struction& s : grid)
            t.push_back({"", a * s.X + b * s.Y + 3, c * s.X + d * s.Y - 1, 0});
        return t;
    };
    // The first images of a block, one strip flown southward: their centres
    // after the relative orientation (unit base) and as measured (2 m noise).
    // The affine fit gives (0, 1, -1, 0) for four, the degenerate (0, 1, 0,
    // -1) for three.
    const std::vector<Struction> block = {
        {"", 0, 0, 0}, {"", -0.0168692, 0.99982, 0}, {"", -0.0339584, 1.99705, 0}, {"", -0.0504056, 2.99297, 0}};
    // Y falls here from about 101 to 47 while it rises from 0 to 3 in the relative frame. The two
    // strips run in opposite directions, so the in-plane turn is close to 180 degrees and the
    // expected axes are (-1, 0, 0, -1).
    const std::vector<Struction> measured = {
        {"", 43.6617, 100.916, 0}, {"", 42.8599, 83.0611, 0}, {"", 47.0582, 61.2536, 0}, {"", 43.9845, 47.3039, 0}};
    const Case cases[] = {
        {"grid, quarter turn", mapped(0, -1, 1, 0), grid, {0, -1, 1, 0}},
        {"grid, half turn", mapped(-1, 0, 0, -1), grid, {-1, 0, 0, -1}},
        {"four along a strip", block, measured, {-1, 0, 0, -1}},
        {"three along a strip", {block.begin(), block.begin() + 3}, {measured.begin(), measured.begin() + 3},
         {-1, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        float axes[4] = {9, 9, 9, 9};
        BlockAxes(c.target, c.source, axes);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(axes[k], c.axes[k]) << c.name << " " << k;
    }
    // A mirror is no turn of a right-handed frame: a quarter turn comes back.
    std::vector<Struction> mirrored;
    for (const Struction& s : grid)
        mirrored.push_back({"", s.X, -s.Y, 0});
    float axes[4];
    BlockAxes(mirrored, grid, axes);
    // Quarter turns have the determinant +1 and mirrors -1, so this accepts whichever turn is
    // chosen but no reflection.
    EXPECT_EQ(axes[0] * axes[3] - axes[1] * axes[2], 1.0f);
}

TEST(BlockFits, SimilarityOntoPositionsAndControl)
{
    const std::string d = freshDir("similarity");
    writeFile(d + "/points.txt", "A 1 2 3\nB -4 5 6.5\n");
    std::vector<Struction> source = {{"c1", 0, 0, 10}, {"c2", 10, 0, 11}, {"c3", 0, 12, 9}, {"c4", 8, 9, 10}};
    double rotation[9];
    // Results are appended: the entry already present stays first, followed by the two points of
    // the file and then the four source centres.
    std::vector<Struction> out = {{"kept", 0, 0, 0}};
    Fun_FreeNetworkToGPS(source, source, d + "/points.txt", "", out, rotation);
    ASSERT_EQ(out.size(), 1u + 2u + 4u);
    EXPECT_EQ(out[0].name, "kept");
    EXPECT_NEAR(out[1].X, 1, 1e-9);
    EXPECT_NEAR(out[2].Z, 6.5, 1e-9);
    EXPECT_EQ(out[3].name, "c1");
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    expectNear(rotation, I, 9, 1e-12);

    // Targets 2 m + d: the scale is 2 and a point p goes to 2 (p - m) + t.
    std::vector<Struction> target;
    for (const Struction& s : source)
        target.push_back({s.name, 2 * s.X + 100, 2 * s.Y - 50, 2 * s.Z + 7});
    out.clear();
    Fun_FreeNetworkToGPS(source, target, d + "/points.txt", "", out, rotation);
    // A (1, 2, 3) goes to (102, -46, 13), and the Z of B to 2*6.5 + 7 = 20. The rotation is still
    // the identity, so the scale of 2 is not contained in it.
    EXPECT_NEAR(out[0].X, 2 * 1 + 100, 1e-9);
    EXPECT_NEAR(out[0].Y, 2 * 2 - 50, 1e-9);
    EXPECT_NEAR(out[1].Z, 2 * 6.5 + 7, 1e-9);
    expectNear(rotation, I, 9, 1e-12);

    // Control: block points equal to the ground points keep every coordinate;
    // the camera centre comes through in the points' frame.
    writeFile(d + "/cameras.txt", "3000 2000 1500 1 0 0 0 0 0 0 1 0 0 0 4 5 60 1 IMG\n");
    // Copies are needed because the call changes its block argument, and source is used again
    // further down.
    std::vector<Struction> block = source, ground = source;
    out.clear();
    Fun_FreeNetworkToControl(block, ground, d + "/points.txt", d + "/cameras.txt", {}, out, rotation);
    // Two points and one camera: unlike the fit onto positions, this one does not append the block
    // points. Z comes back with its sign reversed, 6.5 as -6.5 and the camera's 60 as -60, while X
    // and Y keep theirs.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(block[0].Z, -10.0);   // negated in place
    EXPECT_NEAR(out[0].X, 1, 1e-9);
    EXPECT_NEAR(out[1].Z, -6.5, 1e-9);
    EXPECT_EQ(out[2].name, "IMG");
    EXPECT_NEAR(out[2].X, 4, 1e-9);
    EXPECT_NEAR(out[2].Z, -60, 1e-9);
    expectNear(rotation, I, 9, 1e-12);

    // Fewer than two pairs: no solve, the identity, nothing appended.
    out.clear();
    EXPECT_EQ(captured([&] { Fun_FreeNetworkToGPS({source[0]}, {source[0]}, d + "/points.txt", "", out, rotation); }),
              "Error: driver now only works when m >= n\n");
    EXPECT_TRUE(out.empty());
    std::vector<Struction> none;
    // The captured text is dropped on purpose; with empty lists only the absence of output points
    // is checked.
    captured([&] { Fun_FreeNetworkToControl(none, none, d + "/points.txt", d + "/cameras.txt", {}, out, rotation); });
    EXPECT_TRUE(out.empty());
}

// Extreme points are marked only in blocks of 2000 or more points.
TEST(BlockFits, ExtremePointsOfLargeBlocks)
{
    // The two sizes lie on either side of the threshold, so a change from "at least" to "more
    // than" would fail at 2000.
    for (int points : {1999, 2000}) {
        std::vector<PointQFJH> obs;
        for (int p = 0; p < points; ++p)
            for (int k = 0; k < 2; ++k) {
                PointQFJH o;
                // The two observations of a point share its name, and the zero-padded number keeps
                // the names distinct.
                o.pointName = CString(blockpose::CFormat("P%05d", p));
                o.X = p;
                // 7 and 13 have no common factor with 1999 or 2000, so Y and Z each run through 0
                // to points - 1 exactly once. No two points tie for an extreme on an axis.
                o.Y = (p * 7) % points;
                o.Z = (p * 13) % points;
                obs.push_back(o);
            }
        CVoxCube2Sb().remove_max_point_VECTPS(obs);
        int marked = 0;
        // An observation counts only if it carries both the marker coordinate and the excluded
        // status. Halving the count below turns observations into points, as each point has two.
        for (const PointQFJH& o : obs)
            marked += o.X == kExtremePointMark && o.status == kStatusExcluded;
        if (points == 1999) {
            EXPECT_EQ(marked, 0);
        } else {
            EXPECT_GE(marked / 2, 8);
            EXPECT_LE(marked / 2, 24);
        }
    }
}
