// Helpers of the browser tests: page folders with the offline scripts and
// generated tiles, JavaScript evaluation and waiting for the map to be drawn.
#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

class QWebEngineView;

namespace webmaptest {

// A fresh folder holding config/ (the offline scripts) below the test's temp base.
struct PageFolder
{
    QString root;     // holds config/, tile/ and satellite/
    QString relative; // config/ relative to the program folder, as the page slots take it
};
PageFolder makePageFolder(const QString& name);

// The colour of tile (x, y): unique for x mod 5 and y mod 5; red stays below 130.
// Blue tells the tile stores apart.
QColor tileColour(int x, int y, int blue = 200);
bool matchesTile(QColor seen, int x, int y, int blue = 200);

// Writes solid-colour JPEG tiles around the centre at one zoom into root/folder.
void writeTiles(const QString& root, const QString& folder, double lng, double lat, int zoom, int spanX, int spanY,
                int blue = 200);

// Runs js in the view's page and waits for its result.
QVariant evalJs(QWebEngineView* view, const QString& js, int timeoutMs = 5000);

// Waits until the map exists, the web channel is up and every tile image has settled.
bool waitForMap(QWebEngineView* view, int timeoutMs = 20000);

// Waits until no CSS animation (the marker drop, a zoom) is running in the page.
bool waitForAnimations(QWebEngineView* view, int timeoutMs = 10000);

} // namespace webmaptest
