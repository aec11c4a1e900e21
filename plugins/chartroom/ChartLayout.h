// The measured parts of a thematic map page, free of any scene or window:
// where the cut-out lies in the captured frame, the frames around it, the
// scale bar's numbers, the graticule's meridians and parallels, the legend
// palette and which template names may become file names.
// Page positions are pixels with y downward; window positions of the 3D
// view have their origin at the bottom-left with y upward.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

namespace chartroom {

// Picks closer together than this (in x or in y) give no map.
constexpr int kMinPickPixels = 2;
// No more meridians or parallels than this are drawn.
constexpr int kMaxGraticuleLines = 500;

// The rectangle of the captured frame (top-left origin) between two window
// positions of an H pixels high view; empty when the picks are less than
// kMinPickPixels apart in x or in y.
QRect captureCrop(double x1, double y1, double x2, double y2, int viewHeight);

// The page W x H with a w x h map centred on it.
struct PageFrames
{
    QPointF mapPos;     // top-left of the map
    QRect outer;        // rectW: 150 px around the map
    QRect inner;        // rectN: 100 px around the map
};
PageFrames pageFrames(int pageWidth, int pageHeight, int mapWidth, int mapHeight);

// Scale bar of eight segments over `barPixels` page pixels of a map `mapWidth`
// pixels wide whose picked corners lie `groundMetres` apart in easting.
struct ScaleBar
{
    int segment = 0;        // a: pixels per segment
    double length = 0.0;    // ground length of the whole bar, in the unit
    QStringList labels;     // "0", N/4, N/2, N + unit label
    int tickX[4] = {0, 0, 0, 0};    // offsets of the labels' ticks from the bar's start
};
// The four labels of a bar `length` long: "0", N/4, N/2, N + unit label
// (N the length truncated).
QStringList scaleLabels(double length, const QString& unitLabel);
ScaleBar scaleBar(double groundMetres, int mapWidth, int barPixels, bool kilometres, const QString& unitLabel);

// One meridian or parallel: its value in degrees, its page coordinate (x
// of a meridian, y of a parallel) and its label ("116.1 E", "39.8 N").
struct GraticuleLine
{
    double degrees = 0.0;
    float page = 0.0f;
    QString label;
};
struct Graticule
{
    std::vector<GraticuleLine> meridians;
    std::vector<GraticuleLine> parallels;
};
// Lines over a map at `mapPos`, w x h pixels, between two opposite geographic
// corners (either order); false with a reason for intervals not above 0 or a
// rectangle without extent.
bool graticule(double lon1, double lat1, double lon2, double lat2, QPointF mapPos, int mapWidth, int mapHeight,
               double latInterval, double lonInterval, Graticule* out, QString* why);

// Longitude and latitude labels, hemisphere by sign.
QString longitudeLabel(double degrees);
QString latitudeLabel(double degrees);

// Legend colour of a category code: the 22-colour palette for 0..21, grey
// for any other code.
QColor categoryColour(int code);
constexpr int kPaletteSize = 22;

// Template names become file names under "mapModel/": letters, digits,
// CJK, '_', '-' and blanks inside, at most 64 characters, not empty.
bool validTemplateName(const QString& name);

} // namespace chartroom
