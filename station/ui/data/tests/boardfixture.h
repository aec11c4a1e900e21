// Board images made at test time (boardfixture.py) and the message boxes
// the pages show, answered on the screen and recorded.
#pragma once

#include "screenboxes.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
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

// Where the button labelled `label` stands, from the left, in the station
// box now showing `text` (0, its only button, when it has no such one).
inline int buttonOf(const QString& text, const QString& label)
{
    for (QWidget* box : QApplication::topLevelWidgets()) {
        auto* shown = box->findChild<QLabel*>(QStringLiteral("label_3"));
        if (!box->isVisible() || box->objectName() != QLatin1String("MyMessageBox") || !shown || shown->text() != text)
            continue;
        const QList<QPushButton*> buttons = screenboxes::buttonsOf(box);
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->text() == label)
                return i;
    }
    return 0;
}

// Records every box the pages show as "title|text" and answers it on the
// screen with "确定" (with "取消" when not confirming).
class Boxes
{
public:
    explicit Boxes(bool confirm = true)
    {
        m_clicker.answerBy([this, confirm](const QString& title, const QString& text) {
            seen << title + "|" + text;
            return buttonOf(text, confirm ? QStringLiteral("确定") : QStringLiteral("取消"));
        });
    }
    QStringList seen;

private:
    screenboxes::Clicker m_clicker; // last: its end waits for the boxes still up
};

} // namespace boardfixture
