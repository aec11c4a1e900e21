// Board images made at test time (boardfixture.py) and the message boxes
// the pages show, answered and recorded instead of shown.
#pragma once

#include "mymessagebox.h"
#include "testsupport.h"

#include <QProcess>
#include <QStringList>

namespace boardfixture {

inline QString script() { return suitetest::sourceDir() + "/station/ui/data/tests/boardfixture.py"; }

// Four band images IMG_0001_555nm.tif .. _840nm.tif in dir; extra options as
// boardfixture.py takes them (defaults: 1080x1280, DN 1000, calibration
// "2,0.001,0", no vignetting: a board radiance of 500).
inline bool makeBands(const QString& dir, const QStringList& options = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(suitetest::python(), QStringList{script(), "bands", dir} + options);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline QStringList bandPaths(const QString& dir, const QString& prefix = "IMG_0001_")
{
    QStringList out;
    for (const char* tag : {"555nm", "660nm", "720nm", "840nm"})
        out << QStringLiteral("%1/%2%3.tif").arg(dir, prefix, tag);
    return out;
}

// The NumPy board radiance of one band over an inclusive rectangle.
inline double numpyMean(const QString& file, int left, int top, int right, int bottom)
{
    return suitetest::commandOutput(QStringLiteral("%1 %2 mean '%3' %4 %5 %6 %7")
                                        .arg(suitetest::python(), script(), file)
                                        .arg(left).arg(top).arg(right).arg(bottom))
        .toDouble();
}

// Records every box as "title|text" and answers it with "确定".
class Boxes
{
public:
    Boxes()
    {
        MessageBoxService::setAnswerer([this](const QString& title, const QString& text, int) {
            seen << title + "|" + text;
            return 1;
        });
    }
    ~Boxes() { MessageBoxService::setAnswerer({}); }
    QStringList seen;
};

} // namespace boardfixture
