// The demo runs under Xvfb on data made with GDAL, flies home over China
// (the blue east half of the test image), and shuts down cleanly.
#include "../demo/tests/demorun.h"

#include <QColor>

TEST(GlobeDemo, FliesHomeAndQuitsCleanly)
{
    demotest::DemoRun run;
    ASSERT_NO_FATAL_FAILURE(demotest::runDemo("demo", {"--frames", "300"}, run));
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QImage& image = run.shot;
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_GT(centre.blue(), 150) << centre.name().toStdString();
    EXPECT_LT(centre.red(), 80) << centre.name().toStdString();
}
