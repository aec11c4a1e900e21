// Plane measures and the track store, without a globe.
#include "Geodesy.h"
#include "TrackStore.h"

#include <gtest/gtest.h>

#include <earth/SpatialReference.h>

#include <cmath>

using namespace terrastage;

// UTM zones are 6 degrees wide and count from 1 at 180 W: (120.276 + 180) / 6 is 50.05, hence zone
// 51, whose middle is 51 * 6 - 183 = 123. Longitude 0 lies on a border and belongs to the zone
// east of it, 31.
TEST(Measures, ZonesAndMeridians)
{
    EXPECT_EQ(utmZone(120.276103), 51);
    EXPECT_EQ(centralMeridian(51), 123.0);
    EXPECT_EQ(utmZone(-0.5), 30);
    EXPECT_EQ(utmZone(-180.0), 1);
    EXPECT_EQ(utmZone(0.0), 31);
}

// 999.9994 still rounds to 999.999 at three decimals, so it checks the metre side right below the
// switch, and 1000.0 checks the switch itself.
TEST(Measures, LabelsTurnToKilometresAtExactlyOneThousandMetres)
{
    struct Case
    {
        double metres;
        const char* label;
    } cases[] = {{12.5, "12.500 米"},
                 {300.0, "300.000 米"},
                 {999.9994, "999.999 米"},
                 {1000.0, "1.000 千米"},
                 {1200.0, "1.200 千米"}};
    for (const Case& c : cases)
        EXPECT_EQ(lengthLabel(c.metres), c.label) << c.metres;
}

TEST(Measures, FrameCornersTurnClockwiseAroundTheCentre)
{
    std::vector<osg::Vec3d> c;
    ASSERT_TRUE(frameCorners(120.276103, 36.268442, 30.0, 5420, 3560, 0.05, c));
    ASSERT_EQ(c.size(), 4u);
    // sides 271 m and 178 m, in the zone's plane
    auto side = [&](int a, int b) {
        double ea, na, eb, nb;
        toUtm(c[a].x(), c[a].y(), 123.0, ea, na);
        toUtm(c[b].x(), c[b].y(), 123.0, eb, nb);
        return std::hypot(eb - ea, nb - na);
    };
    // 5420 and 3560 pixels at 0.05 m each give 271 m and 178 m. The sides are measured in the
    // plane of meridian 123, the middle of the centre's zone, because degrees would not give
    // metres.
    EXPECT_NEAR(side(0, 1), 271.0, 0.01);
    EXPECT_NEAR(side(1, 2), 178.0, 0.01);
    // the top edge (first to second corner) runs 30 degrees south of east
    double e0, n0, e1, n1;
    toUtm(c[0].x(), c[0].y(), 123.0, e0, n0);
    toUtm(c[1].x(), c[1].y(), 123.0, e1, n1);
    // The northing difference is taken as first minus second, so an edge that falls towards the
    // south gives a positive angle.
    EXPECT_NEAR(std::atan2(n0 - n1, e1 - e0) * 180 / M_PI, 30.0, 1e-6);
    // the centre stays where it was
    EXPECT_NEAR((c[0].x() + c[2].x()) / 2, 120.276103, 1e-7);
    // Corners 0 and 2 are opposite, so their midpoint is the frame's centre.
    EXPECT_NEAR((c[0].y() + c[2].y()) / 2, 36.268442, 1e-7);

    // southern hemisphere: around the same latitude, not shifted by the false northing
    ASSERT_TRUE(frameCorners(150.0, -33.9, 0.0, 1000, 1000, 0.1, c));
    // The frame is 100 m wide, so a corner lies about 50 m, or 0.00045 degrees, from the centre's
    // latitude. That fits the tolerance, while a false northing of 10,000 km left in would not.
    EXPECT_NEAR(c[0].y(), -33.9, 0.001);
    // a centre off the globe has no frame
    std::vector<osg::Vec3d> none;
    // Longitude, latitude and NaN are refused in turn, and the shared vector must still be empty
    // after all three.
    EXPECT_FALSE(frameCorners(200.0, 36.0, 0.0, 100, 100, 1.0, none));
    EXPECT_FALSE(frameCorners(120.0, 95.0, 0.0, 100, 100, 1.0, none));
    EXPECT_FALSE(frameCorners(NAN, 36.0, 0.0, 100, 100, 1.0, none));
    EXPECT_TRUE(none.empty());
}

TEST(Measures, AreaOfASquareOfOneHundredMetres)
{
    // 100 m sides about the zone's meridian: the area is 10,000 m2 to the
    // projection's scale (0.9996 squared)
    double e, n;
    ASSERT_TRUE(toUtm(123.0, 36.0, 123.0, e, n));
    std::vector<osg::Vec3d> corners;
    for (auto d : {osg::Vec2d(0, 0), osg::Vec2d(100, 0), osg::Vec2d(100, 100), osg::Vec2d(0, 100)}) {
        double lon, lat;
        ASSERT_TRUE(fromUtm(e + d.x(), n + d.y(), 123.0, false, lon, lat));
        corners.emplace_back(lon, lat, 0);
    }
    EXPECT_NEAR(outlineArea(corners), 10000.0, 1e-3);
    // Without the fourth corner a right triangle with two 100 m sides is left, half the square.
    corners.pop_back();
    EXPECT_NEAR(outlineArea(corners), 5000.0, 1e-3);
    // Two corners enclose nothing, so the result must be exactly 0, not merely close to it.
    corners.pop_back();
    EXPECT_EQ(outlineArea(corners), 0.0);
}

// A flight line's length: straight lines between the geocentric positions of
// consecutive points, heights included; checked against WGS84's geocentric
// formulas written out here.
TEST(Measures, ChordLengthIsTheSumOfGeocentricChords)
{
    const earth::SpatialReference* srs = earth::SpatialReference::get("wgs84");
    ASSERT_NE(srs, nullptr);
    auto ecef = [](const osg::Vec3d& p) {
        const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
        const double lon = p.x() * M_PI / 180, lat = p.y() * M_PI / 180;
        const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
        // n is the ellipsoid's radius of curvature across the meridian; the height is added along
        // the normal, and the polar axis shortens n by 1 - e2.
        return osg::Vec3d((n + p.z()) * std::cos(lat) * std::cos(lon), (n + p.z()) * std::cos(lat) * std::sin(lon),
                          (n * (1 - e2) + p.z()) * std::sin(lat));
    };
    auto reference = [&](const std::vector<osg::Vec3d>& points) {
        double total = 0;
        // Written as i + 1 < size because size() - 1 would wrap round for an empty list.
        for (size_t i = 0; i + 1 < points.size(); ++i)
            total += (ecef(points[i + 1]) - ecef(points[i])).length();
        return total;
    };
    const double km = 1000.0 / 111320.0 / std::cos(34.5 * M_PI / 180); // about 1 km of longitude at 34.5 N
    const osg::Vec3d a(114.5, 34.5, 0), b(114.5 + km, 34.5, 0), up(114.5 + km, 34.5, 100), c(114.5 + km, 34.51, 30);
    const struct
    {
        // The climb gives sqrt(1000² + 100²), about 1005 m. In "three points" the second leg is
        // 0.01 degrees of latitude, about 1110 m, which makes 2110 m with the first.
        const char* what;
        std::vector<osg::Vec3d> points;
        double about; // the length to a metre, for the reader
    } cases[] = {
        {"no point", {}, 0},
        {"one point", {a}, 0},
        {"1 km on the ground", {a, b}, 1000},
        {"the same with 100 m of climb", {a, up}, 1005},
        {"three points", {a, b, c}, 2110},
        {"back and forth", {a, b, a}, 2000},
    };
    for (const auto& t : cases) {
        const double length = chordLength(t.points, srs);
        // The tight tolerance compares with the formulas above; the loose one below compares with
        // round figures, so a slip in those formulas would show as well.
        EXPECT_NEAR(length, reference(t.points), 1e-6) << t.what;
        EXPECT_NEAR(length, t.about, 10.0) << t.what;
    }
    EXPECT_EQ(chordLength({a, b}, nullptr), 0.0); // no reference system: nothing to measure
}

// The store lives in globals that outlast a test. Each test starts from an empty map and a fresh
// mark, since addTrackPoints takes another path when the map is empty.
class TrackStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _qmap.clear();
        fungetptList = CCommFun();
    }
};

TEST_F(TrackStore, SplitsKeepEmptyPiecesButNoEmptyTail)
{
    EXPECT_EQ(splitPointTexts("a;b;"), (QStringList{"a", "b"}));
    EXPECT_EQ(splitPointTexts("a;;b"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(splitPointTexts("a"), (QStringList{"a"}));
    EXPECT_TRUE(splitPointTexts("").isEmpty());
}

TEST_F(TrackStore, NewIdsSplitKnownIdsAppendAndOneOtherTrackIsDropped)
{
    addTrackPoints("T1", "p1;p2;p3");
    EXPECT_EQ(_qmap.value("T1"), (QStringList{"p1", "p2", "p3"}));
    EXPECT_EQ(fungetptList.trackId, "T1");
    EXPECT_FALSE(fungetptList.shown);
    ASSERT_EQ(fungetptList.marks.size(), 1u);

    // The id is known, so the text is not split: "p4;p5" stays one entry and the mark is left
    // alone.
    addTrackPoints("T1", "p4;p5");
    EXPECT_EQ(_qmap.value("T1"), (QStringList{"p1", "p2", "p3", "p4;p5"}));

    addTrackPoints("T0", "q");
    EXPECT_EQ(_qmap.size(), 2);
    ASSERT_EQ(fungetptList.marks.size(), 1u);
    EXPECT_EQ(fungetptList.marks[0].trackId, "T0");
    // T0 comes first in key order but is the newest unshown track, so the loop passes over it and
    // removes T1.
    dropOtherTrack();
    EXPECT_EQ(_qmap.keys(), QStringList{"T0"});

    markShownTrack("T0");
    EXPECT_TRUE(fungetptList.shown);
    ASSERT_EQ(fungetptList.marks.size(), 1u);
    EXPECT_TRUE(fungetptList.marks[0].shown);
    // T2's new mark replaces T0's shown one. Once T2 is marked shown as well, no id is protected,
    // and T0 goes only because it sorts before T2.
    addTrackPoints("T2", "r");
    markShownTrack("T2");
    dropOtherTrack(); // no unshown mark: the first key in order goes
    EXPECT_EQ(_qmap.keys(), QStringList{"T2"});
}

TEST_F(TrackStore, RecordsReadAsPositionsOrAreSkipped)
{
    struct Case
    {
        const char* id;
        const char* text;
        bool ok;
        double lon, lat;
        int type;
    };
    // 1e300 is finite and passes as a number, but is past the 1e9 limit for types, so it becomes
    // 0. "nan" is text that strtod_l does parse, and the finite check refuses it. 3.7 loses its
    // fraction and becomes 3.
    const Case cases[] = {
        {"00001", "116.391,39.907,2", true, 116.391, 39.907, 2},
        {"00001", " 116.391 , 39.907 , 3.7 ", true, 116.391, 39.907, 3},
        {"00001", "116.391,39.907,1e300", true, 116.391, 39.907, 0}, // no icon, the position kept
        {"00001", "116.391,39.907,-1e300", true, 116.391, 39.907, 0},
        {"00001", "116.391,39.907", false, 0, 0, 0}, // a target's record names its icon
        {"00001", "116.391,x,1", false, 0, 0, 0},
        {"00001", "180.5,39.907,1", false, 0, 0, 0},
        {"00001", "116.391,nan,1", false, 0, 0, 0},
        {"plane", "116.391,39.907", true, float(116.391), float(39.907), 0},
        {"plane", "116.391", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TrackRecord r;
        EXPECT_EQ(readTrackRecord(c.id, c.text, r), c.ok) << c.text;
        if (!c.ok)
            continue;
        // Exact comparison works because the parser and the compiler round the same decimal text
        // to the same double; the plane's expected values go through float just as the reader's
        // do.
        EXPECT_EQ(r.longitude, c.lon) << c.text;
        EXPECT_EQ(r.latitude, c.lat) << c.text;
        EXPECT_EQ(r.type, c.type) << c.text;
    }
}
