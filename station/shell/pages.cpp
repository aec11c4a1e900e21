#include "pages.h"

#include "skylooklink/cameraprotocol.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel* caption(QWidget* page, const QString& text)
{
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return label;
}
} // namespace

// ---------------------------------------------------------------- map page

Gis_Widget::Gis_Widget(int userPower, QWidget* parent) : QWidget(parent), m_userPower(userPower)
{
    caption(this, QStringLiteral("地图"));
}

void Gis_Widget::initMap() { emit signalGisOK(); }

void Gis_Widget::addCameraMarker(double lat, double lon, const QString& name, const QString& sn, int state)
{
    Q_UNUSED(lat);
    Q_UNUSED(lon);
    Q_UNUSED(name);
    m_markers.insert(sn, state);
}

void Gis_Widget::setMarkerState(const QString& sn, int state, int)
{
    if (m_markers.contains(sn))
        m_markers.insert(sn, state);
}

void Gis_Widget::deleteMarker(const QString&, const QString& sn) { m_markers.remove(sn); }
void Gis_Widget::setMarkerCenter(const QString&) {}

// ---------------------------------------------------------------- camera list

stateWidget::stateWidget(int userPower, QWidget* parent) : QWidget(parent), m_userPower(userPower)
{
    caption(this, QStringLiteral("监控状态"));
}

void stateWidget::selectClientInfo(const QVariantMap& info)
{
    QVariantMap row = m_rows.value(info.value("sn").toString()).toMap();
    for (auto it = info.cbegin(); it != info.cend(); ++it)
        row.insert(it.key(), it.value());
    m_rows.insert(info.value("sn").toString(), row);
}

void stateWidget::setClientState(const QVariantMap& event)
{
    const QString sn = event.value("sn").toString();
    if (!m_rows.contains(sn))
        return;
    QVariantMap row = m_rows.value(sn).toMap();
    const int type = event.value(camproto::key::eventType).toInt();
    if (type == camproto::event::CAMERA_OFFLINE)
        row.insert("online", false);
    else if (type == camproto::event::CAMERA_REPLY || type == camproto::event::CAMERA_CONNECTED)
        row.insert("online", true);
    for (auto it = event.cbegin(); it != event.cend(); ++it)
        row.insert(it.key(), it.value());
    m_rows.insert(sn, row);
}

void stateWidget::setRowSelected(const QString& sn)
{
    if (!m_rows.contains(sn))
        return;
    m_selected = sn;
    const QVariantMap row = m_rows.value(sn).toMap();
    emit signalClientSelected({{"sn", sn}, {"name", row.value("CamName")}, {"place", row.value("CamPlace")},
                               {"lon", row.value("CamLon").toDouble()}, {"lat", row.value("CamLat").toDouble()},
                               {"type", 1}});
}

void stateWidget::selectRowBySn(const QString& sn)
{
    if (m_rows.contains(sn))
        m_selected = sn;
}

void stateWidget::updateSelectedClient() {}

// ---------------------------------------------------------------- camera settings

CameraMaintainWidget::CameraMaintainWidget(QWidget* parent) : QWidget(parent) {}

void CameraMaintainWidget::setUploadProgress(qint64 sent, qint64 total)
{
    m_sent = sent;
    m_total = total;
}

void CameraMaintainWidget::resetUpgradeView(const QString&, const QString&) { m_sent = m_total = 0; }

CameraSetWidget::CameraSetWidget(int userPower, QWidget* parent)
    : QWidget(parent), m_userPower(userPower), m_maintain(new CameraMaintainWidget(this))
{
    caption(this, QStringLiteral("终端设置"));
}

ExposureSetWidget::ExposureSetWidget(QWidget* parent) : QWidget(parent) {}
void ExposureSetWidget::updateExposureInfo(const QString&, int, const QList<int>&) {}
void ExposureSetWidget::setEditEnabled(int enabled) { setEnabled(enabled != 0); }
void ExposureSetWidget::resetExposureValues() {}

// ---------------------------------------------------------------- video view

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(120);
    setStyleSheet("background-color: black;");
}

void VideoWidget::playVideo(int* socketDescriptor)
{
    m_playing = socketDescriptor ? QStringLiteral("socket:%1").arg(*socketDescriptor) : QString();
}

void VideoWidget::playVideo(const QString& url) { m_playing = url; }
void VideoWidget::stopVideo() { m_playing.clear(); }

void VideoWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    emit signal_DoubleClicked();
    QWidget::mouseDoubleClickEvent(e);
}

FtpProgressWidget::FtpProgressWidget(QWidget* parent) : QWidget(parent, Qt::Window) {}

void FtpProgressWidget::closeEvent(QCloseEvent* e)
{
    emit signalWidgetClosed();
    QWidget::closeEvent(e);
}

// ---------------------------------------------------------------- data pages

SystemSetWidget::SystemSetWidget(int userPower, QWidget* parent) : QWidget(parent), m_userPower(userPower)
{
    caption(this, QStringLiteral("系统配置"));
}

void SystemSetWidget::slotToolBoChanged() {}
