/*
 * Fits cameras to pairs of 3D points and image points in two ways. find_projection_3x4_ransac
 * finds a 3 x 4 projection from random samples, refits it to the inliers and polishes it with a
 * least-squares minimizer, falling back to the earlier matrix when a step loses inliers.
 * RefineCameraParameters starts from a given CameraParam, refines it in place and drops badly
 * fitting points until a round removes none. Both use negated quotients for image coordinates, and
 * their residual functions reach the points through a void pointer handed to the minimizer.
 */
#include "blockpose/Resection.h"

#include "blockpose/CText.h"
#include "blockpose/Matrix.h"
#include "blockpose/TwoView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include <sched.h>

using blockpose::CPrint;
using blockpose::CPrintError;

namespace {

// -1 when an odd number of the diagonal entries of the RQ factor of P's left
// block are negative, else +1.
double cheiralitySign(const double* P)
{
    const double M[9] = {P[0], P[1], P[2], P[4], P[5], P[6], P[8], P[9], P[10]};
    // K starts as the identity because dgeqrf_driver leaves it untouched on failure; the sign is
    // then +1.
    double K[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, Q[9];
    dgeqrf_driver(M, K, Q);
    // Just the parity counts: diagonal signs (-, -, +) give +1 and (-, -, -) give -1.
    const int negative = (K[0] < 0) + (K[4] < 0) + (K[8] < 0);
    return negative % 2 == 1 ? -1.0 : 1.0;
}

// Squared reprojection distance, or -1 when the point is on the wrong side.
double projectionError(const double* P, double sign, const double* X, const double* x)
{
    const double h[3] = {P[0] * X[0] + P[1] * X[1] + P[2] * X[2] + P[3], P[4] * X[0] + P[5] * X[1] + P[6] * X[2] + P[7],
                         P[8] * X[0] + P[9] * X[1] + P[10] * X[2] + P[11]};
    // P and -P give the same image point. Negating P flips both h[2] and the sign from
    // cheiralitySign, so this test decides alike for either.
    if (sign * h[2] > 0)
        return -1.0;
    const double dx = -h[0] / h[2] - x[0], dy = -h[1] / h[2] - x[1];
    return dx * dx + dy * dy;
}

int countInliers(int n, const double* P, const double* X, const double* x, double tau2, double* sum)
{
    const double s = cheiralitySign(P);
    int count = 0;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        const double d2 = projectionError(P, s, X + 3 * i, x + 2 * i);
        // This turns away the -1 of a wrong-side point, and also the infinite or NaN distance that
        // a zero h[2] produces.
        if (d2 >= 0 && d2 < tau2) {
            ++count;
            total += d2;
        }
    }
    if (sum)
        *sum = total;
    return count;
}

// The inliers of a trial, or -1 as soon as the trial can no longer count
// more than `beat`.
int countInliersAbove(int n, const double* P, const double* X, const double* x, double tau2, int beat, double* sum)
{
    const double s = cheiralitySign(P);
    int count = 0;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        // Even if all remaining points fit, the trial could not win. With n = 100, beat = 60 and
        // 10 inliers after 50 points, the most it can reach is 60, so it stops and leaves sum
        // unwritten.
        if (count + (n - i) <= beat)
            return -1;
        const double d2 = projectionError(P, s, X + 3 * i, x + 2 * i);
        if (d2 >= 0 && d2 < tau2) {
            ++count;
            total += d2;
        }
    }
    *sum = total;
    return count;
}

constexpr int kTrials = 4096;

// The best of a run of trials: the first with the most inliers.
struct TrialBest
{
    // A count of 0 means that no trial in the run had an inlier, and P is then still all zeros.
    int count = 0;
    double sum = 0;
    double P[12] = {};
};

// Trials [first, last) of the drawn samples (eight indices each).
TrialBest runTrials(const std::vector<int>& samples, int first, int last, int n, const double* points3d,
                    const double* points2d, double tau2)
{
    TrialBest best;
    for (int trial = first; trial < last; ++trial) {
        const int* idx = &samples[size_t(trial) * 8];
        double X[24], x[16];
        for (int k = 0; k < 8; ++k) {
            std::memcpy(X + 3 * k, points3d + 3 * idx[k], 3 * sizeof(double));
            std::memcpy(x + 2 * k, points2d + 2 * idx[k], 2 * sizeof(double));
        }
        double Pt[12], sum = 0;
        FitProjectionSample(X, x, Pt);
        const int count = countInliersAbove(n, Pt, points3d, points2d, tau2, best.count, &sum);
        // The strict comparison keeps the earlier trial on a tie, which the merge of the runs
        // relies on.
        if (count > best.count) {
            best.count = count;
            best.sum = sum;
            std::memcpy(best.P, Pt, sizeof best.P);
        }
    }
    return best;
}

// Asks for the CPUs this process is allowed to run on, which can be fewer than the machine has.
// The fallback may report 0 when the number is unknown, hence the lower bound of 1.
int workerCount()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Borrows the caller's arrays, which must stay alive while the minimizer runs.
struct ProjectionData
{
    int n;
    const double *X, *x;
};

// Gives two residuals per point, projected minus measured. The twelfth matrix entry is fixed at 1,
// which is the 1.0 in w, so p has 11 entries. Returning 0 tells the minimizer to go on.
int projection_residual(void* data, int, int, const double* p, double* fvec, int)
{
    const ProjectionData& d = *static_cast<const ProjectionData*>(data);
    for (int j = 0; j < d.n; ++j) {
        const double* X = d.X + 3 * j;
        const double w = p[8] * X[0] + p[9] * X[1] + p[10] * X[2] + 1.0;
        fvec[2 * j] = -(p[0] * X[0] + p[1] * X[1] + p[2] * X[2] + p[3]) / w - d.x[2 * j];
        fvec[2 * j + 1] = -(p[4] * X[0] + p[5] * X[1] + p[6] * X[2] + p[7]) / w - d.x[2 * j + 1];
    }
    return 0;
}

} // namespace

// Adjusts 11 entries of the projection while the last stays 1. Pin[11] is not read, so Pin should
// come already scaled to a last entry of 1. With fewer than 6 points there are fewer residuals
// than unknowns, and the first 11 entries pass through unchanged.
void RefineProjection(int n, const double* points3d, const double* points2d, const double* Pin, double* Pout)
{
    double p[11];
    std::memcpy(p, Pin, sizeof p);
    const int m = 2 * n;
    if (m < 11) {
        CPrint("Error: lmdif called with n > m\n");
    } else {
        ProjectionData data{n, points3d, points2d};
        // lmdif1 needs m * 11 + 5 * 11 + m doubles of work space, which for m = 2n is 24n + 55.
        std::vector<double> fvec(static_cast<size_t>(m)), wa(static_cast<size_t>(24 * n + 55));
        int iwa[11];
        lmdif1(projection_residual, &data, m, 11, p, fvec.data(), 1e-5, iwa, wa.data(), int(wa.size()));
    }
    std::memcpy(Pout, p, sizeof p);
    Pout[11] = 1.0;
}

// Returns the inlier count of the winning trial, or -1 when sampling fails or fewer than 6 points
// fit. threshold is a distance in the units of points2d, and error may be null. Because the
// samples depend on the seed and not on the threads, the number of CPUs does not change which
// trial wins.
int find_projection_3x4_ransac(int n, const double* points3d, const double* points2d, double* P, double threshold,
                               double* error, uint32_t seed)
{
    if (n < 1)
        return -1;
    const double tau2 = threshold * threshold;
    // The samples are drawn first, in the order of the trials; the trials
    // then run in runs on the CPUs the process may use, and the first trial
    // with the most inliers wins, as in one pass.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::vector<int> samples(size_t(kTrials) * 8);
    for (int trial = 0; trial < kTrials; ++trial) {
        int* idx = &samples[size_t(trial) * 8];
        for (int k = 0; k < 8; ++k) {
            int draws = 0;
            bool again;
            do {
                // With fewer than eight different image positions no valid sample exists, and this
                // limit ends what would otherwise be an endless loop.
                if (++draws > 10000)
                    return -1;
                idx[k] = pick(rng);
                again = false;
                // A sample may hold neither the same point twice nor two points at the same image
                // position.
                for (int j = 0; j < k && !again; ++j)
                    again = idx[j] == idx[k] || (points2d[2 * idx[j]] == points2d[2 * idx[k]] &&
                                                 points2d[2 * idx[j] + 1] == points2d[2 * idx[k] + 1]);
            } while (again);
        }
    }
    // The calling thread takes run 0 itself, so one thread fewer than runs is started.
    const int runs = std::min(workerCount(), 16);
    std::vector<TrialBest> found(static_cast<size_t>(runs));
    std::vector<std::thread> workers;
    for (int r = 1; r < runs; ++r)
        workers.emplace_back([&, r] {
            // Neighbouring runs share their boundary, so no trial is lost or done twice: three
            // runs cover 0 to 1365, 1365 to 2730 and 2730 to 4096, each without its end. Every
            // worker writes to its own slot and just reads the samples, so no lock is needed.
            found[size_t(r)] = runTrials(samples, kTrials * r / runs, kTrials * (r + 1) / runs, n, points3d,
                                         points2d, tau2);
        });
    found[0] = runTrials(samples, 0, kTrials / runs, n, points3d, points2d, tau2);
    for (std::thread& w : workers)
        w.join();
    int best = 0;
    double bestSum = 0, Pbest[12] = {};
    // The runs are visited in trial order with a strict comparison, so a tie goes to the earliest
    // trial whatever the number of runs.
    for (const TrialBest& f : found)
        if (f.count > best) {
            best = f.count;
            bestSum = f.sum;
            std::memcpy(Pbest, f.P, sizeof Pbest);
        }
    std::memcpy(P, Pbest, sizeof Pbest);
    CPrint("[find_projection_3x4_ransac] num_inliers = %d (out of %d)\n", best, n);
    CPrint("[find_projection_3x4_ransac] error = %0.3f\n", best ? std::sqrt(bestSum / best) : 0.0);
    // Six points give 12 equations, the least that covers the 11 unknowns of a projection. P has
    // already been written when this returns -1.
    if (best < 6) {
        CPrint("[find_projection_3x4_ransac] Too few inliers to continue.\n");
        return -1;
    }
    std::vector<double> inX, inx;
    // Same matrix, sign and threshold as in the winning trial, so the points collected are the
    // ones it counted and m equals best.
    const double s = cheiralitySign(Pbest);
    for (int i = 0; i < n; ++i) {
        const double d2 = projectionError(Pbest, s, points3d + 3 * i, points2d + 2 * i);
        if (d2 >= 0 && d2 < tau2) {
            inX.insert(inX.end(), points3d + 3 * i, points3d + 3 * i + 3);
            inx.insert(inx.end(), points2d + 2 * i, points2d + 2 * i + 2);
        }
    }
    const int m = int(inx.size() / 2);
    double Pfit[12];
    FitProjectionRobust(m, inX.data(), inx.data(), Pfit);
    // The refit is kept only if it holds at least as many of all n points as the sample's matrix
    // did.
    if (countInliers(n, Pfit, points3d, points2d, tau2, nullptr) < best) {
        CPrint("[find_projection_3x4_ransac] Reverting to old solution\n");
        std::memcpy(Pfit, Pbest, sizeof Pfit);
    }
    // Root mean square distance over the collected inliers. A point that ends up on the wrong side
    // adds nothing to the total but still counts in the divisor.
    auto errorOver = [&](const double* M) {
        const double sign = cheiralitySign(M);
        double total = 0;
        for (int i = 0; i < m; ++i) {
            const double d2 = projectionError(M, sign, &inX[size_t(3 * i)], &inx[size_t(2 * i)]);
            total += d2 >= 0 ? d2 : 0.0;
        }
        return std::sqrt(total / best);
    };
    CPrint("Old error: %0.3e\n", errorOver(Pfit));
    RefineProjection(m, inX.data(), inx.data(), Pfit, P);
    const int after = countInliers(n, P, points3d, points2d, tau2, nullptr);
    // The refinement minimizes distance, not the number of inliers, so it can push points over the
    // threshold; P then goes back to the matrix it started from.
    if (after < best) {
        CPrint("Decreased number of inliers (%d < %d), reverting\n", after, best);
        std::memcpy(P, Pfit, sizeof Pfit);
    }
    // Measured after the possible revert, so the reported error belongs to the P that is returned.
    const double newError = errorOver(P);
    CPrint("New error: %0.3e\n", newError);
    if (error)
        *error = newError;
    return best;
}

// Minimizes the sum of squares of m residuals over n parameters and leaves the result in x. With
// more parameters than residuals it prints a message and x keeps its starting values.
void lmdif_driver(cminpack_func_mn fcn, void* data, int m, int n, double* x, double tolerance)
{
    if (n > m) {
        CPrint("Error: lmdif called with n > m\n");
        return;
    }
    std::vector<double> fvec(static_cast<size_t>(m)), diag(static_cast<size_t>(n)), fjac(static_cast<size_t>(m) * size_t(n)), qtf(static_cast<size_t>(n));
    std::vector<double> wa1(static_cast<size_t>(n)), wa2(static_cast<size_t>(n)), wa3(static_cast<size_t>(n)), wa4(static_cast<size_t>(m));
    std::vector<int> ipvt(static_cast<size_t>(n));
    int nfev = 0;
    // The 1 before &nfev makes lmdif also call fcn with iflag 0 at intervals for progress output,
    // which camera_residual uses for its round lines. The limit of function calls grows with the
    // parameters: 9 of them allow 2000.
    const int info = lmdif(fcn, data, m, n, x, fvec.data(), tolerance, tolerance, 0.0, 200 * (n + 1), 0.0,
                           diag.data(), 1, 100.0, 1, &nfev, fjac.data(), m, ipvt.data(), qtf.data(), wa1.data(),
                           wa2.data(), wa3.data(), wa4.data());
    // Only an ending short of convergence is worth a line, and that on
    // standard error: standard output belongs to the programs' results.
    static const char* const reasons[] = {"improper input parameters", nullptr, nullptr, nullptr, nullptr,
                                          "max function calls made", "tolerance is too small (squares)",
                                          "tolerance is too small (x)"};
    // The null slots are endings that need no message. A code of 5 prints "max function calls
    // made", and a code outside the table is caught before it is used as an index.
    if (info < 0 || info > 7 || reasons[info])
        CPrintError("[lmdif_driver] %s\n", info >= 0 && info <= 7 ? reasons[info] : "unknown ending");
}

// Turns R by the rotation vector w, whose direction is the axis and whose length is the angle in
// radians, and stores M * R with M = I + sin * Ax + (1 - cos) * Ax^2. For w = (0, 0, pi/2), M has
// the rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
void apply_rotation_increment(const double* R, const double* w, double* Rnew)
{
    const double theta = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    // A zero vector has no axis and would divide by zero. The copy needs Rnew to be a different
    // array from R.
    if (theta == 0) {
        std::memcpy(Rnew, R, 9 * sizeof(double));
        return;
    }
    const double a[3] = {w[0] / theta, w[1] / theta, w[2] / theta};
    const double Ax[9] = {0, -a[2], a[1], a[2], 0, -a[0], -a[1], a[0], 0};
    double Ax2[9], M[9];
    matrix_product33(Ax, Ax, Ax2);
    const double s = std::sin(theta), c = 1 - std::cos(theta);
    // Indices 0, 4 and 8 are the diagonal, where the identity adds its 1.
    for (int i = 0; i < 9; ++i)
        M[i] = (i % 4 == 0 ? 1.0 : 0.0) + s * Ax[i] + c * Ax2[i];
    matrix_product33(M, R, Rnew);
}

void project_point(const CameraParam& camera, const double* X, double* x)
{
    const double* R = camera.rotation;
    const double d[3] = {X[0] - camera.position[0], X[1] - camera.position[1], X[2] - camera.position[2]};
    double p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = R[3 * i] * d[0] + R[3 * i + 1] * d[1] + R[3 * i + 2] * d[2];
    const double f = camera.focal;
    x[0] = -f * p[0] / p[2];
    x[1] = -f * p[1] / p[2];
    // The radius is measured before distortion and in units of the focal length. With f = 1000, x
    // = (100, 0), k1 = -0.1 and k2 = 0, r2 is 0.01, the factor 0.999 and the result 99.9.
    const double r2 = (x[0] * x[0] + x[1] * x[1]) / (f * f);
    const double factor = 1.0 + camera.k1 * r2 + camera.k2 * r2 * r2;
    x[0] *= factor;
    x[1] *= factor;
}

namespace {

// What the minimizer carries to camera_residual. The pointers are borrowed, and camera must not
// change during a run because its rotation is the base that each increment w is applied to.
struct RefineData
{
    int n;
    const double *X, *x;
    const CameraParam* camera;
    bool focal, distortion, focalPrior;
    double focalTarget, focalWeight, distortionWeight;
    int round;
};

// Projection with the parameter vector (C, w, [f], [k1, k2]); R is the
// camera's rotation turned by w (apply_rotation_increment), the same for
// every point of one evaluation.
void projectWith(const RefineData& d, const double* p, const double* R, const double* X, double* out)
{
    const double f = d.focal ? p[6] : d.camera->focal;
    const double dv[3] = {X[0] - p[0], X[1] - p[1], X[2] - p[2]};
    double q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = R[3 * i] * dv[0] + R[3 * i + 1] * dv[1] + R[3 * i + 2] * dv[2];
    out[0] = -f * q[0] / q[2];
    out[1] = -f * q[1] / q[2];
    if (d.distortion) {
        // The distortion pair follows the focal length when that is free, so it starts at index 7,
        // else at 6; camera_refine_switches fills the vector in the same order.
        const double* k = p + (d.focal ? 7 : 6);
        const double s = d.camera->distortionScale;
        const double r2 = (out[0] * out[0] + out[1] * out[1]) / (f * f);
        const double factor = 1.0 + (k[0] / s) * r2 + (k[1] / s) * r2 * r2;
        out[0] *= factor;
        out[1] *= factor;
    }
}

// Serves two kinds of call. With iflag 0 it prints the error of the current round and leaves fvec
// alone; otherwise it fills two measured-minus-projected residuals per point, then the focal
// prior, then the two distortion terms. Their number must match the m that camera_refine_switches
// passes.
int camera_residual(void* data, int, int, const double* p, double* fvec, int iflag)
{
    RefineData& d = *static_cast<RefineData*>(data);
    double sum2 = 0, sum = 0;
    double R[9];
    apply_rotation_increment(d.camera->rotation, p + 3, R);
    for (int i = 0; i < d.n; ++i) {
        double proj[2];
        projectWith(d, p, R, d.X + 3 * i, proj);
        const double dx = d.x[2 * i] - proj[0], dy = d.x[2 * i + 1] - proj[1];
        if (iflag == 0) {
            sum2 += dx * dx + dy * dy;
            sum += std::sqrt(dx * dx + dy * dy);
        } else {
            fvec[2 * i] = dx;
            fvec[2 * i + 1] = dy;
        }
    }
    int r = 2 * d.n;
    const int kIndex = d.focal ? 7 : 6;
    if (iflag != 0) {
        if (d.focalPrior)
            fvec[r++] = (d.focalTarget - p[6]) * d.focalWeight;
        if (d.distortion) {
            fvec[r++] = -d.distortionWeight * p[kIndex];
            fvec[r++] = -d.distortionWeight * p[kIndex + 1];
        }
        return 0;
    }
    const double rms = std::sqrt(sum2 / d.n), mean = sum / d.n;
    if (d.distortion)
        CPrint("  Round[%d]: RMS error = %0.8f [%0.8f], f = %0.3f; %0.3e %0.3e\n", d.round, rms, mean,
               d.focal ? p[6] : d.camera->focal, p[kIndex], p[kIndex + 1]);
    else if (d.focal)
        CPrint("  Round[%d]: RMS error = %0.8f [%0.8f], f = %0.3f\n", d.round, rms, mean, p[6]);
    else
        CPrint("  Round[%d]: RMS error = %0.8f [%0.8f]\n", d.round, rms, mean);
    if (d.focalPrior)
        CPrint("  Round[%d]: df = %0.3f\n", d.round, d.focalTarget - p[6]);
    ++d.round;
    return 0;
}

} // namespace

// Packs the position, a zero rotation increment and the free intrinsics into x, minimizes, and
// writes the result back into camera. The switches decide which parameters are free, and a focal
// prior applies just when the focal length is free and constrained.
void camera_refine_switches(int n, const double* points3d, const double* points2d, CameraParam& camera,
                            int adjust_focal, int estimate_distortion)
{
    RefineData d{n, points3d, points2d, &camera, adjust_focal != 0, estimate_distortion != 0, false, 0, 0, 0, 0};
    double x[9] = {camera.position[0], camera.position[1], camera.position[2], 0, 0, 0};
    int params = 6;
    int m = 2 * n;
    if (d.focal) {
        x[params++] = camera.focal;
        if (camera.constrained[6]) {
            d.focalPrior = true;
            d.focalTarget = camera.constraintTarget[6];
            d.focalWeight = n * camera.constraintWeight[6];
            CPrint("[camera_refine] Constraining focal length to %0.3f (weight: %0.3f)\n", d.focalTarget,
                   d.focalWeight);
            ++m;
        }
    }
    if (d.distortion) {
        x[params++] = camera.k1;
        x[params++] = camera.k2;
        // Pulls both coefficients towards zero, more strongly with more points: 200 points give a
        // weight of 10, so a coefficient of 0.1 adds a residual of -1.
        d.distortionWeight = n * 0.05;
        m += 2;
    }
    // If there are too few residuals the driver leaves x alone, and the lines below then write the
    // starting values back.
    lmdif_driver(camera_residual, &d, m, params, x, 1e-12);
    double R[9];
    // The increment is relative to the old rotation, so the product is formed in R first and
    // copied over camera.rotation afterwards.
    apply_rotation_increment(camera.rotation, x + 3, R);
    std::memcpy(camera.rotation, R, sizeof R);
    std::memcpy(camera.position, x, 3 * sizeof(double));
    int k = 6;
    if (d.focal)
        camera.focal = x[k++];
    if (d.distortion) {
        camera.k1 = x[k];
        camera.k2 = x[k + 1];
    }
}

// Distortion is estimated only together with the focal length; a request for distortion alone
// refines just position and rotation.
void camera_refine(int n, const double* points3d, const double* points2d, CameraParam& camera, int adjust_focal,
                   int estimate_distortion)
{
    camera_refine_switches(n, points3d, points2d, camera, adjust_focal, adjust_focal ? estimate_distortion : 0);
}

// Returns the indices, into the caller's arrays, of the points that survive, and leaves the
// refined values in camera. ids may be null and serves just the messages. With no points, camera
// is untouched and the result empty.
std::vector<int> RefineCameraParameters(int n, const double* points3d, const double* points2d, const int* ids,
                                        CameraParam& camera, double min_threshold, double max_threshold)
{
    std::vector<int> kept;
    if (n <= 0)
        return kept;
    std::vector<double> X(points3d, points3d + 3 * n), x(points2d, points2d + 2 * n);
    for (int i = 0; i < n; ++i)
        kept.push_back(i);
    int cur = n, rounds = 0;
    // Position and rotation are settled first, so the focal length and distortion are freed from a
    // better starting pose.
    camera_refine(n, X.data(), x.data(), camera, 0, 0);
    CPrint("[RefineCameraParameters] Calling with %d points\n", n);
    camera_refine(n, X.data(), x.data(), camera, 1, 1);
    for (;;) {
        std::vector<double> err(static_cast<size_t>(cur));
        double sum = 0;
        for (int i = 0; i < cur; ++i) {
            double p[2];
            project_point(camera, &X[size_t(3 * i)], p);
            err[size_t(i)] = std::hypot(p[0] - x[size_t(2 * i)], p[1] - x[size_t(2 * i + 1)]);
            sum += err[size_t(i)];
        }
        CPrint("[RefineCameraParameters] Error: %0.3f\n", sum / cur);
        // Index of the error that about 95 percent of the points stay below: 95 for 100 points.
        // For 9 points it is 9, past the end, so T stays 0 and the limits below set the threshold.
        const int k = int(std::floor(0.95 * cur + 0.5));
        double T = 0;
        if (k < cur) {
            std::vector<double> copy(err);
            // kth_element reorders its input, while err must stay in step with the points for the
            // filter below.
            T = kth_element(cur, k, copy.data());
        } else {
            CPrint("[kth_element] Error: k should be < n\n");
        }
        T *= 2.4;
        // With a 95 percent error of 3, T is 7.2; limits of 8 and 16 raise it to 8.
        T = T < min_threshold ? min_threshold : (T > max_threshold ? max_threshold : T);
        CPrint("[RefineCameraParameters] Threshold = %0.3f\n", T);
        std::vector<int> next;
        std::vector<double> nX, nx;
        for (int i = 0; i < cur; ++i) {
            if (err[size_t(i)] < T) {
                // i counts within the current subset, and kept translates it back to the caller's
                // numbering.
                next.push_back(kept[size_t(i)]);
                nX.insert(nX.end(), &X[size_t(3 * i)], &X[size_t(3 * i)] + 3);
                nx.insert(nx.end(), &x[size_t(2 * i)], &x[size_t(2 * i)] + 2);
            } else if (ids) {
                CPrint("[RefineCameraParameters] Removing point [%d] with reprojection error %0.3f\n",
                       ids[kept[size_t(i)]], err[size_t(i)]);
            } else {
                CPrint("[RefineCameraParameters] Removing point with reprojection error %0.3f\n", err[size_t(i)]);
            }
        }
        std::vector<double> sorted(err);
        std::sort(sorted.begin(), sorted.end());
        const double lo = sorted.front(), hi = sorted.back(), step = (hi - lo) / 10;
        size_t at = 0;
        // Prints a histogram of the errors in ten equal steps, with no effect on the fit. at moves
        // on through the sorted errors, so none is counted in two bins.
        for (int j = 1; j <= 10; ++j) {
            const double tj = lo + j * step;
            int c = 0;
            while (at < sorted.size() && sorted[at] <= tj) {
                ++c;
                ++at;
            }
            CPrint("   E[%0.3e--%0.3e]: %d [%0.3f]\n", tj - step, tj, c, double(c) / cur);
        }
        // No point was dropped, so another round would work on the same set. Otherwise cur has
        // shrunk, which guarantees that the loop ends.
        if (int(next.size()) == cur)
            break;
        kept = next;
        X = nX;
        x = nx;
        cur = int(kept.size());
        // An empty set would divide by zero and read the front of an empty vector in the next
        // round; camera keeps its last refinement.
        if (cur == 0)
            break;
        ++rounds;
        CPrint("[RefineCameraParameters] Calling with %d points\n", cur);
        camera_refine(cur, X.data(), x.data(), camera, 1, 1);
    }
    CPrint("[RefineCameraParameters] Exiting after %d rounds with %d / %d points\n", rounds + 1, cur, n);
    return kept;
}
