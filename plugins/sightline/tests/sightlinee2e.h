// What Sightline's end-to-end tests do in globehost as a person does it:
// start a tool by its button and fly the view with 视点定位's dialog.
#pragma once

#include "globehostharness.h"
#include "testsupport.h"

#include <QProcess>
#include <QStringList>

#include <cmath>

namespace sightlinee2e {

inline QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A tool started by its button (the tool bar report's), as the console says.
inline bool startTool(globehosttest::Globehost& host, const QString& button, const QString& commandLine)
{
    return host.clickToolButton(button) && host.waitForLine(commandLine);
}

// 视点定位 clicked, longitude, latitude and eye distance in km typed into
// its dialog and 确定 clicked; then its 5 s flight. With `eyeKey` (bound to
// SightlineDriver's "961 drv_eye") the eye must then stand above the place
// typed, else it is done again (a loaded machine can lose typed keys while
// the dialog takes the focus): three times at most.
inline bool locate(globehosttest::Globehost& host, const QString& lon, const QString& lat, const QString& km,
                   const QString& eyeKey = QString())
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!startTool(host, "视点定位", "命令：907 p_Location 视点定位"))
            return false;
        const QString id = host.waitForWindow("坐标定位");
        if (id.isEmpty())
            return false;
        suitetest::spin(300);
        xdotool({"windowfocus", "--sync", id});
        // Its three fields, one under the other, and 确定 below them, as
        // the dialog lays them out.
        const QStringList values{lon, lat, km};
        for (int i = 0; i < values.size(); ++i) {
            host.clickIn(id, QPoint(212, 63 + 31 * i));
            suitetest::spin(150);
            xdotool({"key", "ctrl+a"});
            xdotool({"type", "--delay", "20", values[i]});
        }
        suitetest::spin(150);
        host.clickIn(id, QPoint(283, 166));
        if (!suitetest::waitUntil([&] { return host.waitForWindow("坐标定位", 100).isEmpty(); }, 10000))
            return false;
        suitetest::spin(6000); // the 5 s flight
        if (eyeKey.isEmpty())
            return true;
        if (!host.key(eyeKey))
            return false;
        const QStringList eye = host.waitForLineStartingWith("眼 ", 10000).split(' ');
        if (eye.size() == 4 && std::abs(eye[1].toDouble() - lon.toDouble()) < 1e-3 &&
            std::abs(eye[2].toDouble() - lat.toDouble()) < 1e-3)
            return true;
    }
    return false;
}

} // namespace sightlinee2e
