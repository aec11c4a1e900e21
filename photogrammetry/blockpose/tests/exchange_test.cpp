// The adjuster's exchange files as Blockpose writes and reads them: every
// writer flow gives the adjuster zero residuals at iteration 0 on noise-free
// data with a principal point off the centre; round trips are identities;
// the EO rows, the error-point removal and the number text.
#include "blockpose/CText.h"
#include "blockpose/CVoxCube2Sb.h"
#include "blockpose/OrientationRows.h"
#include "blockpose/Rotation.h"
#include "blockpose/TextRows.h"
#include "bundler/bundler.h"
#include "compat/files.h"

#include "capturedoutput.h"
#include "photoscene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace photoscene;

namespace {

// A NumPy-made block in the records of the orientation library.
struct Scene
{
    double f = 0, x0 = 0, y0 = 0, ps = 0;
    int width = 0, height = 0;
    std::vector<POS> positions;
    std::vector<ListFormat> list;
    std::vector<PointQFJH> observations;   // x, y in mm, object point, pose
};

Scene makeScene(const std::string& d, const std::string& blockOptions, double zShift = 0)
{
    python(d, "b = ps.make_block(" + blockOptions + ")\n"
              "for c in b['cams']: c['C'] = c['C'] + [0, 0, " + std::to_string(zShift) + "]\n"
              "b['P'] = b['P'] + [0, 0, " + std::to_string(zShift) + "]\n"
              "o, _ = ps.observe(b, noise=0.0)\n"
              "ps.dump_observations(D + '/scene.txt', b, o)");
    Scene s;
    std::map<std::string, size_t> camera;
    std::istringstream in(readFile(d + "/scene.txt"));
    std::string kind;
    while (in >> kind) {
        if (kind == "intr") {
            in >> s.f >> s.x0 >> s.y0 >> s.ps >> s.width >> s.height;
        } else if (kind == "cam") {
            std::string name, strip;
            double q[4];
            POS p;
            in >> name >> strip >> q[0] >> q[1] >> q[2] >> q[3] >> p.X >> p.Y >> p.Z >> p.phi >> p.omega >> p.kappa;
            p.imageId = name;
            p.stripId = strip;
            ListFormat l;
            l.imageId = name;
            l.stripId = strip;
            l.x0 = s.x0;
            l.y0 = s.y0;
            l.focalLength = s.f;
            l.pixelSize = s.ps * 1000.0;
            l.width = s.width;
            l.height = s.height;
            camera[name] = s.positions.size();
            s.positions.push_back(p);
            s.list.push_back(l);
            PointQFJH proto;   // pose of the image, kept in its observations
            proto.qw = q[0], proto.qx = q[1], proto.qy = q[2], proto.qz = q[3];
            s.observations.push_back(proto);
        } else {
            std::string image, point;
            PointQFJH o;
            in >> image >> point >> o.x >> o.y >> o.X >> o.Y >> o.Z;
            const size_t c = camera.at(image);
            const PointQFJH& proto = s.observations[c];
            o.qw = proto.qw, o.qx = proto.qx, o.qy = proto.qy, o.qz = proto.qz;
            const POS& p = s.positions[c];
            o.imageName = image;
            o.pointName = point;
            o.imageNumber = int(c);
            o.stripId = p.stripId;
            o.focalLength = s.f;
            o.pixelSize = s.ps;
            o.imageWidth = s.width;
            o.imageHeight = s.height;
            o.x0 = s.x0;
            o.y0 = s.y0;
            o.Xs = p.X, o.Ys = p.Y, o.Zs = p.Z;
            o.phi = p.phi, o.omega = p.omega, o.kappa = p.kappa;
            o.status = kStatusAccepted;
            o.orientationMark = kPoseAdjusted;
            s.observations.push_back(o);
        }
    }
    s.observations.erase(s.observations.begin(), s.observations.begin() + long(s.positions.size()));
    return s;
}

SbaResult adjust(const std::string& d, int fixedCameras = 0, SbaSetInfo* given = nullptr)
{
    SbaSetInfo s{};
    s.fixedCameraCount = fixedCameras;
    SbaSetInfo& use = given ? *given : s;
    return SbaBundleAdjust((d + "/in_cmrs.txt").c_str(), (d + "/in_pts.txt").c_str(), nullptr,
                           (d + "/out_motion.txt").c_str(), (d + "/out_struction.txt").c_str(),
                           (d + "/out_sbafinal.txt").c_str(), &use, d.c_str());
}

std::vector<Motion> motionsOf(const std::vector<PointQFJH>& observations)
{
    std::vector<Motion> out;
    for (const PointQFJH& o : observations)
        if (out.empty() || std::none_of(out.begin(), out.end(), [&](const Motion& m) { return m.imageName == o.imageName; }))
            out.push_back(MotionFromObservation(o));
    return out;
}

const char* const kBlock = "strips=2, per_strip=3, points=400, pp=(43.0, -31.0)";

} // namespace

// Bundle runs: the Motion of an observation and both point writers give the
// adjuster the contract's model (the principal point once, upward v).
TEST(ExchangeFlows, BundleRunWritersMatchTheAdjustersModel)
{
    const std::string d = freshDir("flow_bundle");
    const Scene scene = makeScene(d, kBlock);
    CVoxCube2Sb vox;
    for (int writer = 0; writer < 3; ++writer) {
        std::vector<PointQFJH> obs = scene.observations;
        std::vector<Motion> cameras = motionsOf(obs);
        if (writer == 0)
            vox.WirteSbaPt_new1(d + "/in_pts.txt", obs, cameras, 0, 0);
        else
            vox.WirteSbaPt_new(d + "/in_pts.txt", obs, cameras, 0, writer - 1);
        vox.WriteSbaCmr_new(d + "/in_cmrs.txt", obs, cameras);
        const SbaResult r = adjust(d);
        EXPECT_EQ(r.termination, 0) << r.text;
        EXPECT_EQ(r.points, 400) << writer;
        EXPECT_LT(r.initialRms, 1e-3) << "writer " << writer;
    }
}

// The host's writers: positions and the image list (camera types 3, 2 and
// 1 with "in_cal.txt"), observations in pixels as VxTPSQFJH leaves them.
TEST(ExchangeFlows, HostWritersMatchTheAdjustersModel)
{
    const std::string d = freshDir("flow_host");
    Scene scene = makeScene(d, kBlock, 50.0);
    for (PointQFJH& o : scene.observations) {
        o.x = (o.x0 + o.x) / o.pixelSize + o.imageWidth * 0.5;
        o.y = (o.y0 + o.y) / o.pixelSize + o.imageHeight * 0.5;
    }
    CVoxCube2Sb vox;
    std::vector<PointQFJH> obs = scene.observations;
    std::stable_sort(obs.begin(), obs.end(), [](const PointQFJH& a, const PointQFJH& b) { return a.pointName < b.pointName; });
    vox.WirteSbaPt(d + "/in_pts.txt", obs, 0);
    std::vector<CameraFormat> cameras(1);
    cameras[0].focalLength = scene.f;
    cameras[0].altX0 = scene.x0;   // the first pair 0, 0: the second is used
    cameras[0].altY0 = scene.y0;
    cameras[0].pixelSizeX = cameras[0].pixelSizeY = scene.ps * 1000;
    cameras[0].width = scene.width;
    cameras[0].height = scene.height;
    vox.WriteSbaCal(d + "/in_cal.txt", cameras);
    for (int type : {3, 2, 1}) {
        vox.WriteSbaCmr(d + "/in_cmrs.txt", scene.positions, scene.list, type);
        const SbaResult r = adjust(d);
        EXPECT_EQ(r.termination, 0) << r.text;
        EXPECT_EQ(r.points, 400);
        EXPECT_LT(r.initialRms, 1e-3) << "camera type " << type;
    }

    // Round trip: held cameras come back as the same positions and angles,
    // the points as the same jmd.txt coordinates.
    ASSERT_EQ(adjust(d, 6).termination, 0);
    std::vector<POS> none;
    vox.WriteSbaEo2VxEo(d + "/out_motion.txt", "", scene.positions, 1, d);
    std::vector<std::string> lines;
    ASSERT_TRUE(blockpose::ReadTextLines((d + "/eo_Kopokhd.eo").c_str(), lines));
    ASSERT_EQ(lines.size(), 8u);
    for (size_t i = 0; i < 6; ++i) {
        const auto f = blockpose::SplitWhite(lines[i + 2]);
        double v[6];
        ASSERT_TRUE(blockpose::ReadNumbers(f, 2, 6, v)) << lines[i + 2];
        const POS& p = scene.positions[i];
        EXPECT_EQ(f[1], p.imageId.str());
        EXPECT_NEAR(v[0], p.X, 1e-6);
        EXPECT_NEAR(v[2], p.Z, 1e-6);
        EXPECT_NEAR(v[3], p.phi, 1e-6);
        EXPECT_NEAR(v[4], p.omega, 1e-6);
        EXPECT_NEAR(v[5], p.kappa, 1e-6);
    }
    vox.WirteSbaStructn2VxJmd(d + "/out_struction.txt", d + "/jmd.txt");
    std::vector<Struction> jmd;
    ASSERT_TRUE(blockpose::ReadStructionRows((d + "/jmd.txt").c_str(), jmd));
    ASSERT_EQ(jmd.size(), 400u);
    const PointQFJH& first = obs.front();
    EXPECT_EQ(jmd[0].name, first.pointName);
    EXPECT_NEAR(jmd[0].Z, first.Z, 1e-5);
}

// The control writer: groups 0 and 1 ahead of the tie points, counted in the
// settings, which the adjuster holds.
TEST(ExchangeFlows, ControlWriterMatchesTheAdjustersModel)
{
    const std::string d = freshDir("flow_control");
    const Scene scene = makeScene(d, kBlock);
    std::vector<PointQFJH> ties, controls;
    for (const PointQFJH& o : scene.observations) {
        const int n = std::stoi(o.pointName.str().substr(1));
        if (n < 4) {
            controls.push_back(o);
            controls.back().controlGroup = n < 3 ? 0 : 1;
        } else {
            ties.push_back(o);
        }
    }
    std::vector<Motion> cameras = motionsOf(scene.observations);
    SbaSetInfo settings{};
    int count = -1;
    CVoxCube2Sb vox;
    vox.WirteSbaPt_new_control(d + "/in_pts.txt", ties, controls, cameras, count, 0, settings);
    vox.WriteSbaCmr_new(d + "/in_cmrs.txt", ties, cameras);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(settings.groupEnd[0], 3);
    EXPECT_EQ(settings.groupEnd[1], 4);
    EXPECT_EQ(settings.groupEnd[2], 4);
    settings.fixedPointCount = count;
    const SbaResult r = adjust(d, 0, &settings);
    EXPECT_EQ(r.termination, 0) << r.text;
    EXPECT_EQ(r.points, 400);
    EXPECT_LT(r.initialRms, 1e-3);
    EXPECT_NE(readFile(d + "/out_sbafinal.txt").find("control_rows 3 4 4"), std::string::npos);
}

TEST(ExchangeWriters, RowsAndEdgeCases)
{
    const std::string d = freshDir("writers");
    CVoxCube2Sb vox;
    Motion m;
    m.values[0] = 3000;
    m.values[1] = 4000;
    m.values[2] = 3000;
    m.stripId = "1";
    m.imageName = "A";
    std::vector<Motion> one = {m};
    std::vector<PointQFJH> unused;
    vox.WriteSbaCmr_new(d + "/c.txt", unused, one);
    const auto f = blockpose::SplitWhite(readFile(d + "/c.txt"));
    ASSERT_EQ(f.size(), 19u);
    EXPECT_EQ(f[1], "2000.0000000000");
    EXPECT_EQ(f[2], "1500.0000000000");

    // An odd width: half of it is 2000.5, as the point rows count it.
    POS p;
    p.imageId = "A";
    p.stripId = "1";
    ListFormat l;
    l.focalLength = 13.2;
    l.pixelSize = 4.4;
    l.width = 4001;
    l.height = 3000;
    std::vector<POS> positions = {p};
    std::vector<ListFormat> list = {l};
    vox.WriteSbaCmr(d + "/host.txt", positions, list, 2);
    EXPECT_EQ(blockpose::SplitWhite(readFile(d + "/host.txt"))[1], "2000.50000000");
    std::vector<ListFormat> shortList;
    EXPECT_FALSE(vox.WriteSbaCmr(d + "/short.txt", positions, shortList, 2));

    // in_cal.txt: cy counts upward, as the point rows' v does.
    std::vector<CameraFormat> cams(1);
    cams[0].focalLength = 13.2;
    cams[0].x0 = 0.044;
    cams[0].y0 = 0.022;
    cams[0].pixelSizeX = cams[0].pixelSizeY = 4.4;
    cams[0].width = 4000;
    cams[0].height = 3000;
    vox.WriteSbaCal(d + "/in_cal.txt", cams);
    EXPECT_EQ(readFile(d + "/in_cal.txt"),
              "3000.000000\t0.000000\t2010.000000\n0.000000\t3000.000000\t1505.000000\n0.000000\t0.000000\t1.000000\n");

    // Points: one observation, marked extreme, NaN first observation, and
    // two observations on one image (one of them counted).
    auto ob = [](const char* image, const char* point, double z) {
        PointQFJH o;
        o.imageName = image;
        o.pointName = point;
        o.pixelSize = 0.004;
        o.imageWidth = 4000;
        o.imageHeight = 3000;
        o.x0 = o.y0 = 0.02;
        o.X = o.Y = 1;
        o.Z = z;
        return o;
    };
    std::vector<PointQFJH> obs = {ob("I1", "single", 5), ob("I1", "twin", 5), ob("I1", "twin", 5),
                                  ob("I1", "nan", std::nan("")), ob("I2", "nan", 5), ob("I1", "good", 5),
                                  ob("I2", "good", 5), ob("I1", "mark", kExtremePointMark),
                                  ob("I2", "mark", kExtremePointMark)};
    for (PointQFJH& o : obs)
        if (o.pointName == "mark")
            o.X = o.Y = kExtremePointMark;
    Motion mi1, mi2, unseen;
    mi1.imageName = "I1";
    mi2.imageName = "I2";
    unseen.imageName = "I3";
    std::vector<Motion> cameras = {unseen, mi1, mi2};
    vox.WirteSbaPt_new1(d + "/p.txt", obs, cameras, 1, 0);
    ASSERT_EQ(cameras.size(), 2u);   // the unobserved camera goes
    EXPECT_EQ(readFile(d + "/p.txt"), "1.000000\t1.000000\t5.000000\t2\t0\t2005.000000\t1505.000000\t1\t2005.000000\t"
                                      "1505.000000\tgood\n");
    const std::string before = readFile(d + "/p.txt");
    vox.WirteSbaPt_new(d + "/p.txt", obs, cameras, 2, 0);
    EXPECT_EQ(readFile(d + "/p.txt"), before);   // mode 2 leaves the file as it was
}

// Rotations of 10 degrees about each axis, by hand (EO files of both
// converters), and the transformed rewrite.
TEST(OrientationFiles, TenDegreeRows)
{
    const std::string d = freshDir("eo");
    const double c5 = std::cos(5 * M_PI / 180), s5 = std::sin(5 * M_PI / 180);
    writeFile(d + "/cams.txt", blockpose::CFormat(
        "1 2 3 4 5 6 7 8 9 10 1 0 0 0 100 200 300 s I0\n"
        "1 2 3 4 5 6 7 8 9 10 %.15f %.15f 0 0 0 0 0 s Ix\n"
        "1 2 3 4 5 6 7 8 9 10 %.15f 0 %.15f 0 0 0 0 s Iy\n"
        "1 2 3 4 5 6 7 8 9 10 %.15f 0 0 %.15f 0 0 0 s Iz\n", c5, s5, c5, s5, c5, s5));
    CVoxCube2Sb vox;
    std::vector<POS> none;
    vox.WriteSbaEo2VxEo_new(d + "/cams.txt", "", 3, d);
    std::vector<std::string> rad, deg;
    blockpose::ReadTextLines((d + "/eo_Kopokhd.eo").c_str(), rad);
    blockpose::ReadTextLines((d + "/eo_Koopkjd.eo").c_str(), deg);
    ASSERT_EQ(rad.size(), 6u);
    EXPECT_EQ(rad[0], "meter   rad   POK");
    EXPECT_EQ(deg[0], "meter  degree   OPK");
    EXPECT_EQ(rad[1], "StripID\tImageID\tXs\t\tYs\t\tZs\t\tPhi\t\tOmega\t\tKappa");
    // Zero angles may print as -0.000000.
    auto values = [](const std::string& line) {
        const auto f = blockpose::SplitWhite(line);
        std::vector<double> v;
        for (size_t i = 2; i < f.size(); ++i)
            v.push_back(std::stod(f[i]));
        return v;
    };
    EXPECT_EQ(values(rad[2]), (std::vector<double>{100, 200, 300, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(blockpose::SplitWhite(rad[2])[0], "s");
    EXPECT_EQ(rad[2].substr(0, 6), "s\tI0\t\t");
    auto angles = [](const std::string& line) {
        const auto f = blockpose::SplitWhite(line);
        return std::vector<double>{std::stod(f[5]), std::stod(f[6]), std::stod(f[7])};
    };
    const double r10 = 10 * M_PI / 180;
    const std::vector<std::vector<double>> wantRad = {{0, r10, 0}, {-r10, 0, 0}, {0, 0, -r10}};
    const std::vector<std::vector<double>> wantDeg = {{10, 0, 0}, {0, 10, 0}, {0, 0, -10}};
    for (int i = 0; i < 3; ++i) {
        const auto a = angles(rad[size_t(3 + i)]), b = angles(deg[size_t(3 + i)]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a[size_t(k)], wantRad[size_t(i)][size_t(k)], 1e-6) << i << " " << k;
            EXPECT_NEAR(b[size_t(k)], wantDeg[size_t(i)][size_t(k)], 1e-6) << i << " " << k;
        }
    }
    EXPECT_EQ(blockpose::SplitWhite(deg[3])[5], "10.000000");
    // The older converter reads the same rows to the same angles.
    vox.WriteSbaEo2VxEo(d + "/cams.txt", "", none, 3, d);
    std::vector<std::string> rad2;
    blockpose::ReadTextLines((d + "/eo_Kopokhd.eo").c_str(), rad2);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(angles(rad2[size_t(3 + i)])[size_t(k)], wantRad[size_t(i)][size_t(k)], 1e-6);

    // Rewrite with the identity axes writes what WriteSbaEo2VxEo_new wrote;
    // with (2, 0, 0, 2) plane positions and points are halved.
    writeFile(d + "/pts.txt", "P1 10.5 20.25 -3\n");
    float unit[4] = {1, 0, 0, 1}, twice[4] = {2, 0, 0, 2};
    vox.Rewrite_EO_struction(d + "/pts.txt", d + "/cams.txt", d, 3, unit);
    std::vector<std::string> again;
    blockpose::ReadTextLines((d + "/eo_pokhd.eo").c_str(), again);
    ASSERT_EQ(again.size(), rad.size());
    for (size_t i = 2; i < rad.size(); ++i)
        EXPECT_EQ(values(again[i]), values(rad[i])) << i;
    EXPECT_EQ(readFile(d + "/jmd.txt"), "P1\t10.500000\t20.250000\t-3.000000\n");
    vox.Rewrite_EO_struction(d + "/pts.txt", d + "/cams.txt", d, 1, twice);
    EXPECT_EQ(readFile(d + "/jmd.txt"), "P1\t5.250000\t10.125000\t-3.000000\n");
    blockpose::ReadTextLines((d + "/eo_pokhd.eo").c_str(), again);
    EXPECT_EQ(blockpose::SplitWhite(again[2]).size(), 8u);
    EXPECT_EQ(blockpose::SplitWhite(again[2])[2], "50.000000");
}

TEST(Converters, TokenisedRowsAndCounts)
{
    const std::string d = freshDir("converters");
    CVoxCube2Sb vox;
    writeFile(d + "/struct.txt", "Structure parameters:\nA 1.5 2.5 3.5\nB 4 5 6\n\n");
    // A row written at %.6lf: the structure's coordinates replace its first
    // three fields whatever their width.
    writeFile(d + "/pts.txt", "# header\n0.000001\t0.000002\t0.000003\t2\t0\t10.5\t20.5\t1\t11\t21\tA\n"
                              "7 8 9 2 0 1 2 1 3 4 B\n");
    ASSERT_TRUE(vox.ReadSbaStrct2SbaPts(d + "/struct.txt", d + "/pts.txt"));
    EXPECT_EQ(readFile(d + "/pts.txt"),
              "# header\n1.500000000000000\t2.500000000000000\t3.500000000000000\t2\t0\t10.5\t20.5\t1\t11\t21\tA\n"
              "4.000000000000000\t5.000000000000000\t6.000000000000000\t2\t0\t1\t2\t1\t3\t4\tB\n");
    writeFile(d + "/two.txt", "# h\n1 2 3 0 A\n");
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    const bool read = vox.ReadSbaStrct2SbaPts(d + "/struct.txt", d + "/two.txt");
    EXPECT_EQ(console.text().toStdString(), d + "/struct.txt与" + d + "/two.txt中是3D点个数不一致，文件不对应，返回\n");
    EXPECT_FALSE(read);
    EXPECT_EQ(readFile(d + "/two.txt"), "# h\n1 2 3 0 A\n");

    vox.WirteSbaStructn2VxJmd(d + "/struct.txt", d + "/jmd.txt");
    EXPECT_EQ(readFile(d + "/jmd.txt"), "A\t1.500000\t2.500000\t3.500000\nB\t4.000000\t5.000000\t6.000000\n");
    writeFile(d + "/motion.txt", "# no camera\n1 2 3 4 5 6 7 8 9 10 1 0 0 0 4 5 6 s A\n");
    vox.ReadSbaMotion2SbaCmr(d + "/motion.txt", d + "/cmrs.txt");
    EXPECT_EQ(readFile(d + "/cmrs.txt"), "1 2 3 4 5 6 7 8 9 10 1 0 0 0 4 5 6 s A\n");
}

TEST(ErrorPoints, RemovalTable)
{
    struct Case
    {
        const char* name;
        const char* points;
        const char* errors;
        const char* result;
    };
    const Case cases[] = {
        {"two rows of line 3", "# h\nL1\nL2\n1 2 3 4 0 1 1 2 2 2 5 3 3 7 4 4 P17\n",
         "3 P17 4 2 9 0 0 9\n3 P17 4 5 9 0 0 9\n",
         "# h\nL1\nL2\n1.000000000000000\t2.000000000000000\t3.000000000000000\t2\t0\t1.000000000000000\t"
         "1.000000000000000\t7\t4.000000000000000\t4.000000000000000\tP17\n"},
        {"three rows take three", "# h\n1 2 3 4 0 1 1 2 2 2 5 3 3 7 4 4 P17\n",
         "1 P17 4 0 9 0 0 9\n1 P17 4 2 9 0 0 9\n1 P17 4 5 9 0 0 9\n", "# h\n"},
        // Only real matches count: three rows, one of them on the point.
        {"rows without their observation", "# h\n1 2 3 4 0 1 1 2 2 2 5 3 3 7 4 4 P17\n",
         "1 P17 4 2 9 0 0 9\n1 P17 4 8 9 0 0 9\n1 P17 4 9 9 0 0 9\n",
         "# h\n1.000000000000000\t2.000000000000000\t3.000000000000000\t3\t0\t1.000000000000000\t1.000000000000000"
         "\t5\t3.000000000000000\t3.000000000000000\t7\t4.000000000000000\t4.000000000000000\tP17\n"},
        // The row keeps its own name, not the error row's.
        {"name", "# h\n1 2 3 3 0 1 1 2 2 2 5 3 3 REAL\n", "1 OTHER 3 2 9 0 0 9\n",
         "# h\n1.000000000000000\t2.000000000000000\t3.000000000000000\t2\t0\t1.000000000000000\t1.000000000000000"
         "\t5\t3.000000000000000\t3.000000000000000\tREAL\n"},
        // A file without header counts from its first line.
        {"no header", "1 2 3 3 0 1 1 2 2 2 5 3 3 P\n\n9 9 9 2 0 1 1 1 2 2 Q\n", "1 P 3 0 9 0 0 9\n",
         "1.000000000000000\t2.000000000000000\t3.000000000000000\t2\t2\t2.000000000000000\t2.000000000000000"
         "\t5\t3.000000000000000\t3.000000000000000\tP\n\n9 9 9 2 0 1 1 1 2 2 Q\n"},
        {"no errors", "# h\n1 2 3 2 0 1 1 1 2 2 P\n", "", "# h\n1 2 3 2 0 1 1 1 2 2 P\n"},
    };
    CVoxCube2Sb vox;
    for (const Case& c : cases) {
        const std::string d = freshDir("errors");
        writeFile(d + "/in_pts.txt", c.points);
        writeFile(d + "/Error_numpointName.txt", c.errors);
        vox.Fun_DeletErrorPts(d + "/in_pts.txt", d + "/Error_numpointName.txt");
        EXPECT_EQ(readFile(d + "/in_pts.txt"), c.result) << c.name;
        EXPECT_FALSE(std::ifstream(d + "/in_pts.txt.tmp").good()) << c.name;
    }
    std::vector<ErrotPts> rows = {{9, "X", 1, 1}};
    vox.ReadErrorPts("/nonexistent/Error_numpointName.txt", rows);
    EXPECT_EQ(rows.size(), 1u);   // an unreadable file changes nothing
}

// Number text stays in the C locale under a host locale with a decimal comma.
TEST(ExchangeWriters, NumbersInTheCLocale)
{
    const std::string d = freshDir("locale");
    if (std::system(("localedef -i de_DE -f UTF-8 '" + d + "/de_DE.UTF-8' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no German locale source";
    setenv("LOCPATH", d.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");
    CVoxCube2Sb vox;
    Motion m;
    m.values[0] = 1.5;
    m.imageName = "A";
    std::vector<Motion> one = {m};
    std::vector<PointQFJH> unused;
    vox.WriteSbaCmr_new(d + "/c.txt", unused, one);
    std::vector<Struction> back;
    writeFile(d + "/s.txt", "P 1.25 2.5 3.75\n");
    blockpose::ReadStructionRows((d + "/s.txt").c_str(), back);
    std::string fast;
    blockpose::AppendFixed(fast, 1.5, 6);
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(fast, "1.500000");
    EXPECT_EQ(readFile(d + "/c.txt").substr(0, 13), "1.5000000000\t");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Y, 2.5);
}

// The point file's numbers are appended without a format string: the same
// text as "%.6lf" / "%.15lf" / "%d", ties, NaN and infinities included.
TEST(ExchangeWriters, AppendedNumbersAreThePrintfOnes)
{
    for (double v : {0.0, -0.0, 0.5, 1.5, 2.5, 0.125, 0.0000005, 0.0000015, -123456.0000005, 2012.4999999999998,
                     1e300, -1e-300, 5e-324, std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        for (int digits : {6, 15}) {
            std::string text = "x";
            blockpose::AppendFixed(text, v, digits);
            EXPECT_EQ(text, "x" + blockpose::CFormat("%.*lf", digits, v)) << v;
        }
    }
    for (int v : {0, -1, 7, 2147483647, -2147483647 - 1}) {
        std::string text;
        blockpose::AppendInt(text, v);
        EXPECT_EQ(text, blockpose::CFormat("%d", v));
    }
}

// Lines read at once are the lines CStdioFile::ReadString gives.
TEST(ExchangeWriters, LinesReadAsTheTextFileGivesThem)
{
    const std::string d = freshDir("lines");
    const std::vector<std::string> contents{"", "x\n", "a\r\n\nb\tc\r\n\xb2\xe2\xca\xd4 1.5\nlast", "\n\n", "only\r"};
    for (size_t k = 0; k < contents.size(); ++k) {
        const std::string path = d + "/f" + std::to_string(k) + ".txt";
        writeFile(path, contents[k]);
        std::vector<std::string> expected;
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeText));
        CString line;
        while (file.ReadString(line))
            expected.push_back(line.str());
        std::vector<std::string> lines{"stale"};
        ASSERT_TRUE(blockpose::ReadTextLines(path.c_str(), lines));
        EXPECT_EQ(lines, expected) << "file " << k;
    }
    std::vector<std::string> lines{"stale"};
    EXPECT_FALSE(blockpose::ReadTextLines((d + "/absent.txt").c_str(), lines));
    EXPECT_TRUE(lines.empty());
}

namespace {

// Per-image lists of a noise-free scene as the track intersections take
// them: every image oriented, every observation fresh (status -1, no object
// point), sorted by point name; `truth` keeps the object points.
struct Tracks
{
    std::vector<std::vector<PointQFJH>> lists;
    std::map<std::string, std::array<double, 3>> truth;
    std::map<std::string, int> views;
    std::map<std::string, int> strips;   // strips that see the point
};

Tracks freshTracks(const Scene& s)
{
    Tracks t;
    std::map<std::string, size_t> image;
    for (PointQFJH o : s.observations) {
        t.truth[o.pointName.str()] = {o.X, o.Y, o.Z};
        ++t.views[o.pointName.str()];
        o.X = o.Y = o.Z = -10000.0;
        o.status = kStatusNone;
        o.refinedFocal = o.focalLength / o.pixelSize;
        if (!image.count(o.imageName.str())) {
            image[o.imageName.str()] = t.lists.size();
            t.lists.emplace_back();
        }
        t.lists[image[o.imageName.str()]].push_back(o);
    }
    for (auto& l : t.lists)
        std::sort(l.begin(), l.end(), [](const PointQFJH& a, const PointQFJH& b) { return a.pointName < b.pointName; });
    std::map<std::string, std::set<std::string>> strips;
    for (const PointQFJH& o : s.observations)
        strips[o.pointName.str()].insert(o.stripId.str());
    for (const auto& [name, set] : strips)
        t.strips[name] = int(set.size());
    return t;
}

double distanceTo(const PointQFJH& o, const std::array<double, 3>& X)
{
    return std::sqrt((o.X - X[0]) * (o.X - X[0]) + (o.Y - X[1]) * (o.Y - X[1]) + (o.Z - X[2]) * (o.Z - X[2]));
}

} // namespace

// The pair steps: two observations of a point in two oriented images give
// the point; a pair they reject (no base, an observation 5 mm off) leaves
// both observations exactly as they were.
TEST(Intersections, PairStepsFindThePointOrLeaveThePairAlone)
{
    const std::string d = freshDir("pairs");
    const Scene s = makeScene(d, kBlock);
    Tracks t = freshTracks(s);
    // A point of the first image that the last image sees too (another strip).
    const std::vector<PointQFJH>& first = t.lists.front();
    const std::vector<PointQFJH>& last = t.lists.back();
    PointQFJH a, b;
    for (const PointQFJH& o : first) {
        const auto hit = std::find_if(last.begin(), last.end(), [&](const PointQFJH& p) { return p.pointName == o.pointName; });
        if (hit != last.end()) {
            a = o;
            b = *hit;
            break;
        }
    }
    ASSERT_FALSE(a.pointName.str().empty());
    const auto X = t.truth.at(a.pointName.str());
    CVoxCube2Sb vox;
    struct Step
    {
        const char* name;
        std::function<bool(PointQFJH&, PointQFJH&)> run;
        bool rejectsNoBase;
        double rejectedError;   // mm added to one image x that the step must reject
    };
    const Step steps[] = {
        {"without plane", [&](PointQFJH& p, PointQFJH& q) { return vox.CalulateXYZ_QFJH_new(p, q, 1.0); }, true, 5.0},
        {"gps", [&](PointQFJH& p, PointQFJH& q) { return vox.CalulateXYZ_QFJH_new_GPS(p, q); }, false, 30.0},
    };
    for (const Step& step : steps) {
        PointQFJH p = a, q = b;
        ASSERT_TRUE(step.run(p, q)) << step.name;
        EXPECT_LT(distanceTo(p, X), 1e-6) << step.name;
        EXPECT_LT(distanceTo(q, X), 1e-6) << step.name;
        EXPECT_EQ(p.status, kStatusNone) << step.name;   // the callers set it
        // Rejections: both observations keep what they held.
        PointQFJH written = p;
        PointQFJH wrong = q;
        wrong.x += step.rejectedError;
        EXPECT_FALSE(step.run(p, wrong)) << step.name;
        EXPECT_EQ(p.X, written.X) << step.name;
        EXPECT_EQ(wrong.X, written.X) << step.name;
        if (step.rejectsNoBase) {
            PointQFJH above = q;
            above.Xs = p.Xs;
            above.Ys = p.Ys;
            above.Zs = p.Zs + 10;
            EXPECT_FALSE(step.run(p, above)) << step.name;
        }
    }
}

// The track intersections of the three variants on the whole block: every
// track gets its point and status 6666, except one observation 5 mm (1,100
// px) off, 30 mm for the GPS variant's 2000 px limit: its pairs fail, the
// check rejects it (status -1, no point written), and the other observations
// of its track still take the true point.
TEST(Intersections, TracksAcceptOnlyTheObservationsThatFit)
{
    const std::string d = freshDir("tracks");
    const Scene s = makeScene(d, kBlock);
    CVoxCube2Sb vox;
    double ground[4] = {0, 0, 1, 0};
    struct Variant
    {
        const char* name;
        double error;
        std::function<void(std::vector<std::vector<PointQFJH>>&)> run;
    };
    const Variant variants[] = {
        {"without plane", 5.0, [&](std::vector<std::vector<PointQFJH>>& l) { vox.QFJH_new(l, 1.0); }},
        {"plane", 5.0, [&](std::vector<std::vector<PointQFJH>>& l) { vox.QFJH_new(l, 0.0, ground); }},
        {"gps", 30.0, [&](std::vector<std::vector<PointQFJH>>& l) { vox.QFJH_new_GPS(l, 0.0); }},
    };
    for (const Variant& v : variants) {
        Tracks t = freshTracks(s);
        // The wrong observation: in the first image, of a point seen three
        // times or more and only along the first strip, so that the error
        // (across the strip) lies across every pair's epipolar lines. Along
        // them a pair cannot see it: the ray pair still meets, higher or lower.
        PointQFJH* wrong = nullptr;
        for (PointQFJH& o : t.lists.front())
            if (t.views.at(o.pointName.str()) >= 3 && t.strips.at(o.pointName.str()) == 1) {
                wrong = &o;
                break;
            }
        ASSERT_NE(wrong, nullptr);
        wrong->x += v.error;
        const std::string wrongPoint = wrong->pointName.str(), wrongImage = wrong->imageName.str();
        v.run(t.lists);
        int accepted = 0, rejected = 0;
        for (const auto& l : t.lists)
            for (const PointQFJH& o : l) {
                if (t.views.at(o.pointName.str()) < 2)
                    continue;
                if (o.pointName.str() == wrongPoint && o.imageName.str() == wrongImage) {
                    EXPECT_EQ(o.status, kStatusNone) << v.name;
                    EXPECT_EQ(o.X, -10000.0) << v.name;
                    ++rejected;
                    continue;
                }
                EXPECT_EQ(o.status, kStatusAccepted) << v.name << " " << o.imageName.str() << " " << o.pointName.str();
                EXPECT_LT(distanceTo(o, t.truth.at(o.pointName.str())), 1e-5) << v.name << " " << o.pointName.str();
                ++accepted;
            }
        EXPECT_EQ(rejected, 1) << v.name;
        EXPECT_GT(accepted, 1000) << v.name;
    }
}

// The attitude turned back from the block's axes: with a quarter turn (either
// way) or a half turn between the block's plane axes and the ground's, the
// orientation files hold the ground pose and jmd.txt the ground points
// (NumPy reference: the same cameras and points on the ground frame).
TEST(OrientationFiles, TurnedAxesGiveTheGroundPose)
{
    const std::string d = freshDir("turnback");
    const struct { const char* name; float axes[4]; } turns[] = {
        {"left", {0, 1, -1, 0}}, {"right", {0, -1, 1, 0}}, {"half", {-1, 0, 0, -1}}, {"none", {1, 0, 0, 1}}};
    CVoxCube2Sb vox;
    for (const auto& turn : turns) {
        const std::string dir = d + "/" + turn.name;
        std::filesystem::create_directories(dir);
        python(d, std::string("import blockproject as bp\nfrom scipy.spatial.transform import Rotation\n"
                              "A = np.array([") + std::to_string(turn.axes[0]) + "," + std::to_string(turn.axes[1]) +
                      "," + std::to_string(turn.axes[2]) + "," + std::to_string(turn.axes[3]) + R"(]).reshape(2, 2)
M = np.eye(3); M[:2, :2] = A
rng = np.random.default_rng(11)
rows, truth = [], []
for i, kappa in enumerate([0.0, 1.0, -2.5, 3.0]):
    R = Rotation.from_euler('zyx', [kappa, *rng.normal(0, 0.08, 2)]).as_matrix().T   # world to camera
    C = np.array([500.0 + 40 * i, 300.0 - 25 * i, 120.0 + i])
    q = ps.file_quaternion(R @ M.T)
    rows.append(''.join('%.15f\t' % x for x in [3000, 2000, 1500, 1, 0, 0, 0, 0, 0, 0, *q, *(M @ C)]) + '1\tI%d\n' % i)
    truth.append((C, R))
open(')" + dir + R"(/cams.txt', 'w').write(''.join(rows))
P = np.array([[510.0, 290.0, 3.5], [560.0, 240.0, -4.25]])
open(')" + dir + R"(/pts.txt', 'w').write(''.join('P%d\t%.10f\t%.10f\t%.10f\n' % (k, *(M @ p)) for k, p in enumerate(P)))
np.save(')" + dir + R"(/truth.npy', np.array([np.concatenate([C, R.ravel()]) for C, R in truth]))
np.save(')" + dir + R"(/points.npy', P))");
        float axes[4] = {turn.axes[0], turn.axes[1], turn.axes[2], turn.axes[3]};
        vox.Rewrite_EO_struction((dir + "/pts.txt").c_str(), (dir + "/cams.txt").c_str(), dir.c_str(), 3, axes);
        const auto v = numbers(python(d, R"(import blockproject as bp
from scipy.spatial.transform import Rotation
eo = bp.read_eo(')" + dir + R"(/eo_pokhd.eo')
t = np.load(')" + dir + R"(/truth.npy')
dc = max(np.linalg.norm(eo['I%d' % i][0] - t[i, :3]) for i in range(len(t)))
da = max(np.degrees(Rotation.from_matrix(eo['I%d' % i][1] @ t[i, 3:].reshape(3, 3)).magnitude()) for i in range(len(t)))
P = np.load(')" + dir + R"(/points.npy')
J = np.array([[float(x) for x in l.split()[1:4]] for l in open(')" + dir + R"(/jmd.txt')])
print(len(eo), dc, da, np.abs(J - P).max()))"));
        ASSERT_EQ(v.size(), 4u) << turn.name;
        EXPECT_EQ(v[0], 4) << turn.name;
        EXPECT_LT(v[1], 1e-5) << turn.name << ": centres, m";
        EXPECT_LT(v[2], 1e-4) << turn.name << ": attitudes, degrees";
        EXPECT_LT(v[3], 1e-5) << turn.name << ": points, m";
    }
}
