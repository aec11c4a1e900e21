// SbaBundleAdjust: reads the exchange files, adjusts with Ceres and writes
// the results; the contract is in include/bundler/bundler.h.
#include "bundler/bundler.h"

#include "exchange.h"
#include "model.h"

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace bundler {
namespace {

// Adjusts camera poses and points from text files with Ceres and writes the adjusted block, its
// error observations and a report. A Run object carries one call: it reads the block, shifts it to
// a local origin, decides what is held, solves in one or two stages, flags errors and writes. The
// solver changes the pose and point vectors in place, and measure() then refreshes the
// per-observation distances that the noise level, the RMS and the error flags are taken from, so
// it has to follow each change of the parameters that is to be judged. A failure leads to one
// routine that writes the input values back out.
constexpr double kGaussianMedian = 1.1774;   // median of |(x, y)| for unit normal x, y
constexpr double kUnusable = 100000.0;        // error value of an observation that cannot be measured
constexpr int kStageIterations = 50;

// Residual of one observation in pixels, predicted minus measured. The intrinsics are reached
// through a pointer and aren't a parameter block, which is what holds them as given; the array
// they lie in must stay in place during the solve.
struct ReprojectionCost
{
    ReprojectionCost(const Intrinsics* k, double u, double v) : k(k), u(u), v(v) {}
    template <typename T>
    bool operator()(const T* pose, const T* point, T* r) const
    {
        T uv[2];
        // No depth is asked for, so a point behind its camera still gives a residual here. Such
        // points are sorted out afterwards by measure().
        Project(*k, pose, point, uv, static_cast<T*>(nullptr));
        r[0] = uv[0] - u;
        r[1] = uv[1] - v;
        return true;
    }
    const Intrinsics* k;
    double u, v;
};

// Pulls a camera centre towards its table position. The origin is taken off once in the
// constructor, as the pose holds shifted centres: table 500010 with origin 500000 is compared as
// 10.
struct PriorCost
{
    PriorCost(const double* c, const double* origin) : c{c[0] - origin[0], c[1] - origin[1], c[2] - origin[2]} {}
    template <typename T>
    bool operator()(const T* pose, T* r) const
    {
        for (int i = 0; i < 3; ++i)
            r[i] = pose[3 + i] - c[i];
        return true;
    }
    double c[3];
};

// A pose with one coordinate held that keeps the full width of its block.
// Ceres' Schur elimination runs its fixed-size kernels only when every
// camera block has one width; a narrower block (SubsetManifold) sends the
// whole block of a free network down the general, slower path. The held
// coordinate gets a zero Jacobian column, so its step is zero.
class HeldCoordinate : public ceres::Manifold
{
public:
    HeldCoordinate(int size, int held) : m_size(size), m_held(held) {}
    int AmbientSize() const override { return m_size; }
    int TangentSize() const override { return m_size; }
    bool Plus(const double* x, const double* delta, double* out) const override
    {
        // The held value is copied, not added to, so it stays bit for bit the same whatever step
        // the solver proposes.
        for (int i = 0; i < m_size; ++i)
            out[i] = i == m_held ? x[i] : x[i] + delta[i];
        return true;
    }
    bool PlusJacobian(const double*, double* J) const override { return identityBut(J); }
    bool Minus(const double* y, const double* x, double* d) const override
    {
        for (int i = 0; i < m_size; ++i)
            d[i] = i == m_held ? 0.0 : y[i] - x[i];
        return true;
    }
    bool MinusJacobian(const double*, double* J) const override { return identityBut(J); }

private:
    // Serves both Jacobians, since ambient and tangent size are equal and the matrix is diagonal.
    // With size 6 and coordinate 4 held, element 4 * 6 + 4 = 28 is 0 and the other five diagonal
    // elements are 1.
    bool identityBut(double* J) const
    {
        for (int r = 0; r < m_size; ++r)
            for (int c = 0; c < m_size; ++c)
                J[r * m_size + c] = r == c && r != m_held ? 1.0 : 0.0;
        return true;
    }
    int m_size, m_held;
};

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Counts the CPUs this process may run on, not those of the machine: bound to 4 of 16 it gives 4.
// The fallback can report 0 when the number is unknown, hence the lower bound of 1.
int solverThreads()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Takes a copy because nth_element reorders it. For an even count the upper of the two middle
// values is returned: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    const size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + long(m), v.end());
    return v[m];
}

// The coordinates of a point that keep their input value; m_hold stores one of these per point as
// a char.
enum PointHold { HoldNone, HoldAll, HoldXY, HoldZ };

const char* holdName(int axis) { return axis == 0 ? "X" : axis == 1 ? "Y" : "Z"; }

// One adjustment from reading to writing. The result is the caller's object, filled as the steps
// finish, so after a failure it still shows the counts and times reached by then.
class Run
{
public:
    Run(const char* cameraFile, const char* pointFile, const char* motionFile, const char* structureFile,
        const char* reportFile, const SbaSetInfo* settings, const char* workFolder, SbaResult& result)
        : m_result(result), m_settings(settings)
    {
        m_cameraFile = LocalPath(cameraFile);
        m_pointFile = LocalPath(pointFile);
        m_motionFile = LocalPath(motionFile);
        m_structureFile = LocalPath(structureFile);
        m_reportFile = LocalPath(reportFile);
        m_work = LocalPath(workFolder);
        // The report file isn't among the required paths; writeReport() returns at once when its
        // path is empty.
        m_pathsGiven = cameraFile && pointFile && motionFile && structureFile && workFolder;
    }

    void run()
    {
        const auto start = Clock::now();
        if (!m_pathsGiven)
            return fail("a file path or the work folder is missing");
        std::string why;
        m_camerasRead = ReadCameras(m_cameraFile, m_work + "/in_cal.txt", m_block.cameras, &why);
        // Points are read only after the cameras, whose count the reader takes. The short circuit
        // also keeps the first reader's reason in why.
        m_pointsRead = m_camerasRead && ReadPoints(m_pointFile, int(m_block.cameras.size()), m_block, &why);
        m_result.cameras = int(m_block.cameras.size());
        m_result.points = int(m_block.points.size());
        m_result.observations = int64_t(m_block.observations.size());
        m_result.readSeconds = secondsSince(start);
        if (!m_pointsRead)
            return fail(why);
        setUp();
        // The usable observations are counted in setUp(), so this test can't come earlier. Rows
        // may exist and still be useless, for instance when the numbers of all cameras are
        // non-finite.
        if (m_usableCount == 0)
            return fail("no observation to adjust");

        const auto solveStart = Clock::now();
        // Gives the initial RMS its distances and also feeds the first sigma() inside solve().
        measure();
        m_result.initialRms = rms(false);
        if (!solve(why))
            return fail(why);
        // The distances left by solve() may date from before its second stage, so they are taken
        // again. Then the flags have to be set before the RMS without errors can be formed.
        measure();
        flagErrors();
        m_result.finalRms = rms(true);
        m_result.solveSeconds = secondsSince(solveStart);
        // From here the writers use solved values and the error flags. Set any earlier, they would
        // read flags that don't exist yet.
        m_adjusted = true;

        const auto writeStart = Clock::now();
        // When an output can't be written, fail() tries the files again with the input values, so
        // that adjusted and unadjusted files aren't knowingly mixed.
        if (!writeOutputs(&why))
            return fail(why);
        m_result.writeSeconds = secondsSince(writeStart);
        // Rounded down: 25,500 usable observations allow 25 errors, and fewer than 1,000 allow
        // none.
        const int allowed = int(0.001 * double(m_usableCount));
        m_result.stop = (m_result.termination == 0 && m_result.errors <= allowed) ? 1 : 0;
        // Written last because it also reports the stop value and the time spent writing.
        writeReport();
    }

    // Outputs hold the inputs unchanged; the error files are empty.
    void fail(const std::string& why)
    {
        // This may run before setUp(), when the hold and error vectors are still empty. Clearing
        // the flag keeps writeOutputs() away from them.
        m_adjusted = false;
        m_result.termination = 8;
        m_result.stop = 8;
        // A longer reason is cut to fit the fixed field, terminator included.
        std::snprintf(m_result.text, sizeof m_result.text, "%s", why.c_str());
        if (m_pathsGiven) {
            // Null is passed for the reason so that trouble in writing can't replace the one being
            // reported.
            writeOutputs(nullptr);
            writeReport();
        }
    }

private:
    // The order matters: the origin comes before the poses that subtract it, the gauge needs the
    // poses and the observed cameras, and the outer points need the final list of held cameras.
    void setUp()
    {
        const int nc = int(m_block.cameras.size());
        const int np = int(m_block.points.size());
        const SbaSetInfo none{};
        const SbaSetInfo& s = m_settings ? *m_settings : none;
        m_fixedCameras = std::clamp(s.fixedCameraCount, 0, nc);
        // Each bound is clamped to the one before it. With 100 points, a fixed count of 3 and
        // group ends 0, 5, 4 the bounds become 3, 5, 5: three full, two planimetric and no height
        // control points.
        m_groupEnd[0] = std::clamp(std::max(s.fixedPointCount, s.groupEnd[0]), 0, np);
        m_groupEnd[1] = std::clamp(s.groupEnd[1], m_groupEnd[0], np);
        m_groupEnd[2] = std::clamp(s.groupEnd[2], m_groupEnd[1], np);
        m_round = s.round;

        m_intrinsics.resize(size_t(nc));
        m_poses.resize(size_t(nc));
        chooseOrigin();
        for (int c = 0; c < nc; ++c) {
            const Camera& cam = m_block.cameras[size_t(c)];
            std::copy(cam.intrinsics, cam.intrinsics + 10, m_intrinsics[size_t(c)].v);
            // A camera with a non-finite number keeps a zero pose. That does no harm to the solve,
            // as none of its observations is marked usable below.
            if (!cam.finite)
                continue;
            // The row holds R^T's quaternion with z inverted; R's is (w, -x, -y, z).
            double q[4] = {cam.q[0], -cam.q[1], -cam.q[2], cam.q[3]};
            // The conversion to angle-axis expects a unit quaternion, and numbers read from text
            // are rounded.
            const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (double& x : q)
                x /= n;
            // A pose block is the rotation as angle-axis in elements 0 to 2 and the shifted centre
            // in 3 to 5. Three rotation numbers need no unit length condition in the solve.
            ceres::QuaternionToAngleAxis(q, m_poses[size_t(c)].data());
            for (int k = 0; k < 3; ++k)
                m_poses[size_t(c)][size_t(3 + k)] = cam.centre[k] - m_origin[k];
        }
        m_points.resize(size_t(np));
        m_hold.assign(size_t(np), HoldNone);
        m_usable.assign(m_block.observations.size(), 0);
        m_cameraObserved.assign(size_t(nc), 0);
        m_usableCount = 0;
        for (int p = 0; p < np; ++p) {
            const PointRow& row = m_block.points[size_t(p)];
            for (int k = 0; k < 3; ++k)
                m_points[size_t(p)][size_t(k)] = row.xyz[k] - m_origin[k];
            int usable = 0;
            for (int i = 0; i < row.observationCount; ++i) {
                const int o = row.firstObservation + i;
                const int c = m_block.observations[size_t(o)].camera;
                // An observation counts only when both its point row and its camera row are
                // finite; one broken row thus can't bring a NaN into the solver.
                if (row.finite && m_block.cameras[size_t(c)].finite) {
                    m_usable[size_t(o)] = 1;
                    m_cameraObserved[size_t(c)] = 1;
                    ++usable;
                }
            }
            m_usableCount += usable;
            // Control is decided before the observation count, so a planimetric control point seen
            // once keeps its free height. An ordinary point needs two rays to be located and is
            // otherwise held.
            if (p < m_groupEnd[0])
                m_hold[size_t(p)] = HoldAll;
            else if (p < m_groupEnd[1])
                m_hold[size_t(p)] = HoldXY;
            else if (p < m_groupEnd[2])
                m_hold[size_t(p)] = HoldZ;
            else if (usable < 2)
                m_hold[size_t(p)] = HoldAll;
        }
        chooseGauge();
        // Sized in either case, since the noise level, the RMS and the error flags index it
        // without asking for a local adjustment.
        m_outer.assign(m_block.observations.size(), 0);
        if (s.heldCameras)
            holdOuterPoints();
    }

    // A local adjustment solves only what the free cameras see: a point whose
    // every observing camera is held keeps its coordinates. Its observations
    // are left out of the noise level and are never errors: the point was not
    // adjusted, so its distances say nothing about the observations.
    void holdOuterPoints()
    {
        for (size_t p = 0; p < m_block.points.size(); ++p) {
            // Control points and points already held keep their state, and their observations go
            // on counting.
            if (m_hold[p] != HoldNone)
                continue;
            const PointRow& row = m_block.points[p];
            bool seenByFree = false;
            for (int i = 0; i < row.observationCount && !seenByFree; ++i) {
                const size_t o = size_t(row.firstObservation + i);
                // Only a usable observation from a free camera keeps the point in the solve; the
                // loop ends at the first one.
                seenByFree = m_usable[o] && !m_heldCamera[size_t(m_block.observations[o].camera)];
            }
            if (seenByFree)
                continue;
            m_hold[p] = HoldAll;
            for (int i = 0; i < row.observationCount; ++i)
                m_outer[size_t(row.firstObservation + i)] = 1;
        }
    }

    // The solve runs about the mean of the camera centres. Ceres' step
    // tolerance is relative to the norm of all parameters: in map coordinates
    // (UTM eastings of 500 km, northings of 4,000 km) that norm is some 1e8
    // and any step under a metre would count as converged.
    void chooseOrigin()
    {
        // Non-finite cameras are left out, as a single NaN would spoil the mean and with it all
        // shifted coordinates. Without a finite camera the origin stays at zero.
        int n = 0;
        double sum[3] = {0, 0, 0};
        for (const Camera& cam : m_block.cameras) {
            if (!cam.finite)
                continue;
            for (int k = 0; k < 3; ++k)
                sum[k] += cam.centre[k];
            ++n;
        }
        for (int k = 0; k < 3; ++k)
            m_origin[k] = n ? sum[k] / n : 0.0;
    }

    // Asked both when the gauge is chosen and when the priors are added, so the two agree on which
    // cameras have one. Held and unobserved cameras have none. The table holds three values per
    // camera row: camera 2 reads elements 6 to 8.
    bool hasPrior(int c) const
    {
        const double* t = m_settings ? m_settings->cameraPositions : nullptr;
        return t && c >= m_fixedCameras && !(m_settings->heldCameras && m_settings->heldCameras[c] == 1) &&
               m_cameraObserved[size_t(c)] && std::isfinite(t[3 * c]) &&
               std::isfinite(t[3 * c + 1]) && std::isfinite(t[3 * c + 2]);
    }

    // Fixes the seven freedoms that image observations leave open: three of position, three of
    // rotation and one of scale. Without that the solution could drift or change size at no cost
    // in pixels.
    void chooseGauge()
    {
        const int nc = int(m_block.cameras.size());
        m_heldCamera.assign(size_t(nc), 0);
        for (int c = 0; c < m_fixedCameras; ++c)
            m_heldCamera[size_t(c)] = 1;
        int held = m_fixedCameras;
        if (const unsigned char* mask = m_settings ? m_settings->heldCameras : nullptr)
            for (int c = m_fixedCameras; c < nc; ++c)
                if (mask[c] == 1) {
                    m_heldCamera[size_t(c)] = 1;
                    ++held;
                }
        int priors = 0;
        for (int c = 0; c < nc; ++c)
            priors += hasPrior(c) ? 1 : 0;
        m_priorCount = priors;
        // Two held cameras, three priors or three control rows are taken as enough to tie the
        // block down. The bound used here counts control rows of all three kinds together.
        if (held >= 2 || priors >= 3 || m_groupEnd[2] >= 3) {
            m_gauge = held >= 2 ? "held cameras" : priors >= 3 ? "position priors" : "control points";
            return;
        }
        int first = -1;
        // Two or more fixed cameras have already returned above, so the count is 1 or 0 here. With
        // 1, row 0 is the reference; with 0, the first observed camera is held in its place.
        if (m_fixedCameras == 1) {
            first = 0;
        } else {
            for (int c = 0; c < nc && first < 0; ++c)
                if (m_cameraObserved[size_t(c)])
                    first = c;
            // No camera is observed, so there is nothing to hold; run() then stops for lack of
            // usable observations.
            if (first < 0)
                return;
            m_heldCamera[size_t(first)] = 1;
        }
        int second = -1;
        for (int c = first + 1; c < nc && second < 0; ++c)
            if (m_cameraObserved[size_t(c)] && !m_heldCamera[size_t(c)])
                second = c;
        m_gauge = "free network: camera " + m_block.cameras[size_t(first)].name + " held";
        // Without a second free camera, or with a zero pose standing in for a non-finite first
        // one, no distance is there to take the scale from.
        if (second < 0 || !m_block.cameras[size_t(first)].finite)
            return;
        int axis = 0;
        double best = -1;
        // The widest axis is chosen because holding a coordinate fixes the scale only if it
        // differs from the first camera's. With centre differences of 2, 40 and 1, Y is held.
        for (int k = 0; k < 3; ++k) {
            const double d = std::fabs(m_poses[size_t(second)][size_t(3 + k)] - m_poses[size_t(first)][size_t(3 + k)]);
            if (d > best) {
                best = d;
                axis = k;
            }
        }
        // Two centres at the same place give no scale, so none is held.
        if (best > 0) {
            m_scaleCamera = second;
            m_scaleAxis = axis;
            m_gauge += std::string(", ") + holdName(axis) + " of camera " + m_block.cameras[size_t(second)].name +
                       " held for the scale";
        }
    }

    // fn(point index, observation index) for every usable observation.
    template <typename Fn>
    void forEachUsable(Fn fn) const
    {
        // The observations of a point lie next to each other, starting at firstObservation, so p
        // and o always belong together.
        for (size_t p = 0; p < m_block.points.size(); ++p) {
            const PointRow& row = m_block.points[p];
            for (int i = 0; i < row.observationCount; ++i) {
                const size_t o = size_t(row.firstObservation + i);
                if (m_usable[o])
                    fn(p, o);
            }
        }
    }

    // Distances of every usable observation at the current parameters.
    void measure()
    {
        const size_t n = m_block.observations.size();
        // Everything starts as unusable; observations skipped below, or never visited, keep 100000
        // and a zero flag.
        m_distance.assign(n, kUnusable);
        m_du.assign(n, kUnusable);
        m_dv.assign(n, kUnusable);
        m_measurable.assign(n, 0);
        forEachUsable([this](size_t p, size_t o) {
            const Observation& ob = m_block.observations[o];
            double uv[2], depth;
            Project(m_intrinsics[size_t(ob.camera)], m_poses[size_t(ob.camera)].data(), m_points[p].data(), uv,
                    &depth);
            const double du = uv[0] - ob.u, dv = uv[1] - ob.v;
            const double d = std::sqrt(du * du + dv * dv);
            // The test is written as a negated "less than" so that a NaN depth is rejected
            // together with points behind the camera.
            if (!std::isfinite(d) || !(depth < 0))
                return;
            m_distance[o] = d;
            m_du[o] = du;
            m_dv[o] = dv;
            m_measurable[o] = 1;
        });
    }

    // Noise level from the median, which a minority of gross errors hardly moves. The divisor is
    // sqrt(2 ln 2), the median distance for unit noise in u and v: a median of 0.59 px gives about
    // 0.5 px. Without measurable observations it is 0.
    double sigma() const
    {
        std::vector<double> d;
        d.reserve(m_distance.size());
        for (size_t o = 0; o < m_distance.size(); ++o)
            if (m_measurable[o] && !m_outer[o])
                d.push_back(m_distance[o]);
        return median(std::move(d)) / kGaussianMedian;
    }

    double rms(bool withoutErrors) const
    {
        double sum = 0;
        long count = 0;
        for (size_t o = 0; o < m_distance.size(); ++o) {
            // The error flags are read only when asked for, as they are still empty at the first
            // call.
            if (!m_measurable[o] || m_outer[o] || (withoutErrors && m_isError[o]))
                continue;
            sum += m_distance[o] * m_distance[o];
            ++count;
        }
        return count ? std::sqrt(sum / double(count)) : 0.0;
    }

    bool solve(std::string& why)
    {
        ceres::Problem::Options po;
        // The residual blocks share one loss object, so the problem must not delete it; the
        // unique_ptr below does. Manifolds are created one per block and do pass to the problem.
        po.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
        po.manifold_ownership = ceres::TAKE_OWNERSHIP;
        po.disable_all_safety_checks = true;   // every residual joins one pose and one point block
        ceres::Problem problem(po);
        // The wrapper lets the loss be exchanged between the stages without building the problem
        // again. The width of 1.0 is replaced before the first solve.
        auto loss = std::make_unique<ceres::LossFunctionWrapper>(new ceres::HuberLoss(1.0), ceres::TAKE_OWNERSHIP);
        auto priorLoss = std::make_unique<ceres::HuberLoss>(3.0);

        forEachUsable([&](size_t p, size_t o) {
            const Observation& ob = m_block.observations[o];
            // A held camera on a held point: nothing to solve (local adjustments have many).
            if (m_hold[p] == HoldAll && m_heldCamera[size_t(ob.camera)])
                return;
            auto* cost = new ceres::AutoDiffCostFunction<ReprojectionCost, 2, 6, 3>(
                new ReprojectionCost(&m_intrinsics[size_t(ob.camera)], ob.u, ob.v));
            // Adding the residual is what registers its pose and point. Those that appear in none
            // stay unknown to the problem, hence the HasParameterBlock tests further on.
            problem.AddResidualBlock(cost, loss.get(), m_poses[size_t(ob.camera)].data(), m_points[p].data());
        });
        const int nc = int(m_block.cameras.size());
        const double* table = m_settings ? m_settings->cameraPositions : nullptr;
        int freeCameras = 0;
        for (int c = 0; c < nc; ++c) {
            double* pose = m_poses[size_t(c)].data();
            if (!problem.HasParameterBlock(pose))
                continue;
            if (m_heldCamera[size_t(c)]) {
                problem.SetParameterBlockConstant(pose);
                continue;
            }
            ++freeCameras;
            // Five of the six pose values stay free; index 3 + axis skips the rotation part, so Y
            // is element 4.
            if (c == m_scaleCamera)
                problem.SetManifold(pose, new HeldCoordinate(6, 3 + m_scaleAxis));
            if (hasPrior(c))
                problem.AddResidualBlock(new ceres::AutoDiffCostFunction<PriorCost, 3, 6>(new PriorCost(table + 3 * c, m_origin)),
                                         priorLoss.get(), pose);
        }
        m_result.heldCameras = 0;
        // The camera that only holds the scale is counted as held too.
        for (int c = 0; c < nc; ++c)
            m_result.heldCameras += m_heldCamera[size_t(c)] || c == m_scaleCamera ? 1 : 0;
        for (size_t p = 0; p < m_points.size(); ++p) {
            double* x = m_points[p].data();
            if (!problem.HasParameterBlock(x))
                continue;
            switch (m_hold[p]) {
            case HoldAll: problem.SetParameterBlockConstant(x); break;
            // SubsetManifold is given the coordinates to hold, not the free ones.
            case HoldXY: problem.SetManifold(x, new ceres::SubsetManifold(3, {0, 1})); break;
            case HoldZ: problem.SetManifold(x, new ceres::SubsetManifold(3, {2})); break;
            case HoldNone: break;
            }
        }

        ceres::Solver::Options options;
        // Up to a few hundred cameras the reduced camera system of a UAV block
        // (each image overlapping dozens of others) factors faster dense than
        // through the sparse Cholesky: 25 % less solve time at 120 cameras,
        // about 10 % at 200.
        options.linear_solver_type = freeCameras <= 200 ? ceres::DENSE_SCHUR : ceres::SPARSE_SCHUR;
        options.num_threads = solverThreads();
        // Debian's CHOLMOD runs OpenMP regions whose idle threads spin against
        // the solver's own threads; Eigen's factorisation of the reduced
        // camera system is as quick here and stays on the solver's threads.
        options.sparse_linear_algebra_library_type = ceres::EIGEN_SPARSE;
        options.max_num_iterations = kStageIterations;
        options.logging_type = ceres::SILENT;
        options.minimizer_progress_to_stdout = false;
        // Points go into group 0, which is eliminated first. This works because no residual joins
        // two points, so each can be eliminated on its own, leaving a system in the cameras alone.
        auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
        for (auto& x : m_points)
            if (problem.HasParameterBlock(x.data()))
                ordering->AddElementToGroup(x.data(), 0);
        for (auto& pose : m_poses)
            if (problem.HasParameterBlock(pose.data()))
                ordering->AddElementToGroup(pose.data(), 1);
        options.linear_solver_ordering = ordering;

        // Stage 1 under a wide Huber loss brings the block in; stage 2 under a
        // Cauchy loss at the noise level lets the gross errors go.
        m_stageLoss[0] = std::max(3.0 * sigma(), 1.0);
        loss->Reset(new ceres::HuberLoss(m_stageLoss[0]), ceres::TAKE_OWNERSHIP);
        ceres::Solver::Summary first;
        ceres::Solve(options, &problem, &first);
        // Reaching the iteration limit isn't a failure: the poses and points are usable, and the
        // next stage goes on from them.
        if (first.termination_type == ceres::FAILURE || first.termination_type == ceres::USER_FAILURE) {
            why = "the solver failed: " + first.message;
            return false;
        }
        measure();
        // Without observations beyond the error limit the second stage would
        // change nothing: the first stage's solution stands.
        const double s1 = sigma();
        // The same limit as in flagErrors(): at a noise level of 0.4 px it is 2.4 px, at 0.1 px
        // the floor of 1 px holds. An observation that can't be measured counts as beyond it.
        const double limit = std::max(6.0 * s1, 1.0);
        bool beyond = false;
        for (size_t o = 0; o < m_distance.size() && !beyond; ++o)
            beyond = m_usable[o] && !m_outer[o] && (!m_measurable[o] || m_distance[o] >= limit);
        ceres::Solver::Summary second;
        if (beyond) {
            // At a noise level of 0.4 px the width is 1.2 px. The Cauchy loss grows only with the
            // logarithm, so a far outlier loses nearly all its pull, which the Huber loss doesn't
            // achieve.
            m_stageLoss[1] = std::max(3.0 * s1, 0.5);
            loss->Reset(new ceres::CauchyLoss(m_stageLoss[1]), ceres::TAKE_OWNERSHIP);
            ceres::Solve(options, &problem, &second);
            if (second.termination_type == ceres::FAILURE || second.termination_type == ceres::USER_FAILURE) {
                why = "the solver failed: " + second.message;
                return false;
            }
        } else {
            // The first stage's ending and message stand for the whole solve. The iteration list
            // is emptied so that its steps aren't counted twice.
            second = first;
            second.iterations.clear();
        }
        // The list of a solve starts with the evaluation at the start values, so 12 entries are 11
        // iterations. The cleared list would give -1, hence the bound at 0.
        m_stageIterations[0] = std::max(0, int(first.iterations.size()) - 1);
        m_stageIterations[1] = std::max(0, int(second.iterations.size()) - 1);
        m_result.iterations = m_stageIterations[0] + m_stageIterations[1];
        // The last stage run decides: a second stage that converges gives 0 even if the first ran
        // into its limit.
        m_result.termination = second.termination_type == ceres::CONVERGENCE ? 0 : 1;
        m_solverMessage = second.message;
        m_solverReports = "stage 1\n" + first.FullReport() + (beyond ? "\nstage 2\n" + second.FullReport() : "");
        m_linearSolver = options.linear_solver_type == ceres::DENSE_SCHUR ? "dense Schur" : "sparse Schur";
        m_threads = options.num_threads;
        return true;
    }

    // Needs fresh distances from measure(). Observations of non-finite rows were never measurable
    // and are flagged as well; those of outer points are passed over.
    void flagErrors()
    {
        const double s = sigma();
        m_result.sigma = s;
        m_errorLimit = std::max(6.0 * s, 1.0);
        m_isError.assign(m_distance.size(), 0);
        m_result.errors = 0;
        for (size_t o = 0; o < m_distance.size(); ++o) {
            if (m_outer[o])
                continue;
            if (!m_measurable[o] || m_distance[o] >= m_errorLimit) {
                m_isError[o] = 1;
                ++m_result.errors;
            }
        }
    }

    void writeCameraRow(TextOut& out, size_t c) const
    {
        const Camera& cam = m_block.cameras[c];
        double q[4], centre[3];
        std::copy(cam.q, cam.q + 4, q);
        std::copy(cam.centre, cam.centre + 3, centre);
        // A held, non-finite or unadjusted row goes out with the values read, which avoids
        // rounding by the conversion there and back. The first test also guards m_heldCamera,
        // empty after an early failure.
        if (m_adjusted && cam.finite && !m_heldCamera[c]) {
            double r[4];
            ceres::AngleAxisToQuaternion(m_poses[c].data(), r);
            // The way back to the file's convention: turning the signs of x and y again undoes the
            // change made in setUp().
            double fileQ[4] = {r[0], -r[1], -r[2], r[3]};
            // Keep the sign of the row's quaternion.
            const double dot = fileQ[0] * q[0] + fileQ[1] * q[1] + fileQ[2] * q[2] + fileQ[3] * q[3];
            for (int i = 0; i < 4; ++i)
                q[i] = dot < 0 ? -fileQ[i] : fileQ[i];
            // Back in the frame of the file; a coordinate held for the
            // scale keeps its text's value exactly.
            for (int k = 0; k < 3; ++k)
                if (!(int(c) == m_scaleCamera && k == m_scaleAxis))
                    centre[k] = m_poses[c][size_t(3 + k)] + m_origin[k];
        }
        // Writes as many intrinsics as the row had: 17 numbers give 10, 12 give 5, and 7 give none
        // because they came from another file.
        for (int i = 0; i < cam.numbers - 7; ++i)
            out.fixed(cam.intrinsics[i], 10).ch('\t');
        for (double v : q)
            out.fixed(v, 10).ch('\t');
        for (double v : centre)
            out.fixed(v, 10).ch('\t');
        out.text(cam.strip).ch('\t').text(cam.name).ch('\n');
    }

    bool writeOutputs(std::string* why)
    {
        bool ok = true;
        TextOut motion;
        for (size_t c = 0; c < m_block.cameras.size(); ++c)
            writeCameraRow(motion, c);
        // The commit stands before the "&& ok", so a later file is still written after an earlier
        // one has failed. Swapped, the first failure would skip the rest.
        ok = motion.commit(m_motionFile, why) && ok;
        TextOut structure;
        for (size_t p = 0; p < m_block.points.size(); ++p) {
            // Back in the frame of the file; held coordinates as read.
            double x[3];
            for (int k = 0; k < 3; ++k) {
                // Without an adjustment all points count as held, and m_hold isn't read.
                const char h = m_adjusted ? m_hold[p] : HoldAll;
                const bool held = h == HoldAll || (h == HoldXY && k < 2) || (h == HoldZ && k == 2);
                x[k] = held ? m_block.points[p].xyz[k] : m_points[p][size_t(k)] + m_origin[k];
            }
            structure.text(m_block.points[p].name);
            for (int k = 0; k < 3; ++k)
                structure.ch('\t').fixed(x[k], 10);
            structure.ch('\n');
        }
        ok = structure.commit(m_structureFile, why) && ok;

        TextOut errors;
        TextOut ratios;
        // When nothing was adjusted both texts stay empty but are still committed, which replaces
        // files left by an earlier round.
        if (m_adjusted) {
            // A block that fits perfectly has a noise level of 0; the floor avoids a division by
            // zero below.
            const double s = std::max(m_result.sigma, 1e-9);
            for (const PointRow& row : m_block.points) {
                for (int i = 0; i < row.observationCount; ++i) {
                    const size_t o = size_t(row.firstObservation + i);
                    if (!m_isError[o])
                        continue;
                    const double d = m_distance[o];
                    errors.integer(row.number).ch('\t').text(row.name).ch('\t').integer(row.observationCount).ch('\t');
                    errors.integer(m_block.observations[o].camera).ch('\t').fixed(d, 6).ch('\t');
                    errors.fixed(m_du[o], 6).ch('\t').fixed(m_dv[o], 6).ch('\t');
                    // The last column is the distance in units of the noise level: 6 px at 0.5 px
                    // gives 12. An unmeasurable observation has no such ratio and gets 100000.
                    errors.fixed(m_measurable[o] ? d / s : kUnusable, 6).ch('\n');
                }
            }
            std::vector<int> total(m_block.cameras.size(), 0), bad(m_block.cameras.size(), 0);
            for (size_t o = 0; o < m_block.observations.size(); ++o) {
                const size_t c = size_t(m_block.observations[o].camera);
                ++total[c];
                bad[c] += m_isError[o];
            }
            // Starts after the fixed cameras only; cameras held through the mask do get a line.
            // Observations of outer points raise the total but never the errors. With 3 errors in
            // 200 observations the ratio is 1.5.
            for (size_t c = size_t(m_fixedCameras); c < m_block.cameras.size(); ++c) {
                const double ratio = total[c] ? 100.0 * bad[c] / total[c] : 0.0;
                ratios.text(m_block.cameras[c].name).ch('\t').fixed(ratio, 6).ch('\t');
                ratios.integer(total[c]).ch('\t').integer(total[c] - bad[c]).ch('\n');
            }
        }
        ok = errors.commit(m_work + "/Error_numpointName.txt", why) && ok;
        ok = ratios.commit(m_work + "/Ratio_of_errornum.txt", why) && ok;
        return ok;
    }

    void writeReport() const
    {
        if (m_reportFile.empty())
            return;
        TextOut r;
        auto line = [&r](const char* key) -> TextOut& { return r.text(key).ch(' '); };
        line("cameras").integer(m_result.cameras).ch('\n');
        line("points").integer(m_result.points).ch('\n');
        line("observations").integer(m_result.observations).ch('\n');
        line("round").integer(m_round).ch('\n');
        // Only the fixed count at the start. Cameras held by the mask or the gauge are in the
        // result's heldCameras, not in this line.
        line("held_cameras").integer(m_fixedCameras).ch('\n');
        line("control_rows").integer(m_groupEnd[0]).ch(' ').integer(m_groupEnd[1]).ch(' ').integer(m_groupEnd[2]).ch('\n');
        line("position_priors").integer(m_priorCount).ch('\n');
        line("gauge").text(m_gauge.empty() ? "none" : m_gauge).ch('\n');
        line("solve_origin").fixed(m_origin[0], 3).ch(' ').fixed(m_origin[1], 3).ch(' ').fixed(m_origin[2], 3).ch('\n');
        line("linear_solver").text(m_linearSolver).ch('\n');
        line("threads").integer(m_threads).ch('\n');
        line("initial_rms_px").fixed(m_result.initialRms, 6).ch('\n');
        line("stage1_huber_px").fixed(m_stageLoss[0], 6).ch(' ').integer(m_stageIterations[0]).ch('\n');
        line("stage2_cauchy_px").fixed(m_stageLoss[1], 6).ch(' ').integer(m_stageIterations[1]).ch('\n');
        line("final_rms_px").fixed(m_result.finalRms, 6).ch('\n');
        line("sigma_px").fixed(m_result.sigma, 6).ch('\n');
        line("error_limit_px").fixed(m_errorLimit, 6).ch('\n');
        line("errors").integer(m_result.errors).ch('\n');
        line("termination").integer(m_result.termination).ch(' ').text(m_solverMessage).ch('\n');
        line("stop").integer(m_result.stop).ch('\n');
        line("read_seconds").fixed(m_result.readSeconds, 3).ch('\n');
        line("solve_seconds").fixed(m_result.solveSeconds, 3).ch('\n');
        line("write_seconds").fixed(m_result.writeSeconds, 3).ch('\n');
        line("text").text(m_result.text).ch('\n');
        r.text("\n").text(m_solverReports);
        // The report is an extra: a failure to write it is ignored and doesn't change the result.
        r.commit(m_reportFile, nullptr);
    }

    SbaResult& m_result;
    // Not copied, so the settings and the two arrays they point to have to stay valid until run()
    // is done.
    const SbaSetInfo* m_settings;
    std::string m_cameraFile, m_pointFile, m_motionFile, m_structureFile, m_reportFile, m_work;
    bool m_pathsGiven = false, m_camerasRead = false, m_pointsRead = false, m_adjusted = false;
    Block m_block;
    std::vector<Intrinsics> m_intrinsics;
    // Ceres knows the blocks by the addresses inside these two vectors, which must not be resized
    // while the problem exists.
    std::vector<std::array<double, 6>> m_poses;
    std::vector<std::array<double, 3>> m_points;
    std::vector<char> m_outer;   // observation of a point held by a local adjustment
    // m_hold goes by point, m_cameraObserved and m_heldCamera by camera row, the other three by
    // observation.
    std::vector<char> m_hold, m_usable, m_cameraObserved, m_heldCamera, m_measurable, m_isError;
    std::vector<double> m_distance, m_du, m_dv;
    long m_usableCount = 0;
    // A round of -1 in the report means that the run failed before the settings were taken over.
    int m_fixedCameras = 0, m_groupEnd[3] = {0, 0, 0}, m_round = -1, m_priorCount = 0;
    // -1 means that no camera holds the scale; it matches no row, so the comparisons need no extra
    // test.
    int m_scaleCamera = -1, m_scaleAxis = 0, m_threads = 0, m_stageIterations[2] = {0, 0};
    double m_stageLoss[2] = {0, 0}, m_errorLimit = 0, m_origin[3] = {0, 0, 0};
    std::string m_gauge, m_solverMessage, m_solverReports, m_linearSolver = "none";
};

} // namespace
} // namespace bundler

extern "C" SbaResult SbaBundleAdjust(const char* cameraFile, const char* pointFile, const char*,
                                     const char* motionFile, const char* structureFile, const char* reportFile,
                                     SbaSetInfo* settings, const char* workFolder)
{
    SbaResult result;
    // Clears the whole record, so bytes of the text field after the message are zero as well.
    std::memset(&result, 0, sizeof result);
    // A negative RMS means "not computed". After a failed solve the initial value is real while
    // the final one is still -1.
    result.initialRms = -1.0;
    result.finalRms = -1.0;
    result.constant2096 = 24;
    std::snprintf(result.text, sizeof result.text, "successful");
    bundler::Run run(cameraFile, pointFile, motionFile, structureFile, reportFile, settings, workFolder, result);
    // The caller may be C code, which an exception must not pass through; here it becomes a
    // failure result with its message. fail() is public for this use.
    try {
        run.run();
    } catch (const std::exception& e) {
        run.fail(std::string("unexpected failure: ") + e.what());
    } catch (...) {
        run.fail("unexpected failure");
    }
    return result;
}
