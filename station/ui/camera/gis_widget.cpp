#include "gis_widget.h"

#include "basefolder.h"
#include "webatlas/webatlas.h"

#include <QColor>
#include <QDebug>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QWebEngineProfile>

Gis_Widget::Gis_Widget(int userPower, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(userPower);
    // The map page's web storage and cache stay in the station's base folder,
    // the one folder the program writes.
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    profile->setPersistentStoragePath(BaseFolder::file("webengine/storage"));
    profile->setCachePath(BaseFolder::file("webengine/cache"));
    m_map.reset(new Webatlas(nullptr));
    if (objectName().isEmpty())
        setObjectName("Gis_Widget");
    resize(788, 628);
    setStyleSheet(QString());
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    setWindowTitle("Form");
    m_iconBase = iconBase();
}

QString Gis_Widget::iconBase()
{
    // The marker icons live in "icon/" of the current folder; the build
    // draws them beside the programs, which is where they are found when the
    // station was started from another folder.
    const QString current = QDir::currentPath();
    if (QFileInfo::exists(current + iconPath(0)))
        return current;
    return QCoreApplication::applicationDirPath();
}

Gis_Widget::~Gis_Widget() = default;

QString Gis_Widget::iconPath(int state)
{
    static const char* icons[] = {"/icon/UnSelectUnline.png", "/icon/SelectUnline.png", "/icon/UnSelectline.png",
                                  "/icon/Selectline.png",     "/icon/airport.png",      "/icon/hospital.png"};
    return state >= 0 && state <= 5 ? QString::fromLatin1(icons[state]) : QString();
}

QString Gis_Widget::pointText(double lon, double lat)
{
    return QStringLiteral("%1,%2").arg(QString::number(lon, 'g', 6), QString::number(lat, 'g', 6));
}

void Gis_Widget::initMap()
{
    m_map->slotOnSetLayout(horizontalLayout);
    m_map->slotOnSetBackgroundColor(QColor(240, 240, 240));
    m_map->slotOnSetSatellite("0,0", "config", 8);
    connect(m_map.get(), &Webatlas::signalQBReceiveDataFromJs, this, &Gis_Widget::slotGisMouseSignals);
    connect(m_map.get(), &Webatlas::signalPageLoadFinished, this, &Gis_Widget::slotOnPageLoadFinished);
}

void Gis_Widget::addCameraMarker(double lat, double lon, const QString& name, const QString& sn, int state)
{
    const QString point = pointText(lon, lat);
    qDebug() << "add marker" << QStringList{point};
    m_map->slotOnAddMarker({name}, false, {point}, {sn});
    m_map->slotOnSetClickListener(sn);
    m_map->slotOnSetOverOutListener(sn);
    m_map->slotOnPosition(point);
    m_map->slotOnSetMarkerIconById(sn, m_iconBase + iconPath(0), 32, 32);
    m_markers.insert(sn, 0);
    if (state != 0)
        setMarkerState(sn, state);
}

void Gis_Widget::setMarkerState(const QString& sn, int state, int)
{
    // The selected online camera keeps its selected icon when reported online again.
    if (sn == m_selectedSn && state == 2 && m_selectedState == 3)
        return;
    const QString path = iconPath(state);
    if (path.isEmpty())
        return;
    if (state == 1 || state == 3 || state == 5) {
        m_selectedSn = sn;
        m_selectedState = state;
    }
    // Only markers the page placed are drawn: status reports start before
    // the map page has loaded and its scripts can find any marker.
    if (!m_markers.contains(sn) || m_markers.value(sn).toInt() == state)
        return; // no marker, or its icon already shows this state
    m_markers.insert(sn, state);
    m_map->slotOnSetMarkerIconById(sn, m_iconBase + path, 32, 32);
}

void Gis_Widget::deleteMarker(const QString& markerId, const QString&)
{
    m_markers.remove(markerId);
    m_map->slotOnDeleteMarkerById(markerId);
}

void Gis_Widget::setMarkerCenter(const QString& lonLat)
{
    qDebug() << "setMarkerCenter" << lonLat;
    m_map->slotOnPosition(lonLat);
}

void Gis_Widget::slotMarkerClicked(QString text)
{
    qDebug() << "--------------------slotMarkerClicked-------------" << text;
    emit signalMarkerClicked(text);
}

void Gis_Widget::slotOnPageLoadFinished(bool ok)
{
    qDebug() << "slotOnPageLoadFinished>>>" << ok;
    if (ok)
        emit signalGisOK();
}

void Gis_Widget::slotGisMouseSignals(QString type, QVariant data)
{
    qDebug() << "slotGisMouseSignals:" << type << data.toString();
    const QStringList fields = data.toString().split(',');
    if (type == QLatin1String("overlay_click")) {
        // A click message carries id, longitude, latitude, x and y; a shorter one is dropped.
        if (fields.size() >= 5)
            emit signalMarkerClicked(QStringLiteral("%1,%2,%3").arg(fields[0], fields[3], fields[4]));
    } else if (type == QLatin1String("overlay_out")) {
        emit signalMarkerClicked(fields[0]);
    }
}
