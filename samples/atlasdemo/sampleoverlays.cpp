// The sample overlays: a circle, a polygon, two sectors, six markers, three
// moving tracks, their restyling and their removal, tied together by fixed ids.
#include "mainwindow.h"

#include <QCoreApplication>
#include <QTime>

#include <cstdlib>

namespace atlasdemo {
// Any image of the page folder's images; the tracks' own icons are m0 and m1.
const char* const kSampleIconPath = "..//config//images//m2.png";
} // namespace atlasdemo

using namespace atlasdemo;

namespace {

// "121.x,31.y" from four draws of the C library's generator, never seeded.
QString randomPoint()
{
    // Up to 0.699 east of 121 and 0.399 north of 31: draws 3, 7, 2, 45 give "121.37,31.245".
    // Separate statements fix the order of the draws, so an unseeded run repeats its points.
    const int a = std::rand() % 7;
    const int b = std::rand() % 100;
    const int c = std::rand() % 4;
    const int d = std::rand() % 100;
    return QStringLiteral("121.%1%2,31.%3%4").arg(a).arg(b).arg(c).arg(d);
}

} // namespace

// Keeps the window alive while a slot waits. Whatever the event loop delivers runs inside this
// call, button clicks included, so another slot can start before the waiting one has gone on.
void MainWindow::pauseWithEvents(int ms)
{
    const QTime end = QTime::currentTime().addMSecs(ms);
    // A pause that would end after midnight ends at once (end wraps round).
    while (QTime::currentTime() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The listeners find the circle by its id, so it is added first.
void MainWindow::slotOnAddCircle()
{
    m_map.slotOnAddCircle(kMapCentre, 1000, "red", 2, 0.5, "red", 0.5, "001");
    m_map.slotOnSetClickListener("001");
    m_map.slotOnSetOverOutListener("001");
}

// The first string is a flat list of longitude and latitude pairs: eight numbers, four corners.
// slotOnDeleteSector removes this polygon together with the sectors, by the same id.
void MainWindow::slotOnAddPolygon()
{
    m_map.slotOnAddPolygon("121.05379,31.257536,121.436938,31.315042,121.515216,31.096569,121.163654,31.067165", "BMap",
                           "red", 2, 0.5, "red", 0.2, "10003-23");
    m_map.slotOnSetClickListener("10003-23");
}

// Both sectors share one centre and are told apart by their ids. slotOnSetMarkerIcon later
// restyles "004" alone.
void MainWindow::slotOnAddSector()
{
    m_map.slotOnAddSector(kMapCentre, 1000, 0, 90, 100, 2, 0.5, "red", "red", "004");
    m_map.slotOnAddSector(kMapCentre, 1000, 30, 90, 100, 2, 0.7, "#CCDD33", "#CCDD33", "005");
    m_map.slotOnSetClickListener("004");
    m_map.slotOnSetClickListener("005");
    m_map.slotOnSetOverOutListener("004");
    m_map.slotOnSetOverOutListener("005");
}

// Names, points and keys are parallel lists: entry i of each describes one marker, so an addition
// must go into all three.
void MainWindow::slotOnAddMarker()
{
    QStringList names = {"目标点1", "目标点2", "目标点3", "目标点4", "目标点5"};
    QStringList points, keys;
    for (int i = 0; i < 5; ++i) {
        points << randomPoint();
        // Gives "100" to "104"; slotOnDeleteMarker and slotOnSetMarkerIcon rely on these ids.
        keys << QStringLiteral("10%1").arg(i);
    }
    names << "目标点6";
    points << kMapCentre;
    keys << "105";
    m_map.slotOnAddMarker(names, true, points, keys);
}

// Takes away the first marker only; "101" to "105" stay.
void MainWindow::slotOnDeleteMarker()
{
    m_map.slotOnDeleteMarkerById("100");
}

void MainWindow::slotOnDeleteSector()
{
    for (const char* id : {"003", "004", "005", "10003-23"})
        m_map.deleteOverlayById(id);
}

void MainWindow::slotOnSetMarkerIcon()
{
    m_map.slotOnSetMarkerIconById("102", kSampleIconPath, 32, 32);
    m_map.slotOnSetOverlayFillColor("004", "#CCDD33");
    m_map.slotOnSetOverlayFillOpacity("004", 1.0);
    m_map.slotOnSetOverlayStrokeColor("004", "green");
    m_map.slotOnSetOverlayStrokeWeight("004", 2);
    m_map.slotOnSetOverlayStrokeOpacity("004", 0.2);
}

// Each step draws from a track's last point to a new random one. With two pauses of 50 ms in each
// of 100 rounds, the slot takes at least 10 seconds in all, apart from a pause cut short at
// midnight.
void MainWindow::slotOnAddTrial()
{
    // Fixed starting points, set again on each call, so a new run does not go on from where the
    // former one ended.
    m_lastPoints["124"] = "121.424362,31.175942";
    m_lastPoints["125"] = "121.824362,31.775942";
    m_lastPoints["126"] = "121.524362,31.075942";
    struct Track
    {
        const char* id;
        const char* icon;
        const char* color;
        double opacity;
    };
    const Track tracks[] = {{"124", kSampleIconPath, "red", 0.5},
                            {"125", "..//config//images//m0.png", "blue", 0.5},
                            {"126", "..//config//images//m1.png", "green", 1.0}};
    for (int round = 0; round < 100; ++round) {
        const QString points[] = {randomPoint(), randomPoint(), randomPoint()};
        for (int t = 0; t < 3; ++t) {
            QVariantMap m;
            m["id"] = QString(tracks[t].id);
            m["path"] = QString(tracks[t].icon);
            m["lastPoint"] = m_lastPoints[tracks[t].id].toString();
            m["point"] = points[t];
            m["width"] = 32;
            m["height"] = 32;
            m["color"] = QString(tracks[t].color);
            m["weight"] = 2;
            m["opacity"] = tracks[t].opacity;
            m_map.slotOnDrawTrial(m);
            // The new point becomes the start of the next round's segment; without this each
            // segment would begin at the fixed start.
            m_lastPoints[tracks[t].id] = points[t];
            if (t < 2)
                pauseWithEvents(50);
        }
    }
    m_map.slotOnSetMapZoom(14);
    m_map.slotOnSetPanTo(m_lastPoints["126"].toString());
    for (const char* id : {"124", "125", "126"})
        m_map.slotOnSetClickListener(id);
}

// Events run during the two pauses, so the page can show each track going before the next one is
// removed.
void MainWindow::slotOnDeleteTrial()
{
    m_map.slotOnDeleteTrial("124");
    pauseWithEvents(2000);
    m_map.slotOnDeleteTrial("125");
    pauseWithEvents(2000);
    m_map.slotOnDeleteTrial("126");
}
