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
    // A quiet start: no error and no left-out layer on the terminal.
    for (const QString& line : (out + err).split('\n'))
        EXPECT_FALSE(line.contains("Error", Qt::CaseInsensitive) || line.contains("no layer type"))
            << line.toStdString();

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

// --help prints the usage and ends, without a display and without a window.
TEST(GlobeDemoScene, HelpPrintsTheUsage)
{
    for (const char* option : {"--help", "-h"}) {
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        demo.setProcessEnvironment(env);
        demo.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/globedemo", {option});
        ASSERT_TRUE(demo.waitForFinished(10000)) << option;
        EXPECT_EQ(demo.exitCode(), 0) << option;
        const QString out = QString::fromUtf8(demo.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith("usage: ") && out.contains("--frames N") && out.contains("--split"))
            << out.toStdString();
    }
}
