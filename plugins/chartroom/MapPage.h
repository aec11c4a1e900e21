// The map page: a QGraphicsScene holding the frames, the cut-out map and the
// elements (title, north arrow, legend, scale bar, graticule), the record of
// their settings, and the page written out as a picture.
#pragma once

#include "ChartLayout.h"

#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QObject>
#include <QSize>

#include <vector>

namespace chartroom {

// The element settings of a layout (what a template row stores).
struct MoudelInfo
{
    QRect rectW, rectN;
    QString mapPath;
    QPointF mapPos;
    QString titleText;
    QFont titleFont;
    QPointF titlePos;
    QString northPath;
    QPointF northPos;
    std::vector<int> legendColor;
    std::vector<QString> legendName;
    QSize legendSize;
    QPointF legendPos;
    QFont legendFont, legendClassFont;
    int scaleStyle = 0;
    QPointF scalePos;
    int scaleOffY = 0;
    double scaleLength = 0.0;
    int scaleLine = 0;
    QString scaleBiaozhu;
    int graticuleStyle = -1;
    double graticuleLatInterval = -1.0;
    double graticuleLonInterval = -1.0;
};

class MapPage : public QObject
{
    Q_OBJECT
public:
    // A page of the 3D view's size.
    MapPage(int pageWidth, int pageHeight, QObject* parent = nullptr);

    QGraphicsScene* scene() { return &m_scene; }
    MoudelInfo& info() { return m_info; }
    bool hasBaseMap() const { return m_hasBaseMap; }
    int pageWidth() const { return m_pageWidth; }
    int pageHeight() const { return m_pageHeight; }

    // The blank page: two frames, no map.
    void newPage();
    // Clears the page and lays `picture` (w x h) centred with its frames;
    // stores the frames, the path and the position.
    bool placeMap(const QString& picturePath, QString* why);
    // The page from stored frames and position (the inner frame is cut to
    // H - 60 and the outer to H when taller).
    void drawBaseMap(const QString& path, QPointF pos, QRect rectW, QRect rectN);

    void drawTitle(const QString& text, const QFont& font, QPointF pos);
    void drawNorth(const QString& path, QPointF pos);
    void drawLegend(QPointF pos, QSize box, const QFont& titleFont, const QFont& classFont,
                    const std::vector<QString>& names, const std::vector<QColor>& colours);
    void drawScale(QPointF pos, int offY, int style, int segment, double length, const QString& label);
    // False with a reason when the intervals or the corners give no lines.
    bool drawGraticule(int style, double latInterval, double lonInterval, QString* why);

    // The element positions of the dialog's slots (page around a w x h map).
    QPointF titlePosition() const;
    QPointF northPosition() const;
    QPointF legendPosition() const;
    QPointF scalePosition(int barPixels, int segment) const;

    // Geographic corners of the capture (longitude, latitude), any order.
    void setCorners(double lon1, double lat1, double lon2, double lat2);
    int mapWidth() const { return m_mapWidth; }
    int mapHeight() const { return m_mapHeight; }

    // The page on white, every item drawn, at the size of its items.
    QImage render() const;
    // Writes render() as PNG, JPEG or BMP by the suffix; all or nothing.
    bool exportImage(const QString& path, QString* why) const;

    // Removes the selected items (frames and map cannot be selected).
    void deleteSelected();
    void resetInfo();
    // The page of a saved layout: frames, map (copied to captureMapCut.png
    // by the caller) and every element the record holds.
    void restore(const MoudelInfo& info, int mapWidth, int mapHeight);

private:
    QGraphicsScene m_scene;
    MoudelInfo m_info;
    int m_pageWidth, m_pageHeight;
    int m_mapWidth = 0, m_mapHeight = 0;
    bool m_hasBaseMap = false;
    double m_lon1 = 0, m_lat1 = 0, m_lon2 = 0, m_lat2 = 0;
};

} // namespace chartroom
