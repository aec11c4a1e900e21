// The camera map page: the offline satellite map with one marker per camera,
// keyed by serial number and labelled with the name; the icon tells online
// and selected. Marker clicks and pointer-leave messages become
// signalMarkerClicked ("sn,x,y" for a click, "sn" when the pointer left).
#pragma once

#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <memory>

class QHBoxLayout;
class Webatlas;

class Gis_Widget : public QWidget
{
    Q_OBJECT
public:
    Gis_Widget(int userPower, QWidget* parent);
    ~Gis_Widget() override;
    void initMap();
    void addCameraMarker(double lat, double lon, const QString& name, const QString& sn, int state = 0);
    void setMarkerState(const QString& sn, int state, int unused = 0);
    void deleteMarker(const QString& markerId, const QString& sn = QString());
    void setMarkerCenter(const QString& lonLat);
    // Markers the page placed and their last state, for the main window and tests.
    QStringList markers() const { return m_markers.keys(); }
    int markerState(const QString& sn) const { return m_markers.value(sn, -1).toInt(); }
    Webatlas* map() const { return m_map.get(); }
    // Icon path of a state, after the icon base; empty for states outside 0..5.
    static QString iconPath(int state);
    // The folder the icon paths follow: the current folder when it holds the
    // icons, else the program's folder.
    static QString iconBase();
    // "lng,lat" in the general format with six significant digits.
    static QString pointText(double lon, double lat);

signals:
    void signalMarkerClicked(QString text);
    void signalGisOK();

public slots:
    void slotMarkerClicked(QString text);
    void slotOnPageLoadFinished(bool ok);
    void slotGisMouseSignals(QString type, QVariant data);

private:
    QHBoxLayout* horizontalLayout;
    std::unique_ptr<Webatlas> m_map;
    QString m_iconBase;
    QString m_selectedSn;
    int m_selectedState = -1;
    QVariantMap m_markers; // serial number -> last state
};
