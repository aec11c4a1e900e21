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

CameraSetWidget::CameraSetWidget(int userPower, QWidget* parent)
    : QWidget(parent), m_userPower(userPower), m_maintain(new CameraMaintainWidget(this))
{
    caption(this, QStringLiteral("终端设置"));
}

// ---------------------------------------------------------------- data pages

Data_Widget::Data_Widget(int userPower, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(userPower);
    m_progress = caption(this, QStringLiteral("数据管理"));
}

void Data_Widget::setClientRootDir(const QString& dir)
{
    if (QDir(dir).exists())
        m_root = dir;
}

void Data_Widget::setComputeState(bool renderMode, bool)
{
    m_bRenderMode = renderMode;
    m_running = false;
}

void Data_Widget::resetComputeButton() { m_running = true; }

void Data_Widget::setProgressPercent(double percent)
{
    if (!m_curGroupName.isEmpty()) {
        m_progress->setText(QStringLiteral(" 当前处理图像组:  <%1>,  进度:%2% ")
                                .arg(m_curGroupName).arg(percent, 0, 'f', 2));
        if (percent == 100.0 && !m_bBatchProcess)
            setComputeState(m_bRenderMode, true);
    } else {
        m_progress->setText(QStringLiteral("%1%").arg(percent));
    }
}

void Data_Widget::setProgressValue(int percent)
{
    if (percent == 100)
        setComputeState(m_bRenderMode, true);
}

void Data_Widget::showResultImages(const QVariantMap& result)
{
    m_lastResult = result;
    if (result.value("flag").toInt() == -1)
        m_lastResult.remove("flag");
}

void Data_Widget::slotOnCurrentGroup() {}
void Data_Widget::slotOnMeanValueList(QVariantMap result) { emit signalMeanValueListFromThread(result); }

DataSetWidget::DataSetWidget(int userPower, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(userPower);
    caption(this, QStringLiteral("数据处理设置"));
}

QVariantMap DataSetWidget::getCurrentCustomIndex() const
{
    qDebug() << "getCurrentCustomIndex";
    return {{"input", m_input}, {"output", QString()}, {"list", QStringList()}};
}

void DataSetWidget::setImageRegistrationResult(int, const QString& text)
{
    qDebug() << "setImageRegistrationResult>>>" << text;
}

void DataSetWidget::setCustomIndexList(const QVariantMap&) {}
void DataSetWidget::selectIndexByName(const QString&) {}
QStringList DataSetWidget::keepCurrentCustomIndexViaChanged() { return {}; }
void DataSetWidget::slotOnUpdateSavePath(QString path) { m_savePath = path; }
