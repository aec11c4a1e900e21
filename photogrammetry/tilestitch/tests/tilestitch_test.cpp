// Tilestitch's match filters against OpenCV, its ground and similarity fits,
// and its exchange and orientation files with the adjuster.
#include "tilestitch/ExchangeFiles.h"
#include "tilestitch/GroundFits.h"
#include "tilestitch/MatchFilters.h"
#include "tilestitch/MosaicGeometry.h"
#include "tilestitch/OrientCore.h"
#include "tilestitch/Orientation.h"

#include "blockpose/CText.h"
#include "blockpose/TextRows.h"
#include "bundler/bundler.h"

#include "photoscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace photoscene;

namespace {

// Reads n rows of x1 y1 x2 y2 from the front of a flat list, which must hold at least 4 * n
// values; what the script printed after them is left to the caller.
std::vector<DMpoint> matchesOf(const std::vector<double>& v, size_t n)
{
    std::vector<DMpoint> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i].x1 = v[4 * i];
        out[i].y1 = v[4 * i + 1];
        out[i].x2 = v[4 * i + 2];
        out[i].y2 = v[4 * i + 3];
        out[i].aux1 = double(i);   // the pair's identity through the filter
    }
    return out;
}

} // namespace

// 400 matches of a 3D scene, 30 % of them wrong: the pairs kept agree with
// findFundamentalMat's inliers and with the truth.
TEST(MatchFilters, FundamentalFilterAgreesWithOpenCV)
{
    const std::string d = freshDir("fmatrix");
    // The script prints 1600 coordinates, then 400 truth flags, then OpenCV's 400 inlier flags,
    // which makes the n * 6 values checked below. The fixed seed gives the same scene on each run.
    const auto v = numbers(python(d, R"(
import cv2
from scipy.spatial.transform import Rotation as S
rng = np.random.default_rng(8)
n, f = 400, 1800.0
X = np.column_stack([rng.uniform(-20, 20, n), rng.uniform(-15, 15, n), rng.uniform(40, 70, n)])
K = np.array([[f, 0, 1000], [0, f, 750], [0, 0, 1]])
def proj(R, t):
    p = X @ R.T + t
    return (p[:, :2] / p[:, 2:]) * f + [1000, 750]
p1 = proj(np.eye(3), np.zeros(3)) + rng.normal(0, 0.4, (n, 2))
p2 = proj(S.from_rotvec([0.01, 0.05, -0.02]).as_matrix(), np.array([-6.0, 0.5, 1.0])) + rng.normal(0, 0.4, (n, 2))
bad = rng.choice(n, int(0.3 * n), replace=False)
p2[bad] = rng.uniform([0, 0], [2000, 1500], (len(bad), 2))
Fcv, mask = cv2.findFundamentalMat(p1, p2, cv2.USAC_ACCURATE, 3.0, 0.999)
truth = np.ones(n); truth[bad] = 0
print(' '.join('%.12g' % x for x in list(np.column_stack([p1, p2]).ravel()) + list(truth) + list(mask.ravel())))
)"));
    const size_t n = 400;
    // Indexing below relies on this layout; a script that fails prints too few numbers and stops
    // the test here.
    ASSERT_EQ(v.size(), n * 6);
    std::vector<DMpoint> matches = matchesOf(v, n);
    // The filter removes rejected pairs from the vector itself, so positions no longer match the
    // script's rows and aux1 has to tell which pairs are left.
    CFunGetMatrix().Fun_GetFMatrix(matches);
    std::set<int> kept;
    for (size_t i = 0; i < matches.size(); ++i) {
        kept.insert(int(matches[i].aux1));
        // Strictly rising identities also rule out a pair that is kept twice.
        if (i > 0)
            EXPECT_LT(matches[i - 1].aux1, matches[i].aux1);   // input order kept
    }
    int goodKept = 0, badKept = 0, agree = 0, good = 0;
    for (size_t i = 0; i < n; ++i) {
        // Truth flags start at 4 * n and OpenCV's mask at 5 * n.
        const bool isGood = v[4 * n + i] == 1, cv = v[5 * n + i] == 1, ours = kept.count(int(i)) > 0;
        good += isGood;
        goodKept += isGood && ours;
        badKept += !isGood && ours;
        agree += cv == ours;
    }
    // 280 of the 400 pairs are true, so at least 271 must survive.
    EXPECT_GE(goodKept, int(0.97 * good));
    // A few wrong pairs may pass: a random point can land near its epipolar line, which this test
    // of geometry cannot tell from a true match.
    EXPECT_LE(badKept, 3);
    EXPECT_GE(agree, int(0.97 * n));

    // The refined matrix fits the true pairs to their noise (0.4 px a
    // coordinate: d1^2 + d2^2 of about 4 x 0.16).
    std::vector<Keypoint> k1, k2;
    // Built from the script's numbers, not from the filtered list, so the 120 wrong pairs take
    // part and the fit has to set them aside itself.
    std::vector<KeyIndexPair> pairs;
    for (size_t i = 0; i < n; ++i) {
        k1.emplace_back(float(v[4 * i]), float(v[4 * i + 1]));
        k2.emplace_back(float(v[4 * i + 2]), float(v[4 * i + 3]));
        pairs.push_back({int(i), int(i)});
    }
    double F[9];
    tilestitch::Fun_FMatrixInliers(k1, k2, pairs, 9.0, F);
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        if (v[4 * n + i] == 1) {
            // Homogeneous points with a third coordinate of 1. The residual takes the second
            // image's point before the first image's, matching the direction of F.
            const double l[3] = {k1[i].x, k1[i].y, 1}, r[3] = {k2[i].x, k2[i].y, 1};
            sum += tilestitch::fmatrix_residual(F, r, l);
        }
    // The sum ran over the true pairs alone, so it is divided by their count, 280. The expected
    // mean of 0.64 leaves a small margin below 0.7.
    EXPECT_LT(sum / good, 0.7);

    // With 19 pairs the filter empties the list instead of handing it back unfiltered, so an empty
    // result also stands for too little input.
    std::vector<DMpoint> few(matches.begin(), matches.begin() + 19);
    CFunGetMatrix().Fun_GetFMatrix(few);
    EXPECT_TRUE(few.empty());
}

// 300 matches of a plane, 30 % wrong: the transform from the second image to
// the first agrees with findHomography's within a tenth of a pixel.
TEST(MatchFilters, HomographyAgreesWithOpenCV)
{
    const std::string d = freshDir("homography");
    // After the 1200 coordinates come two matrices of nine values, OpenCV's estimate and the
    // inverse of the true H. The script moves points from the first image to the second, so the
    // inverse has the direction under test.
    const auto v = numbers(python(d, R"(
import cv2
rng = np.random.default_rng(9)
n = 300
H = np.array([[1.02, 0.03, 15.0], [-0.02, 0.99, -8.0], [2e-5, -1e-5, 1.0]])
p1 = rng.uniform([0, 0], [1280, 960], (n, 2))
h = np.column_stack([p1, np.ones(n)]) @ H.T
p2 = h[:, :2] / h[:, 2:] + rng.normal(0, 0.3, (n, 2))
bad = rng.choice(n, int(0.3 * n), replace=False)
p2[bad] = rng.uniform([0, 0], [1280, 960], (len(bad), 2))
H21, _ = cv2.findHomography(p2, p1, cv2.RANSAC, 6.0)
print(' '.join('%.12g' % x for x in list(np.column_stack([p1, p2]).ravel()) + list(H21.ravel()) + list(np.linalg.inv(H).ravel())))
)"));
    const size_t n = 300;
    ASSERT_EQ(v.size(), n * 4 + 18);
    std::vector<DMpoint> matches = matchesOf(v, n);
    double T[9];
    ASSERT_TRUE(CFunGetMatrix().Fun_GetMatrix_3_3(matches, T));
    EXPECT_EQ(matches.size(), n);   // the list is not changed
    const double* Hcv = v.data() + 4 * n;
    const double* Htrue = Hcv + 9;
    // Applies a row-major homography. The division by w cancels the overall scale of a matrix, so
    // the comparison works on mapped points and does not need equal normalisation.
    auto map = [](const double* H, double x, double y, double* out) {
        const double w = H[6] * x + H[7] * y + H[8];
        out[0] = (H[0] * x + H[1] * y + H[2]) / w;
        out[1] = (H[3] * x + H[4] * y + H[5]) / w;
    };
    double worstCv = 0, worstTruth = 0;
    // Nine points cover the corners, edge middles and centre of the 1280 by 960 image; the worst
    // distance counts, so a good fit in the middle cannot hide a bad corner.
    for (double x : {0.0, 640.0, 1280.0})
        for (double y : {0.0, 480.0, 960.0}) {
            double a[2], b[2], c[2];
            map(T, x, y, a);
            map(Hcv, x, y, b);
            map(Htrue, x, y, c);
            worstCv = std::max(worstCv, std::hypot(a[0] - b[0], a[1] - b[1]));
            worstTruth = std::max(worstTruth, std::hypot(a[0] - c[0], a[1] - c[1]));
        }
    // Both estimates see the same noise and so lie closer to each other than to the truth, hence
    // the tighter bound here.
    EXPECT_LT(worstCv, 0.1);
    EXPECT_LT(worstTruth, 0.2);

    // Too few pairs for a homography: the identity and a failure.
    std::vector<DMpoint> few(matches.begin(), matches.begin() + 3);
    double I[9];
    // The output is filled in on failure too, so the return value alone tells a caller that the
    // identity is no estimate.
    EXPECT_FALSE(CFunGetMatrix().Fun_GetMatrix_3_3(few, I));
    EXPECT_EQ(I[0], 1.0);
    EXPECT_EQ(I[1], 0.0);
    EXPECT_EQ(I[8], 1.0);
}

TEST(MosaicGeometry, InvertMatrix)
{
    // The inverse replaces the input. The determinant is 4 * 6 - 7 * 2 = 10, which gives 6/10,
    // -7/10, -2/10 and 4/10.
    double m[4] = {4, 7, 2, 6};
    ASSERT_TRUE(Fun_InvertMatrix(m, 2));
    EXPECT_NEAR(m[0], 0.6, 1e-12);
    EXPECT_NEAR(m[1], -0.7, 1e-12);
    EXPECT_NEAR(m[2], -0.2, 1e-12);
    EXPECT_NEAR(m[3], 0.4, 1e-12);
    // This matrix is its own inverse, but its first pivot is zero. A false result therefore does
    // not prove that a matrix is singular.
    double z[4] = {0, 1, 1, 0};
    EXPECT_FALSE(Fun_InvertMatrix(z, 2));   // no pivot search
}

TEST(GroundFits, PlaneOfTheAdjustedPoints)
{
    // One generator with a fixed seed serves the whole test, so adding or removing a draw changes
    // the data of the cases after it.
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1, 1);
    std::normal_distribution<double> noise(0, 0.003);
    // The two slopes lie on either side of the 4-degree limit: 3 degrees must give the fitted
    // plane, 5 degrees the horizontal fallback.
    for (double tilt : {3.0, 5.0}) {
        const double slope = std::tan(tilt * M_PI / 180);
        std::vector<GroundPos> points;
        for (int i = 0; i < 200; ++i) {
            const double x = u(rng), y = u(rng);
            points.push_back({CString(blockpose::CFormat("P%d", i)), x, y,
                              -3 + slope * x + (tilt == 3.0 ? noise(rng) : 0.0)});
        }
        // These heights run from -2.5 to -1.6, over 0.4 above the highest ground point near -2.95.
        // Their names start with T so that the check on the inliers can tell them from the ground.
        for (int i = 0; tilt == 3.0 && i < 10; ++i)   // points well above the ground
            points.push_back({CString(blockpose::CFormat("T%d", i)), u(rng), u(rng), -2.5 + 0.1 * i});
        const std::string d = freshDir("ground");
        std::string text;
        for (const GroundPos& p : points)
            text += p.name.str() + blockpose::CFormat(" %.9f %.9f %.9f\n", p.X, p.Y, p.Z);
        writeFile(d + "/out_struction.txt", text);
        OrientState state;
        // Reads the points back from the file just written, so heights reach the fit rounded to
        // nine decimals.
        ASSERT_TRUE(Fun_GroundPlaneFromStruction(d, state));
        if (tilt == 3.0) {
            std::vector<GroundPos> inliers;
            Fun_RansacPlanePoints(points, inliers);
            EXPECT_GE(inliers.size(), 190u);
            for (const GroundPos& p : inliers)
                EXPECT_EQ(p.name.str()[0], 'P');
            // The plane is aX + bY + cZ + d = 0 with c = 1. Ground of Z = -3 + 0.0524 X becomes
            // -0.0524 X + Z + 3 = 0, which gives the signs of a and d.
            EXPECT_NEAR(state.plane[0], -slope, 0.005);
            EXPECT_NEAR(state.plane[2], 1.0, 0);
            EXPECT_NEAR(state.plane[3], 3.0, 0.005);
        } else {
            // Exact ground tilted by 5 degrees: no sample passes the 4-degree
            // test; the horizontal plane at the mean of the 10 % to 30 % heights.
            std::vector<double> z;
            for (const GroundPos& p : points)
                z.push_back(p.Z);
            std::sort(z.begin(), z.end());
            double sum = 0;
            int count = 0;
            // With 200 sorted heights the sum takes positions 20 to 59, 40 values. The lowest
            // tenth is left out, and so is the upper part.
            for (size_t p = size_t(z.size() * 0.1); double(p) < z.size() * 0.3; ++p, ++count)
                sum += z[p];
            EXPECT_EQ(state.plane[0], 0.0);
            EXPECT_EQ(state.plane[2], 1.0);
            EXPECT_NEAR(state.plane[3], -sum / count, 1e-6);
        }
    }
    // A ground of two levels: most points on a slope of 6 degrees, the rest
    // level; only the level part passes the 4-degree test.
    {
        std::vector<GroundPos> points;
        for (int i = 0; i < 200; ++i) {
            const double x = u(rng), y = u(rng);
            // 120 points slope and 80 lie level at -3.5. The slope's lowest point is about -3.105,
            // so the parts do not meet and the exact height tells them apart. The level part must
            // win although it is the smaller.
            const bool slope = i < 120;
            points.push_back({CString(blockpose::CFormat("S%d", i)), x, y,
                              slope ? -3 + std::tan(6 * M_PI / 180) * x : -3.5});
        }
        std::vector<GroundPos> inliers;
        Fun_RansacPlanePoints(points, inliers);
        // Without this check an empty result would pass the loop below untested.
        ASSERT_GE(inliers.size(), 3u);
        for (const GroundPos& p : inliers)
            EXPECT_EQ(p.Z, -3.5);
    }
    // An empty structure file fails the window; the state stays.
    const std::string d = freshDir("ground_empty");
    writeFile(d + "/out_struction.txt", "");
    OrientState state;
    state.plane[3] = 7;
    EXPECT_FALSE(Fun_GroundPlaneFromStruction(d, state));
    EXPECT_EQ(state.plane[3], 7.0);
    double plane[4];
    // Three points on one line define no plane. The call then returns a small positive number
    // instead of zero, and the Z coefficient is 0.
    EXPECT_NEAR(Fun_PlaneFrom3Points({{"a", 0, 0, 0}, {"b", 1, 1, 1}, {"c", 2, 2, 2}}, plane), 1.1920929e-7, 0);
    EXPECT_EQ(plane[2], 0.0);
}

TEST(GroundFits, SimilarityOfTwoPositionLists)
{
    // The target is this rectangle moved by 0.5 in X, so the fit should find scale 1 and no
    // spread. The target list goes first in the call.
    std::vector<GroundPos> source = {{"a", 0, 0, 0}, {"b", 10, 0, 0}, {"c", 10, 8, 0}, {"d", 0, 8, 0}};
    std::vector<GroundPos> target;
    for (const GroundPos& s : source)
        target.push_back({s.name, s.X + 0.5, s.Y, 0});
    SimilarityFit fit;
    Fun_FitSimilarity2D(target, source, fit);
    // The first four values are the rotation by rows, 4 and 5 a remaining shift, 6 the scale and
    // 11 the spread. Values 9 and 10 are taken off the source point, 7 and 8 added at the end. The
    // scale divides, so it is the source's size relative to the target's.
    const double* s = fit.values;
    EXPECT_NEAR(s[6], 1.0, 1e-12);
    EXPECT_NEAR(s[11], 0.0, 1e-9);
    for (const GroundPos& p : source) {
        // mt + (R (s - ms) + (c, d)) / k
        const double ux = p.X - s[9], uy = p.Y - s[10];
        const double x = s[7] + (s[0] * ux + s[1] * uy + s[4]) / s[6];
        const double y = s[8] + (s[2] * ux + s[3] * uy + s[5]) / s[6];
        EXPECT_NEAR(x, p.X + 0.5, 1e-9);
        EXPECT_NEAR(y, p.Y, 1e-9);
    }
    // Two pairs give four equations for the four unknowns of a plane similarity, so nothing is
    // left over from which to estimate a spread.
    Fun_FitSimilarity2D({target[0], target[1]}, {source[0], source[1]}, fit);
    EXPECT_EQ(fit.values[11], 0.0);   // two pairs fit exactly: no spread, no NaN
}

namespace {

// The NumPy scene as a Tilestitch window: observations and camera rows as
// the bundle runs build them.
std::vector<TiePointObs> windowOf(const std::string& d, std::vector<Motion>& cameras,
                                  const char* pp = "(-37.0, 29.0)")
{
    // Three images of one strip see 300 points without noise, so poses and coordinates in the file
    // fit each other up to the digits written.
    python(d, std::string("b = ps.make_block(strips=1, per_strip=3, points=300, pp=") + pp +
                  ")\no, _ = ps.observe(b, noise=0.0)\nps.dump_observations(D + '/scene.txt', b, o)");
    std::istringstream in(readFile(d + "/scene.txt"));
    std::string kind;
    double f = 0, x0 = 0, y0 = 0, ps = 0;
    int width = 0, height = 0;
    std::map<std::string, int> position;
    std::vector<TiePointObs> obs;
    std::map<std::string, TiePointObs> pose;
    // The first word of a row selects its kind, and a word other than intr or cam starts an
    // observation. Camera rows must come before the observations that name them, because pose.at
    // throws for an unknown image.
    while (in >> kind) {
        if (kind == "intr") {
            in >> f >> x0 >> y0 >> ps >> width >> height;
        } else if (kind == "cam") {
            std::string name, strip;
            // Holds the camera's pose alone; it is copied as the starting point of that image's
            // observations.
            TiePointObs o;
            double phi, omega, kappa;
            in >> name >> strip >> o.qw >> o.qx >> o.qy >> o.qz >> o.Xs >> o.Ys >> o.Zs >> phi >> omega >> kappa;
            // Taken before the name is inserted, so the first camera gets 0 and the numbers follow
            // the order of the file.
            const int p = int(position.size());
            position[name] = p;
            pose[name] = o;
        } else {
            std::string image, point;
            double x, y, X, Y, Z;
            in >> image >> point >> x >> y >> X >> Y >> Z;
            TiePointObs o = pose.at(image);
            o.x = x, o.y = y, o.X = X, o.Y = Y, o.Z = Z;
            o.imageName = image;
            o.pointName = point;
            o.runPosition = position.at(image);
            o.focalLength = f;
            o.pixelSize = ps;
            o.imageWidth = width;
            o.imageHeight = height;
            o.ppx = x0;
            o.ppy = y0;
            o.status = 6666;
            obs.push_back(o);
        }
    }
    cameras.clear();
    // The map runs in name order, which need not be the order of the file; the sort below restores
    // that order so that a camera's index equals its runPosition.
    for (const auto& [name, p] : position) {
        const TiePointObs& o = pose.at(name);
        Motion m;
        m.values[0] = f / ps;
        // The principal point is stored doubled, in pixels from the image corner, because
        // Fun_WriteInCmrs halves it. An offset of 0 in an image 4000 wide is stored as 4000 and
        // written as 2000.
        m.values[1] = 2 * (x0 / ps + 0.5 * width);
        m.values[2] = 2 * (y0 / ps + 0.5 * height);
        m.values[3] = 1;
        // Values 10 to 13 hold the quaternion with its scalar part first, 14 to 16 the camera
        // centre.
        m.values[10] = o.qw, m.values[11] = o.qx, m.values[12] = o.qy, m.values[13] = o.qz;
        m.values[14] = o.Xs, m.values[15] = o.Ys, m.values[16] = o.Zs;
        m.stripId = "01";
        m.imageName = name;
        cameras.push_back(m);
        (void)p;
    }
    std::sort(cameras.begin(), cameras.end(), [&](const Motion& a, const Motion& b) {
        return position.at(a.imageName.str()) < position.at(b.imageName.str());
    });
    return obs;
}

} // namespace

// The bundle run's files give the adjuster the contract's model; mode 2
// holds the window's first two cameras.
TEST(TilestitchExchange, WindowFilesMatchTheAdjustersModel)
{
    const std::string d = freshDir("window");
    std::vector<Motion> cameras;
    std::vector<TiePointObs> obs = windowOf(d, cameras);
    ASSERT_EQ(cameras.size(), 3u);
    // The writer also marks the extreme points in obs with status -2, so the count below has to
    // come after it.
    Fun_WriteInPts(d + "/in_pts.txt", obs, cameras);
    Fun_WriteInCmrs(d + "/in_cmrs.txt", cameras);
    int marked = 0;
    for (const TiePointObs& o : obs)
        marked += o.status == -2;
    EXPECT_GT(marked, 0);
    // The braces zero the remaining settings. Two fixed cameras hold position, rotation and scale
    // of the window.
    SbaSetInfo settings{};
    settings.fixedCameraCount = 2;
    const SbaResult r = SbaBundleAdjust((d + "/in_cmrs.txt").c_str(), (d + "/in_pts.txt").c_str(), nullptr,
                                        (d + "/out_motion.txt").c_str(), (d + "/out_struction.txt").c_str(),
                                        (d + "/out_sbafinal.txt").c_str(), &settings, d.c_str());
    EXPECT_EQ(r.termination, 0) << r.text;
    // The input is exact, so a small error before the first step shows that the files and the
    // adjuster use the same camera model, not merely that the adjustment converged.
    EXPECT_LT(r.initialRms, 1e-3);
    // Of the 300 points, 4 to 12 are left out as extremes, which leaves 288 to 296.
    EXPECT_GE(r.points, 288);
    EXPECT_LE(r.points, 296);
    std::vector<Motion> out;
    Fun_ReadMotionRows(d + "/out_motion.txt", out);
    ASSERT_EQ(out.size(), 3u);
    // The adjuster's output holds the principal point undoubled, unlike the rows passed to the
    // writer.
    EXPECT_NEAR(out[0].values[1], 0.5 * cameras[0].values[1], 1e-9);   // the principal point itself
    // The second camera is one of the two held fixed, so its pose must return unchanged apart from
    // the rounding in the files.
    for (int k = 10; k < 17; ++k)
        EXPECT_NEAR(out[1].values[k], cameras[1].values[k], 1e-9);

    // The orientation files of the window.
    ASSERT_TRUE(Fun_WritePatbEo(d + "/out_motion.txt", "", d));
    std::vector<std::string> rad, deg;
    blockpose::ReadTextLines((d + "/eo_patbpokhd.eo").c_str(), rad);
    blockpose::ReadTextLines((d + "/eo_patbopkjd.eo").c_str(), deg);
    // Two leading lines and one row for each of the three cameras.
    ASSERT_EQ(rad.size(), 5u);
    ASSERT_EQ(deg.size(), 5u);
    // Two leading fields, three of position, nine of the rotation matrix and ten more.
    EXPECT_EQ(blockpose::SplitWhite(rad[2]).size(), 2u + 3 + 9 + 10);
}

TEST(TilestitchExchange, OrientationRowsByHand)
{
    const std::string d = freshDir("patb");
    // A quaternion holds half the angle, so 5 degrees here stands for a turn of 10 degrees about
    // Z, seen below as -10 in the degree file and as sin 10 in the matrix.
    const double c5 = std::cos(5 * M_PI / 180), s5 = std::sin(5 * M_PI / 180);
    // A row is ten numbers, the quaternion, the centre, the strip and the image name. The blank
    // line between the rows must not become a camera, as the count of four lines checks.
    writeFile(d + "/out_motion.txt", blockpose::CFormat("1 2 3 4 5 6 7 8 9 10 1 0 0 0 1 2 3 s A\n\n"
                                                        "1 2 3 4 5 6 7 8 9 10 %.15f 0 0 %.15f 0 0 0 s B\n", c5, s5));
    Fun_WritePatbEo(d + "/out_motion.txt", "", d);
    std::vector<std::string> rad, deg;
    blockpose::ReadTextLines((d + "/eo_patbpokhd.eo").c_str(), rad);
    blockpose::ReadTextLines((d + "/eo_patbopkjd.eo").c_str(), deg);
    ASSERT_EQ(rad.size(), 4u);
    const auto a = blockpose::SplitWhite(rad[2]);
    ASSERT_EQ(a.size(), 24u);
    EXPECT_EQ(a[2], "1.0000000000");
    // Every fourth entry lies on the diagonal. The absolute value lets axes of opposite sign pass,
    // and a printed minus zero.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(std::fabs(std::stod(a[size_t(5 + k)])), k % 4 == 0 ? 1.0 : 0.0) << k;
    EXPECT_EQ(blockpose::SplitWhite(deg[3])[7], "-10.000000");
    const auto b = blockpose::SplitWhite(rad[3]);   // the matrix of (cos 5, 0, 0, -sin 5)
    EXPECT_NEAR(std::stod(b[6]), std::sin(10 * M_PI / 180), 1e-9);

    std::vector<Motion> rows(1);
    rows[0].values[1] = 4000;
    rows[0].values[2] = 3000;
    rows[0].imageName = "A";
    Fun_WriteInCmrs(d + "/in_cmrs.txt", rows);
    const auto f = blockpose::SplitWhite(readFile(d + "/in_cmrs.txt"));
    EXPECT_EQ(f[1], "2000.0000000000");
    EXPECT_EQ(f[2], "1500.0000000000");
}

TEST(TilestitchExchange, ErrorObservationsAndExtremes)
{
    const std::string d = freshDir("window_errors");
    // A row holds X Y Z, the number of observations, then image index, x and y for each, and the
    // point name. The error file names image 0 of point A and image 1 of point B.
    writeFile(d + "/in_pts.txt", "# h\n1 2 3 2 0 1 1 1 2 2 A\n\n4 5 6 3 0 1 1 1 2 2 2 3 3 B\n7 8 9 2 0 1 1 1 2 2 C\n");
    writeFile(d + "/Error_numpointName.txt", "1 A 2 0 50 1 1 60\n3 B 3 1 50 1 1 60\n");
    Fun_RemoveErrorObs(d + "/in_pts.txt", d + "/Error_numpointName.txt");
    // A is left with a single observation, so its whole row goes. B keeps images 0 and 2 and is
    // written anew with a count of 2. C is copied as it was, and the blank line disappears.
    EXPECT_EQ(readFile(d + "/in_pts.txt"), "# h\n4.000000000000000 5.000000000000000 6.000000000000000 2\t0\t"
                                           "1.000000000000000\t1.000000000000000\t2\t3.000000000000000\t"
                                           "3.000000000000000\tB\n7 8 9 2 0 1 1 1 2 2 C\n");
    std::vector<ErrorPointRow> rows;
    Fun_ReadErrorRows(d + "/Error_numpointName.txt", rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].errors[3], 60.0);

    // The sizes lie on both sides of the limits at 2000 and 20000, where the number of points to
    // mark changes.
    for (int n : {1999, 2000, 20001}) {
        std::vector<TiePointObs> obs;
        for (int p = 0; p < n; ++p)
            for (int k = 0; k < 2; ++k) {
                TiePointObs o;
                o.pointName = CString(blockpose::CFormat("P%06d", p));
                // 7 and 13 share no factor with these sizes, so each coordinate takes each value
                // from 0 to n - 1 once and no extreme is tied. Point 0 is lowest on all three
                // axes.
                o.X = p, o.Y = (p * 7) % n, o.Z = (p * 13) % n;
                obs.push_back(o);
            }
        Fun_MarkExtremePoints(obs);
        int marked = 0;
        for (const TiePointObs& o : obs)
            marked += o.status == -2;
        // Both observations of a point are marked, hence the division by 2. The result is a range
        // because one point can be extreme on several axes and still counts once.
        EXPECT_LE(marked / 2, n < 2000 ? 12 : n <= 20000 ? 30 : 24) << n;
        EXPECT_GE(marked / 2, n < 2000 ? 4 : 8) << n;
    }
    for (int n : {1999, 2000}) {
        std::vector<GroundPos> points;
        for (int p = 0; p < n; ++p)
            points.push_back({CString(blockpose::CFormat("P%06d", p)), double(p), double((p * 7) % n),
                              double((p * 13) % n)});
        std::vector<CString> names;
        // The dropped names come back in the list and the remaining points go to the file, so the
        // two counts must add up to n: 1993 + 6 and 1970 + 30.
        Fun_DropExtremeStruction(d + "/out_struction.txt", points, names, {});
        EXPECT_EQ(names.size(), n < 2000 ? 6u : 30u);
        std::vector<GroundPos> left;
        Fun_ReadStructionRows(d + "/out_struction.txt", left);
        EXPECT_EQ(left.size(), size_t(n) - names.size());
    }
    // The last argument is the index of the last element, so an empty list is passed as -1. C
    // would fall between B and D and is reported as absent with -1.
    EXPECT_EQ(Fun_SearchObsName({}, "A", -1), -1);
    std::vector<CString> sorted = {"A", "B", "D"};
    EXPECT_EQ(Fun_SearchName(sorted, "D", 2), 2);
    EXPECT_EQ(Fun_SearchName(sorted, "C", 2), -1);
}

TEST(OrientCore, TilestitchVariants)
{
    // The second matrix is a half turn about X, whose quaternion has a scalar part of 0 and an X
    // part of 1.
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, flip[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    double q[4];
    tilestitch::RotationToQuaternion(I, q);
    EXPECT_EQ(q[0], 1.0);
    tilestitch::RotationToQuaternion(flip, q);   // trace -1: 1 + trace is not above 0
    EXPECT_EQ(q[1], 1.0);
    double P[12], error = 0;
    // Zeros suffice, since the call is refused for its count of points. A 3 by 4 projection has
    // eleven unknowns up to scale and a point gives two equations, so five points fall short.
    const double X[15] = {}, x[10] = {};
    // Capturing has to start before the call, because the message is compared to the letter.
    testing::internal::CaptureStdout();
    EXPECT_EQ(tilestitch::find_projection_3x4_ransac(5, X, x, P, 4.0, &error), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[find_projection_3x4_ransac] Error: need at least 6 points!\n");
}

// A later window whose model-to-ground fit fails after the new image's
// centre was appended: the drivers leave the model centre and plane
// homography lists as they were, so they stay in step with the ground
// positions from which the caller drops the failed image.
TEST(OrientDrivers, FailedWindowKeepsModelCentresInStep)
{
    const std::string d = freshDir("next_window");
    std::vector<Motion> cameras;
    const std::vector<TiePointObs> all = windowOf(d, cameras, "(0.0, 0.0)");
    ASSERT_EQ(cameras.size(), 3u);
    // Builds the window afresh for each run, because the driver may change the lists it is given.
    // The images of cameras 0 and 1 count as oriented; the third is the one to be found.
    auto makeWindow = [&] {
        ObsLists window(3);
        for (const TiePointObs& o : all)
            for (size_t k = 0; k < 3; ++k)
                if (o.imageName == cameras[k].imageName) {
                    TiePointObs w = o;
                    w.orientationFlag = k < 2 ? 0 : -1;
                    // The scene's answer is wiped from the third image: its pose becomes the
                    // identity at the origin and its ground coordinates a placeholder, so a
                    // correct result cannot simply be copied from the input.
                    if (k == 2) {
                        w.status = -1;
                        w.X = w.Y = w.Z = -10000.0;
                        w.qw = 1, w.qx = w.qy = w.qz = 0;
                        w.Xs = w.Ys = w.Zs = 0;
                    }
                    window[k].push_back(w);
                }
        for (auto& list : window)
            std::sort(list.begin(), list.end(),
                      [](const TiePointObs& a, const TiePointObs& b) { return a.pointName < b.pointName; });
        return window;
    };
    std::vector<GroundPos> ground;
    // The true camera centres double as ground positions. Model and ground then share one frame,
    // which is why the new centre can be compared with ground[2] directly.
    for (const Motion& m : cameras)
        ground.push_back({m.imageName, m.values[14], m.values[15], m.values[16]});
    OrientState state;
    // The plane Z + 50 = 0, level ground at -50.
    state.plane[2] = 1;
    state.plane[3] = 50;
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // With the new image appended, one earlier centre makes two and the fit fails; two earlier
    // centres make the three it needs.
    for (int centresBefore : {1, 2}) {
        ObsLists window = makeWindow();
        std::vector<GroundPos> centres(ground.begin(), ground.begin() + centresBefore);
        // Two identity matrices stand for the images already oriented. Success adds nine values to
        // each list, giving 27 and 9; failure must leave 18 and none.
        std::vector<double> planes(I, I + 9), homographies;
        planes.insert(planes.end(), I, I + 9);
        CString error;
        const bool ok = Fun_OrientNextWindow(window, homographies, planes, ground, centres, state, d, error);
        if (centresBefore == 1) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.str(), "231");   // fewer than three model centres
            EXPECT_EQ(centres.size(), 1u);
            EXPECT_EQ(planes.size(), 18u);
            EXPECT_TRUE(homographies.empty());
        } else {
            EXPECT_TRUE(ok) << error.str();
            EXPECT_EQ(centres.size(), 3u);
            EXPECT_NEAR(centres[2].X, ground[2].X, 1e-3);   // the resected camera sits where it was
            EXPECT_NEAR(centres[2].Y, ground[2].Y, 1e-3);
            EXPECT_EQ(planes.size(), 27u);
            EXPECT_EQ(homographies.size(), 9u);
        }
    }
}
