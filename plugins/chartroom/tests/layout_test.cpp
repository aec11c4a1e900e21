// The page maths: the cut-out rectangle, the frames, the scale bar's numbers
// (ground distance from cs2cs), the graticule's lines and labels, the legend
// palette and the template names that may become files.
#include "ChartLayout.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace chartroom;

namespace {

// Easting of a longitude, latitude in a UTM zone, by cs2cs.
double cs2csEasting(double lon, double lat, int zone)
{
    QProcess p;
    p.start("cs2cs", {"+proj=longlat", "+datum=WGS84", "+to", "+proj=utm", QString("+zone=%1").arg(zone),
                      "+datum=WGS84", "-f", "%.6f"});
    p.write(QString("%1 %2\n").arg(lon, 0, 'f', 6).arg(lat, 0, 'f', 6).toUtf8());
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(10000));
    return QString(p.readAllStandardOutput()).split(QRegExp("\\s+"), Qt::SkipEmptyParts).value(0).toDouble();
}

} // namespace

TEST(ChartLayout, CropIsTheSameForEitherCornerOrderAndRefusesTinyPicks)
{
    struct Case { double x1, y1, x2, y2; QRect crop; };
    const Case cases[] = {
        {100.7, 300.2, 400.9, 100.1, QRect(100, 600 - 300, 300, 200)},
        {400.9, 100.1, 100.7, 300.2, QRect(100, 600 - 300, 300, 200)},
        {10, 590, 20, 580, QRect(10, 10, 10, 10)},
        {10, 10, 11.5, 300, QRect()},   // 1 px wide
        {10, 10, 300, 10, QRect()},     // no height
    };
    for (const Case& c : cases)
        EXPECT_EQ(captureCrop(c.x1, c.y1, c.x2, c.y2, 600), c.crop) << c.x1 << "," << c.y1;
}

TEST(ChartLayout, FramesCentreTheMapWith100And150PixelMargins)
{
    const PageFrames f = pageFrames(800, 600, 201, 100);
    EXPECT_EQ(f.mapPos, QPointF(299.5, 250));
    EXPECT_EQ(f.outer, QRect(149, 100, 501, 400));
    EXPECT_EQ(f.inner, QRect(199, 150, 401, 300));
}

TEST(ChartLayout, ScaleBarLabelsComeFromTheUtmEastingsOfTheCorners)
{
    // Corners (116.05, 40.05) and (116.35, 39.75): zone 50 of the second.
    const double e1 = cs2csEasting(116.05, 40.05, 50), e2 = cs2csEasting(116.35, 39.75, 50);
    ASSERT_GT(e1, 100000.0);
    const double d = std::fabs(e2 - e1);
    ASSERT_GT(d, 20000.0);
    ASSERT_LT(d, 30000.0);
    const int w = 600, pixels = 200;
    const ScaleBar bar = scaleBar(d, w, pixels, false, QStringLiteral("米"));
    const long long n = static_cast<long long>(d / w * pixels);
    EXPECT_EQ(bar.segment, 25);
    EXPECT_EQ(bar.labels, (QStringList{"0", QString::number(n / 4), QString::number(n / 2), QString::number(n) + "米"}));
    EXPECT_EQ(bar.tickX[3], 200);

    struct Case { double ground; int w, pixels; bool km; QStringList labels; int segment; };
    const Case cases[] = {
        {1234.9, 100, 100, false, {"0", "308", "617", "1234米"}, 12},
        {900.0, 100, 100, true, {"0", "0", "0", "0千米"}, 12},
        {20000.0, 200, 203, true, {"0", "5", "10", "20千米"}, 25},  // 20.3 km, a 200 px bar
        {5000.0, 100, 7, false, {"0", "87", "175", "350米"}, 0},
    };
    for (const Case& c : cases) {
        const ScaleBar b = scaleBar(c.ground, c.w, c.pixels, c.km, c.km ? "千米" : "米");
        EXPECT_EQ(b.labels, c.labels) << c.ground;
        EXPECT_EQ(b.segment, c.segment);
    }
}

TEST(ChartLayout, GraticuleLinesAndLabels)
{
    struct Case { double lon1, lat1, lon2, lat2, step; QStringList meridians, parallels; };
    const Case cases[] = {
        {116.05, 40.05, 116.35, 39.75, 0.1, {"116.1 E", "116.2 E", "116.3 E"}, {"40 N", "39.9 N", "39.8 N"}},
        // corners in the other order: the same lines
        {116.35, 39.75, 116.05, 40.05, 0.1, {"116.1 E", "116.2 E", "116.3 E"}, {"40 N", "39.9 N", "39.8 N"}},
        // a meridian on the west edge is skipped, one on the east edge too
        {116.0, 40.0, 116.3, 39.8, 0.1, {"116.1 E", "116.2 E"}, {"40 N", "39.9 N"}},
        // west and south of zero
        {-0.25, 0.15, 0.15, -0.25, 0.1, {"0.2 W", "0.1 W", "0 E", "0.1 E"}, {"0.1 N", "0 N", "0.1 S", "0.2 S"}},
    };
    for (const Case& c : cases) {
        Graticule g;
        QString why;
        ASSERT_TRUE(graticule(c.lon1, c.lat1, c.lon2, c.lat2, QPointF(100, 50), 300, 300, c.step, c.step, &g, &why));
        QStringList m, p;
        for (const auto& l : g.meridians)
            m << l.label;
        for (const auto& l : g.parallels)
            p << l.label;
        EXPECT_EQ(m, c.meridians) << c.lon1;
        EXPECT_EQ(p, c.parallels) << c.lat1;
    }
    // Page places of the first case: 1000 px per degree, first meridian
    // 50 px right of the map's left edge, parallels from the 50 px offset.
    Graticule g;
    QString why;
    ASSERT_TRUE(graticule(116.05, 40.05, 116.35, 39.75, QPointF(100, 50), 300, 300, 0.1, 0.1, &g, &why));
    EXPECT_NEAR(g.meridians[0].page, 100 + 49, 1.0);
    EXPECT_NEAR(g.meridians[1].page - g.meridians[0].page, 100, 1.0);
    EXPECT_NEAR(g.parallels[0].page, 50 + 49, 1.0);

    // A wide map (400 x 200 px over 0.3 x 0.3 degrees): meridians follow the
    // horizontal scale, parallels the vertical one.
    ASSERT_TRUE(graticule(116.05, 40.05, 116.35, 39.75, QPointF(100, 50), 400, 200, 0.1, 0.1, &g, &why));
    EXPECT_NEAR(g.meridians[0].page, 100 + 400 * 0.05 / 0.3, 1.0);
    EXPECT_NEAR(g.meridians[1].page - g.meridians[0].page, 400 * 0.1 / 0.3, 1.0);
    EXPECT_NEAR(g.parallels[0].page, 50 + 200 * 0.05 / 0.3, 1.0);
    EXPECT_NEAR(g.parallels[1].page - g.parallels[0].page, 200 * 0.1 / 0.3, 1.0);

    // Steps that are no whole number of pixels (240 x 160 px over a few
    // kilometres, the dialog's 0.001 degree): every line where its value is.
    ASSERT_TRUE(graticule(109.93, 30.047, 110.07, 29.953, QPointF(150, 150), 240, 160, 0.001, 0.001, &g, &why));
    ASSERT_EQ(g.meridians.size(), 139u);
    ASSERT_EQ(g.parallels.size(), 94u);
    for (const auto& m : g.meridians)
        EXPECT_NEAR(m.page, 150 + (m.degrees - 109.93) * 240 / 0.14, 0.01) << m.label.toStdString();
    for (const auto& p : g.parallels)
        EXPECT_NEAR(p.page, 150 + (30.047 - p.degrees) * 160 / 0.094, 0.01) << p.label.toStdString();
}

TEST(ChartLayout, GraticuleRefusesBadIntervalsAndEmptyCornersAndCapsLines)
{
    Graticule g;
    QString why;
    for (double step : {0.0, -0.1, std::nan("")}) {
        EXPECT_FALSE(graticule(116, 40, 117, 39, QPointF(), 300, 300, step, 0.1, &g, &why)) << step;
        EXPECT_FALSE(graticule(116, 40, 117, 39, QPointF(), 300, 300, 0.1, step, &g, &why)) << step;
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_FALSE(graticule(116, 40, 116, 39, QPointF(), 300, 300, 0.1, 0.1, &g, &why));
    EXPECT_FALSE(graticule(116, 40, 117, 40, QPointF(), 300, 300, 0.1, 0.1, &g, &why));
    ASSERT_TRUE(graticule(100, 40, 120, 20, QPointF(), 300, 300, 0.000001, 0.000001, &g, &why));
    EXPECT_EQ(g.meridians.size(), size_t(kMaxGraticuleLines));
    EXPECT_EQ(g.parallels.size(), size_t(kMaxGraticuleLines));
}

TEST(ChartLayout, PaletteAndFallbackColour)
{
    EXPECT_EQ(categoryColour(0), QColor(255, 0, 0));
    EXPECT_EQ(categoryColour(14), QColor(127, 127, 127));
    EXPECT_EQ(categoryColour(21), QColor(51, 51, 51));
    for (int code : {-1, 22, 1000})
        EXPECT_EQ(categoryColour(code), QColor(192, 192, 192)) << code;
}

TEST(ChartLayout, TemplateNamesThatMayBecomeFiles)
{
    for (const char* good : {"t1", "北京 2026", "a_b-c"})
        EXPECT_TRUE(validTemplateName(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", " ", "../x", "a/b", "a\\b", "..", ".hidden", " t1", "t1 ", "a:b", "x\ny"})
        EXPECT_FALSE(validTemplateName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(validTemplateName(QString(65, 'a')));
}
