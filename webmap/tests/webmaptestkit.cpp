/*
 * Prepares page folders and solid-colour tiles on disk, then waits until a web page has drawn
 * them. makePageFolder comes first where tiles are to lie beside the scripts, since writeTiles
 * takes the root from its caller. matchesTile computes the same colour that writeTiles painted, so
 * a pixel tells which tile is on screen. Both waits poll the page through evalJs.
 */
#include "webmaptestkit.h"

#include "testsupport.h"
#include "webatlas/webatlas.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <memory>

namespace webmaptest {

static void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(file);
        // QFile::copy creates no folders, so the target's folder has to exist before the copy.
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

PageFolder makePageFolder(const QString& name)
{
    PageFolder p;
    p.root = suitetest::freshDir(name);
    copyTree(qEnvironmentVariable("WEBATLAS_SCRIPTS_DIR"), p.root + "/config");
    p.relative = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(p.root + "/config");
    return p;
}

static int mod5(int v)
{
    // In C++ the remainder takes the sign of v; adding 5 brings it into 0..4, so -1 gives -1, then
    // 4.
    return ((v % 5) + 5) % 5;
}

QColor tileColour(int x, int y, int blue)
{
    // Tile (7, -1) has remainders 2 and 4, hence red 70 and green 200.
    return QColor(20 + 25 * mod5(x), 40 + 40 * mod5(y), blue);
}

bool matchesTile(QColor seen, int x, int y, int blue)
{
    const QColor want = tileColour(x, y, blue);
    // The tolerance absorbs JPEG rounding. Red steps are 25 apart, more than twice 8, so two
    // neighbouring tiles cannot both match.
    return std::abs(seen.red() - want.red()) <= 8 && std::abs(seen.green() - want.green()) <= 8
           && std::abs(seen.blue() - want.blue()) <= 8;
}

void writeTiles(const QString& root, const QString& folder, double lng, double lat, int zoom, int spanX, int spanY,
                int blue)
{
    const QPoint c = Webatlas::lngLatToTileBaiDu(lng, lat, zoom);
    // The spans count tiles on either side of the centre: 1 and 1 write 3 x 3 images.
    for (int x = c.x() - spanX; x <= c.x() + spanX; ++x) {
        for (int y = c.y() - spanY; y <= c.y() + spanY; ++y) {
            const QString dir = QString("%1/%2/%3/%4").arg(root, folder).arg(zoom).arg(x);
            QDir().mkpath(dir);
            QImage img(256, 256, QImage::Format_RGB32);
            img.fill(tileColour(x, y, blue));
            img.save(QString("%1/%2.jpg").arg(dir).arg(y), "JPG", 100);
        }
    }
}

QVariant evalJs(QWebEngineView* view, const QString& js, int timeoutMs)
{
    struct State { bool done = false; QVariant value; };
    // Shared with the callback, which may still run after a timeout, when this function has
    // returned. A timeout returns an invalid QVariant.
    auto state = std::make_shared<State>();
    view->page()->runJavaScript(js, [state](const QVariant& v) {
        state->value = v;
        state->done = true;
    });
    suitetest::waitUntil([state] { return state->done; }, timeoutMs);
    return state->value;
}

bool waitForMap(QWebEngineView* view, int timeoutMs)
{
    const QString ready = R"JS((function(){
        if (typeof map === 'undefined' || !map._loaded || !map._loaded() || !window.objName) return false;
        var imgs = document.querySelectorAll('img.leaflet-tile');
        if (!imgs.length) return false;
        for (var i = 0; i < imgs.length; i++) if (!imgs[i].complete) return false;
        return document.querySelectorAll('.leaflet-tile-loaded').length > 0;
    })())JS";
    // An unanswered query converts to false and is simply asked again.
    const bool ok = suitetest::waitUntil([&] { return evalJs(view, ready, 2000).toBool(); }, timeoutMs);
    suitetest::spin(700); // tile fade-in and the marker drop
    return ok;
}

bool waitForAnimations(QWebEngineView* view, int timeoutMs)
{
    // An invalid QVariant from a timed-out query differs from 0, whereas toInt() would turn it
    // into 0 and end the wait early.
    const bool ok = suitetest::waitUntil(
        [&] { return evalJs(view, "document.getAnimations().length", 2000) == QVariant(0); }, timeoutMs);
    suitetest::spin(100); // one more frame on screen
    return ok;
}

} // namespace webmaptest
