#include "bundler/bundler.h"

#include "photoscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <map>
#include <set>
#include <sstream>
#include <vector>

using namespace photoscene;

namespace {

SbaSetInfo settings(int fixedCameras = 0)
{
    SbaSetInfo s{};
    s.fixedCameraCount = fixedCameras;
    s.constant8 = 1;
    s.constant24 = 24;
    s.round = 0;
    s.constant32 = 1;
    return s;
}

SbaResult adjust(const std::string& d, SbaSetInfo s)
{
    return SbaBundleAdjust((d + "/in_cmrs.txt").c_str(), (d + "/in_pts.txt").c_str(), nullptr,
                           (d + "/out_motion.txt").c_str(), (d + "/out_struction.txt").c_str(),
                           (d + "/out_sbafinal.txt").c_str(), &s, d.c_str());
}

// Makes a block in d; options are photoscene.main's JSON.
void makeBlock(const std::string& d, const std::string& json)
{
    python(d, "ps.main(['', D, r'''" + json + "'''])");
}

std::map<std::string, double> compareWithTruth(const std::string& d)
{
    const std::string out = python(d, "r = ps.compare(ps.load_truth(D), D + '/out_motion.txt', D + '/out_struction.txt')\n"
                                      "print(r['centre'], r['angle_deg'], r['point_max'], r['point_rms'])");
    const auto v = numbers(out);
    EXPECT_EQ(v.size(), 4u) << out;
    if (v.size() != 4)
        return {};
    return {{"centre", v[0]}, {"angle", v[1]}, {"pointMax", v[2]}, {"pointRms", v[3]}};
}

// The white-space fields of every line.
std::vector<std::vector<std::string>> fieldsOf(const std::string& text)
{
    std::vector<std::vector<std::string>> out;
    std::istringstream s(text);
    std::string line;
    while (std::getline(s, line)) {
        std::istringstream l(line);
        std::vector<std::string> f;
        std::string t;
        while (l >> t)
            f.push_back(t);
        out.push_back(f);
    }
    return out;
}

// The numbers of every camera row (its two names left out).
std::vector<std::vector<double>> cameraRows(const std::string& text)
{
    std::vector<std::vector<double>> out;
    for (const auto& f : fieldsOf(text)) {
        std::vector<double> row;
        for (size_t i = 0; i + 2 < f.size(); ++i)
            row.push_back(std::stod(f[i]));
        out.push_back(row);
    }
    return out;
}

std::set<std::pair<int, int>> pairsOf(const std::string& text, int columnA, int columnB)
{
    std::set<std::pair<int, int>> out;
    for (const auto& f : fieldsOf(text))
        if (int(f.size()) > std::max(columnA, columnB))
            out.insert({std::stoi(f[size_t(columnA)]), std::stoi(f[size_t(columnB)])});
    return out;
}

} // namespace

// The model of the contract, with a principal point off the image centre:
// noise-free rows written from the documented formulas give zero residuals
// before any iteration, and the block stays where it is.
TEST(Bundler, NoiseFreeBlockHasZeroResidualsAtIterationZero)
{
    const std::string d = freshDir("model");
    makeBlock(d, R"({"block": {"strips": 2, "per_strip": 5, "points": 600, "pp": [41.5, -27.25]},
                     "observe": {"noise": 0.0}, "perturb": {"rot_deg": 0, "centre_m": 0, "point_m": 0}})");
    const SbaResult r = adjust(d, settings(2));
    EXPECT_EQ(r.termination, 0) << r.text;
    EXPECT_LT(r.initialRms, 1e-4);
    EXPECT_LT(r.finalRms, 1e-4);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.stop, 1);
    const auto c = compareWithTruth(d);
    EXPECT_LT(c.at("centre"), 1e-5);
    EXPECT_LT(c.at("pointMax"), 1e-5);
}

// 30 cameras, 5000 points, 0.5 px noise, 3 % gross errors, poses moved by
// 0.5 degrees and 1 m, points by 0.5 m; the first two cameras held at the
// truth fix the frame.
TEST(Bundler, ConvergesToTheTruthAndReportsTheInjectedErrors)
{
    const std::string d = freshDir("block30");
    makeBlock(d, R"({"block": {"strips": 3, "per_strip": 10, "points": 5000},
                     "observe": {"noise": 0.5, "outlier_fraction": 0.03},
                     "perturb": {"rot_deg": 0.5, "centre_m": 1.0, "point_m": 0.5, "keep": 2}})");
    const SbaResult r = adjust(d, settings(2));
    ASSERT_EQ(r.termination, 0) << r.text;
    EXPECT_EQ(r.cameras, 30);
    EXPECT_EQ(r.points, 5000);
    EXPECT_GT(r.initialRms, 20.0);
    // Residuals after the fit are a little below the noise: each point takes
    // up three of its measurements' freedoms.
    EXPECT_GT(r.finalRms, 0.5);
    EXPECT_LT(r.finalRms, 0.5 * std::sqrt(2.0));

    // The same observations adjusted from the true start end here too: these
    // are the noise's limits (GSD 3.3 cm, weak ends of the strips).
    const auto c = compareWithTruth(d);
    EXPECT_LT(c.at("centre"), 0.1);
    EXPECT_LT(c.at("angle"), 0.03);
    EXPECT_LT(c.at("pointRms"), 0.05);

    const auto injected = pairsOf(readFile(d + "/outliers.txt"), 0, 1);
    const auto reported = pairsOf(readFile(d + "/Error_numpointName.txt"), 0, 3);
    EXPECT_GT(injected.size(), 600u);
    EXPECT_EQ(reported, injected);
    EXPECT_EQ(r.errors, int(reported.size()));
    EXPECT_EQ(r.stop, 0);   // errors are left for the caller to remove

    // Ratio lines follow the camera rows after the held ones.
    std::istringstream ratios(readFile(d + "/Ratio_of_errornum.txt"));
    std::string line;
    int lines = 0;
    while (std::getline(ratios, line)) {
        const auto v = numbers(line.substr(line.find('\t') + 1));
        ASSERT_EQ(v.size(), 3u);
        EXPECT_NEAR(v[0], 100.0 * (v[1] - v[2]) / v[1], 1e-4);
        EXPECT_LT(v[0], 10.0);
        ++lines;
    }
    EXPECT_EQ(lines, 28);
}

// The callers' round: remove the reported observations and run again; the
// second call finds nothing left and says no further round is needed.
TEST(Bundler, SecondRoundWithoutTheErrorsStops)
{
    const std::string d = freshDir("rounds");
    makeBlock(d, R"({"block": {"strips": 2, "per_strip": 6, "points": 1500},
                     "observe": {"noise": 0.5, "outlier_fraction": 0.03}, "perturb": {"keep": 2}})");
    ASSERT_EQ(adjust(d, settings(2)).stop, 0);
    python(d, R"(
bad = set(tuple(int(x) for x in l.split()[0:4:3]) for l in open(D + '/Error_numpointName.txt'))
lines = open(D + '/in_pts.txt').read().splitlines(True)
out = [lines[0]]
for n, l in enumerate(lines[1:], 1):
    f = l.split()
    k = int(f[3])
    obs = [f[4 + 3 * i: 7 + 3 * i] for i in range(k) if (n, int(f[4 + 3 * i])) not in bad]
    out.append('\t'.join(f[:3] + [str(len(obs))] + sum(obs, []) + [f[-1]]) + '\n')
open(D + '/in_pts.txt', 'w').writelines(out))");
    const SbaResult again = adjust(d, settings(2));
    EXPECT_EQ(again.termination, 0) << again.text;
    EXPECT_EQ(again.stop, 1);
    EXPECT_LE(again.errors, 2);
}

// A block in map coordinates (UTM: eastings of 500 km, northings of
// 4,000 km) is solved as the same block at the origin: the same iterations
// and the same result, whether held cameras or position priors give the frame.
TEST(Bundler, MapCoordinatesConvergeAsAtTheOrigin)
{
    struct Run
    {
        SbaResult r;
        std::map<std::string, double> c;
    };
    for (const bool priors : {false, true}) {
        std::vector<Run> runs;
        for (const char* shift : {"[0, 0, 0]", "[500000, 4000000, 0]"}) {
            const std::string d = freshDir(std::string("utm_") + (priors ? "priors_" : "held_") + (runs.empty() ? "0" : "1"));
            makeBlock(d, std::string(R"({"block": {"strips": 2, "per_strip": 6, "points": 1500}, "observe": {"noise": 0.5},
                                         "perturb": {"rot_deg": 0.3, "centre_m": 1.0, "point_m": 0.5, "keep": )") +
                             (priors ? "0" : "2") + R"(}, "shift": )" + shift + "}");
            SbaSetInfo s = settings(priors ? 0 : 2);
            std::vector<double> table;
            if (priors) {
                table = numbers(python(d, "t = ps.load_truth(D)\nprint(' '.join('%.9f' % x for c in t['cams'] for x in c['C']))"));
                ASSERT_EQ(table.size(), 36u);
                s.cameraPositions = table.data();
            }
            const SbaResult r = adjust(d, s);
            ASSERT_EQ(r.termination, 0) << r.text;
            runs.push_back({r, compareWithTruth(d)});
        }
        const Run& origin = runs[0];
        const Run& utm = runs[1];
        SCOPED_TRACE(priors ? "position priors" : "held cameras");
        EXPECT_GT(origin.r.iterations, 2);
        EXPECT_EQ(utm.r.iterations, origin.r.iterations);
        EXPECT_NEAR(utm.r.finalRms, origin.r.finalRms, 1e-6);
        EXPECT_LT(origin.c.at("centre"), 0.1);
        EXPECT_LT(origin.c.at("angle"), 0.03);
        EXPECT_NEAR(utm.c.at("centre"), origin.c.at("centre"), 1e-4);
        EXPECT_NEAR(utm.c.at("angle"), origin.c.at("angle"), 1e-5);
        EXPECT_NEAR(utm.c.at("pointRms"), origin.c.at("pointRms"), 1e-4);
    }
}

// The result record is the callers' 2144 bytes, returned by value into their
// storage: nothing is written behind it, and the fields they read sit at
// their offsets (the error at 16, the stop value at 2100).
TEST(Bundler, ResultRecordIsTheCallersSize)
{
    const std::string d = freshDir("record");
    makeBlock(d, R"({"block": {"strips": 1, "per_strip": 3, "points": 200},
                     "observe": {"noise": 0.0}, "perturb": {"rot_deg": 0, "centre_m": 0, "point_m": 0}})");
    constexpr size_t kRecord = 2144, kGuard = 64;
    alignas(16) unsigned char storage[kRecord + kGuard];
    std::memset(storage, 0xA5, sizeof storage);
    SbaSetInfo s = settings(2);
    // Constructed in place: the adjuster writes straight into the storage.
    new (storage) SbaResult(SbaBundleAdjust((d + "/in_cmrs.txt").c_str(), (d + "/in_pts.txt").c_str(), nullptr,
                                            (d + "/out_motion.txt").c_str(), (d + "/out_struction.txt").c_str(),
                                            (d + "/out_sbafinal.txt").c_str(), &s, d.c_str()));
    for (size_t i = kRecord; i < sizeof storage; ++i)
        ASSERT_EQ(storage[i], 0xA5) << "byte " << i << " behind the record was written";
    double error = -1;
    int32_t stop = -1;
    std::memcpy(&error, storage + 16, sizeof error);
    std::memcpy(&stop, storage + 2100, sizeof stop);
    EXPECT_EQ(stop, 1);
    EXPECT_GE(error, 0.0);
    EXPECT_LT(error, 1e-4);
    EXPECT_STREQ(reinterpret_cast<const char*>(storage + 40), "successful");
}

// Held cameras (Tilestitch's modes 1 and 2) keep their rows; with none held
// the free network keeps its first camera and one coordinate of the next.
TEST(Bundler, GaugeHoldsTheFirstCameras)
{
    const std::string d = freshDir("gauge");
    makeBlock(d, R"({"block": {"strips": 1, "per_strip": 4, "points": 400}, "observe": {"noise": 0.3},
                     "perturb": {"rot_deg": 0.2, "centre_m": 0.3, "point_m": 0.2, "keep": 2}})");
    const auto in = cameraRows(readFile(d + "/in_cmrs.txt"));
    for (int mode : {1, 2}) {
        const SbaResult r = adjust(d, settings(mode));
        ASSERT_EQ(r.termination, 0) << r.text;
        const auto out = cameraRows(readFile(d + "/out_motion.txt"));
        ASSERT_EQ(out.size(), in.size());
        for (int c = 0; c < mode; ++c)
            for (size_t k = 0; k < 17; ++k)
                EXPECT_NEAR(out[size_t(c)][k], in[size_t(c)][k], 1e-9) << "mode " << mode << " camera " << c;
        EXPECT_GT(std::fabs(out[3][14] - in[3][14]), 1e-3);
        EXPECT_LT(r.finalRms, 0.6);
    }
    const SbaResult free = adjust(d, settings(0));
    ASSERT_EQ(free.termination, 0) << free.text;
    EXPECT_EQ(free.heldCameras, 2);
    const auto out = cameraRows(readFile(d + "/out_motion.txt"));
    for (size_t k = 0; k < 17; ++k)
        EXPECT_NEAR(out[0][k], in[0][k], 1e-9);
    EXPECT_NEAR(out[1][15], in[1][15], 1e-9);   // the strip runs along Y
    EXPECT_LT(free.finalRms, 0.6);
    EXPECT_NE(readFile(d + "/out_sbafinal.txt").find("Y of camera IMG_00_001 held for the scale"), std::string::npos);
}

// Camera position priors (GPS) give the frame: no camera is held and the
// block lands on the measured positions.
TEST(Bundler, PositionPriorsGiveTheFrame)
{
    const std::string d = freshDir("priors");
    makeBlock(d, R"({"block": {"strips": 2, "per_strip": 6, "points": 1500}, "observe": {"noise": 0.5},
                     "perturb": {"rot_deg": 0.3, "centre_m": 2.0, "point_m": 1.0}})");
    const auto truth = numbers(python(d, "t = ps.load_truth(D)\nprint(' '.join('%.9f' % x for c in t['cams'] for x in c['C']))"));
    ASSERT_EQ(truth.size(), 36u);
    std::vector<double> table(truth);
    table[0] = std::nan("");   // the first camera has no measured position
    SbaSetInfo s = settings(0);
    s.cameraPositions = table.data();
    const SbaResult r = adjust(d, s);
    ASSERT_EQ(r.termination, 0) << r.text;
    EXPECT_EQ(r.heldCameras, 0);
    const std::string report = readFile(d + "/out_sbafinal.txt");
    EXPECT_NE(report.find("position_priors 11"), std::string::npos) << report;
    const auto c = compareWithTruth(d);
    EXPECT_LT(c.at("centre"), 0.05);
    EXPECT_LT(c.at("pointRms"), 0.05);
}

// Control rows at the start of the point file: group 0 keeps X, Y, Z, group 1
// X and Y, group 2 Z; tie rows move.
TEST(Bundler, ControlGroupsHoldTheirCoordinates)
{
    const std::string d = freshDir("control");
    makeBlock(d, R"({"block": {"strips": 2, "per_strip": 5, "points": 800}, "observe": {"noise": 0.4},
                     "perturb": {"rot_deg": 0.2, "centre_m": 0.5, "point_m": 0.3}})");
    SbaSetInfo s = settings(0);
    s.fixedPointCount = 3;
    s.groupEnd[0] = 3;
    s.groupEnd[1] = 5;
    s.groupEnd[2] = 7;
    const SbaResult r = adjust(d, s);
    ASSERT_EQ(r.termination, 0) << r.text;
    EXPECT_EQ(r.heldCameras, 0);
    std::istringstream in(readFile(d + "/in_pts.txt")), out(readFile(d + "/out_struction.txt"));
    std::string a, b;
    std::getline(in, a);
    for (int row = 0; row < 9; ++row) {
        std::getline(in, a);
        std::getline(out, b);
        const auto x = numbers(a), y = numbers(b.substr(b.find('\t')));
        const bool keepXY = row < 5, keepZ = row < 3 || (row >= 5 && row < 7);
        EXPECT_EQ(std::fabs(x[0] - y[0]) < 1e-9, keepXY) << row;
        EXPECT_EQ(std::fabs(x[1] - y[1]) < 1e-9, keepXY) << row;
        EXPECT_EQ(std::fabs(x[2] - y[2]) < 1e-9, keepZ) << row;
    }
}

// Rows of 12 and 7 numbers (the host's camera models 2 and 1; the latter
// with in_cal.txt) give the same adjustment and keep their layout.
TEST(Bundler, ShorterCameraRowsKeepTheirLayout)
{
    const std::string d = freshDir("layouts");
    makeBlock(d, R"({"block": {"strips": 1, "per_strip": 4, "points": 300, "pp": [12, 7]},
                     "observe": {"noise": 0.0}, "perturb": {"rot_deg": 0, "centre_m": 0, "point_m": 0}})");
    for (int n : {12, 7}) {
        python(d, "t = ps.load_truth(D)\nps.write_cameras(D + '/in_cmrs.txt', "
                  "[dict(c, strip='1') for c in t['cams']], t['K'], " + std::to_string(n) + ")\n"
                  "open(D + '/in_cal.txt', 'w').write('%f\\t0\\t%f\\n0\\t%f\\t%f\\n0\\t0\\t1\\n' % "
                  "(t['K'][0], t['K'][1], t['K'][0], t['K'][2]))");
        const SbaResult r = adjust(d, settings(2));
        EXPECT_EQ(r.termination, 0) << r.text;
        EXPECT_LT(r.initialRms, 1e-4) << n;
        EXPECT_EQ(cameraRows(readFile(d + "/out_motion.txt")).at(0).size(), size_t(n));
    }
}

// Bad input: a clear failure, unchanged outputs, empty error files, no crash.
TEST(Bundler, BadInputFailsWithItsReason)
{
    struct Case
    {
        const char* name;
        const char* cameras;
        const char* points;
        const char* reason;
    };
    const std::string cam = "3000 2000 1500 1 0 0 0 0 0 0 1 0 0 0 0 0 100 1 A\n"
                            "3000 2000 1500 1 0 0 0 0 0 0 1 0 0 0 10 0 100 1 B\n";
    const Case cases[] = {
        {"missing", nullptr, "# h\n1 2 3 2 0 1 1 1 2 2 P\n", "cannot read the camera file"},
        {"short", "3000 2000 1500 1 A\n", "", "in_cmrs.txt:1: a camera row holds 17, 12 or 7 numbers"},
        {"text", "3000 x 1500 1 0 0 0 0 0 0 1 0 0 0 0 0 100 1 A\n", "", "in_cmrs.txt:1: a camera number"},
        {"nocal", "1 0 0 0 0 0 100 1 A\n", "", "in_cal.txt, which cannot be read"},
        {"index", nullptr, "# h\n1 2 3 2 0 1 1 2 2 2 P\n", "in_pts.txt:2: an observation names a camera row"},
        {"count", nullptr, "# h\n1 2 3 3 0 1 1 1 2 2 P\n", "in_pts.txt:2: the observations do not match"},
        {"noobs", nullptr, "# h\n1 2 3 0 P\n", "no observation to adjust"},
    };
    for (const Case& c : cases) {
        const std::string d = freshDir(std::string("bad_") + c.name);
        if (c.cameras)
            writeFile(d + "/in_cmrs.txt", c.cameras);
        else if (std::string(c.name) != "missing")
            writeFile(d + "/in_cmrs.txt", cam);
        writeFile(d + "/in_pts.txt", c.points);
        writeFile(d + "/Error_numpointName.txt", "1 P 2 0 50 1 1 1\n");   // of an earlier run
        const SbaResult r = adjust(d, settings(0));
        EXPECT_EQ(r.termination, 8) << c.name;
        EXPECT_EQ(r.stop, 8) << c.name;
        EXPECT_NE(std::string(r.text).find(c.reason), std::string::npos) << c.name << ": " << r.text;
        EXPECT_EQ(readFile(d + "/Error_numpointName.txt"), "") << c.name;
        EXPECT_TRUE(std::ifstream(d + "/out_motion.txt").good()) << c.name;
    }
    // A failure after the files were read leaves the camera rows as they came.
    const std::string d = freshDir("bad_unchanged");
    writeFile(d + "/in_cmrs.txt", cam);
    writeFile(d + "/in_pts.txt", "1 2 3 0 P\n");
    adjust(d, settings(0));
    const auto out = cameraRows(readFile(d + "/out_motion.txt"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], cameraRows(cam)[1]);
    EXPECT_EQ(readFile(d + "/out_struction.txt"), "P\t1.0000000000\t2.0000000000\t3.0000000000\n");
}

// Numbers with CR LF line ends, '+' signs and exponents read as any other.
TEST(Bundler, ReadsAnyWhiteSpaceAndNumberForm)
{
    const std::string d = freshDir("forms");
    makeBlock(d, R"({"block": {"strips": 1, "per_strip": 3, "points": 200},
                     "observe": {"noise": 0.0}, "perturb": {"rot_deg": 0, "centre_m": 0, "point_m": 0}})");
    python(d, R"(
for name in ('in_cmrs.txt', 'in_pts.txt'):
    text = open(D + '/' + name).read()
    text = text.replace('\t', ' \t ').replace('\n', '\r\n').replace('3000.0000000000', '+3.0e3')
    open(D + '/' + name, 'w', newline='').write(text))");
    const SbaResult r = adjust(d, settings(2));
    EXPECT_EQ(r.termination, 0) << r.text;
    EXPECT_LT(r.initialRms, 1e-4);
    EXPECT_EQ(r.points, 200);
}

// A local adjustment: only the unmarked cameras and the points they see
// move; every other camera and point is written as read, and an observation
// of an unadjusted point is never reported as an error.
TEST(Bundler, LocalAdjustmentMovesOnlyTheFreeNeighbourhood)
{
    const std::string d = freshDir("local");
    makeBlock(d, R"({"block": {"strips": 3, "per_strip": 10, "points": 5000},
                     "observe": {"noise": 0.5, "outlier_fraction": 0.03},
                     "perturb": {"rot_deg": 0.01, "centre_m": 0.03, "point_m": 0.5, "keep": 0}})");
    const auto in = cameraRows(readFile(d + "/in_cmrs.txt"));
    ASSERT_EQ(in.size(), 30u);
    const std::set<int> free = {14, 15, 16};
    std::vector<unsigned char> held(30, 1);
    for (int c : free)
        held[size_t(c)] = 0;
    SbaSetInfo s = settings(0);
    s.heldCameras = held.data();
    const SbaResult r = adjust(d, s);
    ASSERT_EQ(r.termination, 0) << r.text;
    EXPECT_EQ(r.heldCameras, 27);

    const auto out = cameraRows(readFile(d + "/out_motion.txt"));
    ASSERT_EQ(out.size(), in.size());
    for (size_t c = 0; c < in.size(); ++c) {
        double moved = 0;
        for (size_t k = 0; k < 17; ++k)
            moved = std::max(moved, std::fabs(out[c][k] - in[c][k]));
        if (free.count(int(c)))
            EXPECT_GT(moved, 1e-3) << "free camera " << c;
        else
            EXPECT_LT(moved, 1e-9) << "held camera " << c;
    }

    // Points by row number: seen by a free camera or not, and where they went.
    std::map<int, bool> seenByFree;
    std::map<int, std::vector<double>> read;
    int number = 0;
    for (const auto& f : fieldsOf(readFile(d + "/in_pts.txt"))) {
        if (!f.empty() && f[0][0] == '#')
            continue;
        ++number;
        if (f.size() < 4)
            continue;
        read[number] = {std::stod(f[0]), std::stod(f[1]), std::stod(f[2])};
        bool any = false;
        for (int k = 0; k < std::stoi(f[3]); ++k)
            any = any || free.count(std::stoi(f[size_t(4 + 3 * k)])) > 0;
        seenByFree[number] = any;
    }
    const auto structure = fieldsOf(readFile(d + "/out_struction.txt"));
    ASSERT_EQ(structure.size(), read.size());
    int outer = 0, movedInner = 0;
    number = 0;
    for (const auto& row : read) {
        const auto& f = structure[size_t(number++)];
        double moved = 0;
        for (size_t k = 0; k < 3; ++k)
            moved = std::max(moved, std::fabs(std::stod(f[1 + k]) - row.second[k]));
        if (seenByFree[row.first]) {
            movedInner += moved > 1e-6 ? 1 : 0;
        } else {
            EXPECT_LT(moved, 1e-9) << "point " << row.first;
            ++outer;
        }
    }
    EXPECT_GT(outer, 2500);
    EXPECT_GT(movedInner, 100);

    int errors = 0;
    for (const auto& f : fieldsOf(readFile(d + "/Error_numpointName.txt"))) {
        EXPECT_TRUE(seenByFree[std::stoi(f[0])]) << "error reported on unadjusted point " << f[0];
        ++errors;
    }
    EXPECT_GT(errors, 10);
    EXPECT_EQ(r.errors, errors);
    // Ratio lines for every camera row after the fixed ones, held or not.
    EXPECT_EQ(fieldsOf(readFile(d + "/Ratio_of_errornum.txt")).size(), 30u);
}
