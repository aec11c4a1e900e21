// The generated project of the driver tests (testing/photoscene/
// blockproject.py: 3 x 12 images, ~4,000 tie points at 0.5 px, positions
// with 2 m noise, 6 control points) and the figures an oriented block of it
// must meet after a similarity to the truth.
#pragma once

#include "photoscene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace blockfigures {

// Writes the project to D/proj; options is a JSON object of make()'s
// options. Returns make()'s summary.
inline std::string makeProject(const std::string& d, const std::string& options = "{}")
{
    return photoscene::python(d, "import blockproject as bp\nprint(json.dumps(bp.make(D + '/proj', **json.loads('" +
                                     options + "'))))");
}

// The first number a Python expression prints (bp: blockproject; -1 for none).
inline double measure(const std::string& d, const std::string& expression)
{
    const auto v = photoscene::numbers(photoscene::python(d, "import blockproject as bp\nprint(" + expression + ")"));
    return v.empty() ? -1 : v[0];
}

// All 36 images, centres < 0.2 m, angles < 0.1 degree, more than 3,000
// points < 0.2 m RMS (or the limits given). results: a Python expression of
// the folder holding eo_pokhd.eo and jmd.txt (default: the project's
// Adjustment folder).
inline void expectWithinFigures(const std::string& d, const std::string& results = "", double centres = 0.2,
                                double angles = 0.1, double points = 3000, double pointRms = 0.2)
{
    const auto v = photoscene::numbers(photoscene::python(
        d, "import blockproject as bp\nc = bp.compare(D + '/proj'" + (results.empty() ? "" : ", " + results) +
               ")\nprint(c['oriented'], c['centre_rms'], c['angle_rms_deg'], c['points'], c['point_rms'])"));
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0], 36) << "oriented images";
    EXPECT_LT(v[1], centres) << "camera centres, m RMS";
    EXPECT_LT(v[2], angles) << "angles, degrees RMS";
    EXPECT_GT(v[3], points) << "points";
    EXPECT_LT(v[4], pointRms) << "points, m RMS";
}

// The project's results (Adjustment/eo_pokhd.eo, jmd.txt) compared with the
// truth as they stand, without a fit: for a block on the ground frame of its
// positions or control. Limits: centres and points in m RMS, angles in
// degrees RMS.
inline void expectGroundFrame(const std::string& d, double centres, double angles, double points)
{
    const auto v = photoscene::numbers(photoscene::python(
        d, "import blockproject as bp\nc = bp.compare(D + '/proj')\n"
           "print(c['cameras'], c['oriented'], c['centre_abs_rms'], c['angle_abs_rms_deg'], c['point_abs_rms'])"));
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[1], v[0]) << "oriented images";
    EXPECT_LT(v[2], centres) << "camera centres without a fit, m RMS";
    EXPECT_LT(v[3], angles) << "angles without a fit, degrees RMS";
    EXPECT_LT(v[4], points) << "points without a fit, m RMS";
    std::printf("ground frame: centres %.6f m, angles %.6f deg, points %.6f m RMS\n", v[2], v[3], v[4]);
}

// control_res.txt of D/proj/work: the 6 control points, RMS < 2 ground pixels.
inline void expectControlFits(const std::string& d)
{
    const auto v = photoscene::numbers(photoscene::python(
        d, "import blockproject as bp\nr = bp.control_residuals(D + '/proj/work')\n"
           "print(r['controls'], r['rms'], float(np.load(D + '/proj/truth.npz')['gsd']))"));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], 6) << "control points";
    EXPECT_LT(v[1], 2 * v[2]) << "control residual RMS, m";
}

} // namespace blockfigures
