// The demo with its annotation scene runs as its own process under Xvfb:
// it flies, adds and removes a layer on the way, draws the scene and quits
// cleanly.
#include "demorun.h"

#include <QColor>

TEST(GlobeDemoScene, FliesWithTheSceneAddsAndRemovesALayerAndQuits)
{
    demotest::DemoRun run;
    ASSERT_NO_FATAL_FAILURE(demotest::runDemo("demoscene", {"--frames", "420", "--scene"}, run));
    const QString& out = run.out;
    const QString& err = run.err;
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << err.toStdString();
    EXPECT_TRUE(out.contains("layer added")) << out.toStdString();
    EXPECT_TRUE(out.contains("layer removed")) << out.toStdString();
    EXPECT_FALSE(err.contains("cannot read")) << err.toStdString();
    EXPECT_FALSE(err.contains("no overlay picture")) << err.toStdString();

    const QImage& image = run.shot;
    // the scene over the relief: some pixels of the draped shapes' colours
    int warm = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            warm += c.red() > 150 && c.blue() < 120;
        }
    EXPECT_GT(warm, 50);
}
