// The demo with its annotation scene runs as its own process under Xvfb:
// it flies, adds and removes a layer on the way, draws the scene and quits
// cleanly.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>

#include "testsupport.h"

TEST(GlobeDemoScene, FliesWithTheSceneAddsAndRemovesALayerAndQuits)
{
    const QString dir = suitetest::freshDir("demoscene");
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start("/bin/bash", {suitetest::sourceDir() + "/globe/demo/make_demo_data.sh", dir + "/data"});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0);

    const QString shot = dir + "/shot.png";
    QProcess demo;
    demo.setProcessChannelMode(QProcess::SeparateChannels);
    demo.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/globedemo",
               {dir + "/data", "--frames", "420", "--grab", shot, "--scene"});
    ASSERT_TRUE(demo.waitForFinished(240000));
    const QString out = QString::fromUtf8(demo.readAllStandardOutput());
    const QString err = QString::fromUtf8(demo.readAllStandardError());
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.contains("layer added")) << out.toStdString();
    EXPECT_TRUE(out.contains("layer removed")) << out.toStdString();
    EXPECT_FALSE(err.contains("cannot read")) << err.toStdString();
    EXPECT_FALSE(err.contains("no overlay picture")) << err.toStdString();

    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // the scene over the relief: some pixels of the draped shapes' colours
    int warm = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            warm += c.red() > 150 && c.blue() < 120;
        }
    EXPECT_GT(warm, 50);
}
