// The board radiance: vertex reading, corner ordering, the inner rectangle,
// and the corrected mean against NumPy on band images made at test time.
#include "boardfixture.h"
#include "boardradiance.h"
#include "skylookprocessing/bandcalibration.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace boardradiance;

// Truncation is not rounding down: -3.7 becomes -3 and -0.5 becomes 0. In "1,2,3" the last field
// is taken as y and the middle one is ignored. A single number, letters and "nan" are refused, and
// the coordinates are then not checked.
TEST(BoardRadiance, VertexStringsAreTruncatedTowardZero)
{
    struct Case {
        const char* text;
        bool ok;
        int x, y;
    } cases[] = {{"12.9,-0.5", true, 12, 0}, {"512,300.5", true, 512, 300}, {"-3.7,4", true, -3, 4},
                 {"1,2,3", true, 1, 3}, {"7", false, 0, 0}, {"a,b", false, 0, 0}, {"nan,1", false, 0, 0}};
    for (const Case& c : cases) {
        int x = 0, y = 0;
        EXPECT_EQ(parseVertex(c.text, x, y), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(x, c.x) << c.text;
            EXPECT_EQ(y, c.y) << c.text;
        }
    }
}

TEST(BoardRadiance, CornersDoNotDependOnDrawingOrder)
{
    // Upper-left (10,20), upper-right (110,22), lower-right (112,90), lower-left (8,88).
    const int px[4] = {10, 110, 112, 8}, py[4] = {20, 22, 90, 88};
    // Each row lists indices into px and py: {1, 2, 3, 0} starts the outline at the upper right,
    // {3, 2, 1, 0} runs round it the other way.
    const int orders[][4] = {{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 0, 1}, {3, 2, 1, 0}, {0, 3, 2, 1}};
    for (const auto& o : orders) {
        int x[4], y[4];
        for (int i = 0; i < 4; ++i) {
            x[i] = px[o[i]];
            y[i] = py[o[i]];
        }
        // The result is the rectangle inside the four edges: the larger of the left x values (10
        // and 8), the smaller of the right ones (110 and 112), the larger top y (20 and 22) and
        // the smaller bottom y (90 and 88).
        const BoardRect r = changeRationalCoordinate(sortQuadVertices(x, y));
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.right, 110);
        EXPECT_EQ(r.top, 22);
        EXPECT_EQ(r.bottom, 88);
    }
    // Equal x on the left: both edges still get two different vertices.
    const int ex[4] = {5, 5, 50, 60}, ey[4] = {40, 10, 12, 45};
    // The left pair is (5,40) and (5,10), where x cannot decide, so the smaller y is the upper
    // vertex.
    const BoardQuad q = sortQuadVertices(ex, ey);
    EXPECT_EQ(q.upperLeft[1], 10);
    EXPECT_EQ(q.lowerLeft[1], 40);
    EXPECT_EQ(q.upperRight[0], 50);
    EXPECT_EQ(q.lowerRight[0], 60);
    // A skewed board whose left edge lies above its right edge holds no pixel.
    const int sx[4] = {0, 0, 100, 100}, sy[4] = {0, 10, 50, 60};
    // The left edge spans y 0 to 10 and the right edge 50 to 60, so the top would be 50 and the
    // bottom 10.
    EXPECT_TRUE(changeRationalCoordinate(sortQuadVertices(sx, sy)).isEmpty());
}

class BoardImages : public ::testing::Test
{
protected:
    // The band images are made once for the whole suite, and the tests just read them. Each folder
    // serves a purpose: "flat" has a radiance known by hand, "real" has vignetting and uneven
    // pixels, "dark" has a DN of 50 under a black level of 64, and "nometa" lacks the metadata of
    // its third band.
    static void SetUpTestSuite()
    {
        dir = suitetest::freshDir("board");
        ASSERT_TRUE(boardfixture::makeBands(dir + "/flat"));
        ASSERT_TRUE(boardfixture::makeBands(dir + "/real", {"--size", "200x300", "--dn", "random", "--poly",
                                                            "1,1e-4,2e-6,-1e-9,0,0,0", "--cal", "1.05,0.51,0.01",
                                                            "--exposure", "0.0021", "--gain", "1.02", "--black",
                                                            "1088", "--centre", "101,149.75"}));
        ASSERT_TRUE(boardfixture::makeBands(dir + "/dark", {"--size", "64x64", "--dn", "50", "--black", "64"}));
        ASSERT_TRUE(boardfixture::makeBands(dir + "/nometa", {"--size", "64x64", "--skip-meta", "2"}));
    }
    // Static because SetUpTestSuite runs before a fixture object exists.
    static QString dir;
};
QString BoardImages::dir;

TEST_F(BoardImages, ConstantBoardGivesTheHandCheckedRadiance)
{
    // DN 1000, calibration 2,0.001,0, exposure 1, gain 1, no vignetting: 1000 / 2.
    for (const QString& path : boardfixture::bandPaths(dir + "/flat")) {
        double mean = 0;
        QString error;
        // The vertex 400.5 is truncated to 400. The board is uniform, so the mean does not depend
        // on the exact rectangle.
        ASSERT_TRUE(bandRadiance(path, {"100,100", "400.5,100", "400,500", "100,500"}, mean, &error))
            << error.toStdString();
        EXPECT_DOUBLE_EQ(mean, 500.0);
    }
}

TEST_F(BoardImages, VignettedBoardMatchesNumPyOnTheImagesOwnSize)
{
    // The images are 200 x 300: the rows are 200 wide, not 1080.
    const QStringList paths = boardfixture::bandPaths(dir + "/real");
    double mean = 0;
    QString error;
    ASSERT_TRUE(bandRadiance(paths[1], {"20,30", "150,30", "150,250", "20,250"}, mean, &error)) << error.toStdString();
    // The tolerance is relative, one part in 1e9, which leaves room for a different order of
    // summation but not for a pixel row too many or too few.
    EXPECT_NEAR(mean, boardfixture::numpyMean(paths[1], 20, 30, 150, 250), 1e-9 * mean);

    // A board drawn partly beside the image counts the pixels on it only,
    // past the left and top edges as past the right and bottom ones.
    struct Case {
        QStringList vertices;
        // The expected bounds are inclusive, so on a 200 x 300 image they end at 199 and 299. A
        // vertex at x = 200 is already one past the edge and is cut to 199, while -40 is cut to 0.
        int left, top, right, bottom;
    } cases[] = {{{"-40,-10", "150,-10", "150,250", "-40,250"}, 0, 0, 150, 250},
                 {{"120,200", "260,200", "260,350", "120,350"}, 120, 200, 199, 299},
                 {{"30,40", "200,40", "200,120", "30,120"}, 30, 40, 199, 120},
                 {{"30,40", "90,40", "90,300", "30,300"}, 30, 40, 90, 299}};
    for (const Case& c : cases) {
        ASSERT_TRUE(bandRadiance(paths[1], c.vertices, mean, &error)) << error.toStdString();
        EXPECT_NEAR(mean, boardfixture::numpyMean(paths[1], c.left, c.top, c.right, c.bottom), 1e-9 * mean)
            << c.vertices.join(";").toStdString();
    }
}

TEST_F(BoardImages, NoValidRadianceIsRefusedWithTheReason)
{
    const QStringList flat = boardfixture::bandPaths(dir + "/flat");
    struct Case {
        QString path;
        QStringList vertices;
        QString error;
    } cases[] = {
        {flat[0], {"2000,2000", "2100,2000", "2100,2100", "2000,2100"}, kInvalidRadiance}, // beside the image
        {flat[0], {"0,0", "0,10", "100,50", "100,60"}, kInvalidRadiance},                   // no pixel inside
        {boardfixture::bandPaths(dir + "/dark")[0], {"1,1", "30,1", "30,30", "1,30"}, kInvalidRadiance},
        {boardfixture::bandPaths(dir + "/nometa")[2], {"1,1", "30,1", "30,30", "1,30"}, "IMG_0001_720nm.tif"},
        {dir + "/missing.tif", {"1,1", "30,1", "30,30", "1,30"}, "missing.tif"},
        {flat[0], {"1,1", "30,1", "30,30"}, QStringLiteral("四边形")},
    };
    for (const Case& c : cases) {
        // The start value -7 cannot come from a real mean, so finding it afterwards shows that a
        // refused call leaves the output untouched.
        double mean = -7;
        QString error;
        EXPECT_FALSE(bandRadiance(c.path, c.vertices, mean, &error)) << c.vertices.join(";").toStdString();
        // The expected text need only be a part of the message, which lets a case name just the
        // file or the word that matters.
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        EXPECT_EQ(mean, -7);
    }
}
