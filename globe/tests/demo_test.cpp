// The demo runs under Xvfb on data made with GDAL, flies home over China
// (the blue east half of the test image), and shuts down cleanly.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>

#include "testsupport.h"

TEST(GlobeDemo, FliesHomeAndQuitsCleanly)
{
    const QString dir = suitetest::freshDir("demo");
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start("/bin/bash", {suitetest::sourceDir() + "/globe/demo/make_demo_data.sh", dir + "/data"});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0);

    const QString shot = dir + "/shot.png";
    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedChannels);
    demo.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/globedemo",
               {dir + "/data", "--frames", "300", "--grab", shot});
    ASSERT_TRUE(demo.waitForFinished(240000));
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0);

    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_GT(centre.blue(), 150) << centre.name().toStdString();
    EXPECT_LT(centre.red(), 80) << centre.name().toStdString();
}
