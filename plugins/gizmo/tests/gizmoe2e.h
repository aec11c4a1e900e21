// What Gizmo's end-to-end tests share: xdotool on the host's windows, the
// clearance model form opened and its airport and runway chosen with the
// keyboard, and a small octree cloud about 110° E, 30° N.
#pragma once

#include "globehostharness.h"
#include "testsupport.h"

#include <QMap>
#include <QProcess>
#include <QRect>
#include <QStringList>

namespace gizmoe2e {

using globehosttest::xdotool;

// The host's visible windows (X ids).
inline QStringList visibleWindows(qint64 pid)
{
    return xdotool({"search", "--onlyvisible", "--pid", QString::number(pid), "--name", ""})
        .split('\n', Qt::SkipEmptyParts);
}

// A window's place and size on the screen.
inline QRect windowGeometry(const QString& window)
{
    QMap<QString, int> g;
    for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split('\n'))
        g[line.section('=', 0, 0)] = line.section('=', 1).toInt();
    return QRect(g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]);
}

// The clearance model form (its window, waited for) after the key that
// opens it was pressed: the airport (the first combo box, focused first)
// and then the runway two fields on are chosen with Down, then `more`
// keys follow. Empty when the form did not show.
inline QString chooseRunway(const QStringList& more = {})
{
    QString form;
    if (!suitetest::waitUntil(
            [&] {
                form = xdotool({"search", "--onlyvisible", "--name", "净空模型管理"}).section('\n', 0, 0);
                return !form.isEmpty();
            },
            20000))
        return QString();
    xdotool({"windowactivate", "--sync", form});
    xdotool({"windowfocus", "--sync", form});
    xdotool(QStringList{"key", "--window", form, "--delay", "200", "Down", "Tab", "Tab", "Down"} + more);
    return form;
}

// After "372": the cloud the chooser offers is taken with Return (again
// while the chooser is up: a key may come before it has its focus) until
// the host says `line`.
inline bool takeOfferedCloud(globehosttest::Globehost& host, const QString& line)
{
    return suitetest::waitUntil(
        [&] {
            const QString chooser = xdotool({"search", "--onlyvisible", "--name", "^净空分析$"}).section('\n', 0, 0);
            if (chooser.isEmpty())
                return host.hasLine(line);
            xdotool({"windowfocus", "--sync", chooser});
            xdotool({"key", "--window", chooser, "Return"});
            return false;
        },
        20000);
}

// A small octree cloud (UTM 49) about 110° E, 30° N, ground at 30 m every
// 10 m; prints A, the point at 110° E, 30° N, in cloud-local coordinates.
inline const char* kSmallCloudScript = R"(
sys.path.insert(0, os.environ.get('SUITE_SOURCE_DIR', '.') + '/testing/octreecloud')
import octreecloud as oc
from pyproj import Transformer
utm = Transformer.from_crs('EPSG:4326', 'EPSG:32649', always_xy=True)
A = np.array(utm.transform(110.0, 30.0))
O = np.array([np.floor(A[0]) - 500, np.floor(A[1]) - 500, 0.0])
gx, gy = np.meshgrid(np.arange(-100, 100, 10.0), np.arange(-100, 100, 10.0))
xyz = np.column_stack([A[0] + gx.ravel(), A[1] + gy.ravel(), np.full(gx.size, 30.0)]) - O
oc.write_cloud(D + '/jkcloud', {'xyz': xyz}, node_capacity=4000, step=3, spacing=25.0,
               box=([0, 0, 0], [1024, 1024, 1024]), projection='EPSG:32649', offset=O)
print(A[0] - O[0], A[1] - O[1])
)";

} // namespace gizmoe2e
