// Runs globedemo as its own process on a copy, in a fresh folder, of the
// demo data made with GDAL, with the given arguments after the data folder and a grab of the
// last frame. The window is a quarter of the demo's own size (Qt's -geometry):
// software GL draws each frame in a fraction of the time, and the checks
// look at parts of the picture, not at pixel positions.
// Call through ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStringList>

#include "testsupport.h"

namespace demotest {

struct DemoRun
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out, err; // what the demo printed
    QImage shot;      // the last frame
};

inline void runDemo(const QString& name, const QStringList& args, DemoRun& run)
{
    const QString dir = suitetest::freshDir(name);
    const QString shared = suitetest::demoData();
    ASSERT_FALSE(shared.isEmpty());
    ASSERT_TRUE(suitetest::copyFolder(shared, dir + "/data"));

    const QString shot = dir + "/shot.png";
    QProcess demo;
    demo.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/globedemo",
               QStringList{dir + "/data", "--grab", shot} + args + QStringList{"-geometry", "512x384"});
    ASSERT_TRUE(demo.waitForFinished(240000));
    run.status = demo.exitStatus();
    run.exitCode = demo.exitCode();
    run.out = QString::fromUtf8(demo.readAllStandardOutput());
    run.err = QString::fromUtf8(demo.readAllStandardError());
    run.shot = QImage(shot);
    ASSERT_FALSE(run.shot.isNull()) << run.err.toStdString();
}

} // namespace demotest
