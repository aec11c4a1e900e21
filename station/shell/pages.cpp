/*
 * Implements the camera and data pages as light widgets that keep small pieces of state and
 * announce changes by signals. The camera pages store their entries in maps keyed by serial
 * number, and updates for an unknown serial are mostly dropped. The data page turns progress
 * reports into label text and a running flag. The data settings page reads that flag through a
 * callback it gives to its registration panels, and passes the panels' requests on as its own
 * signals.
 */
#include "pages.h"

#include "registrationpanels.h"

#include "skylooklink/cameraprotocol.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Installs the page's layout as a side effect, so it is called once per page and before any use of
// layout(). The page owns the returned label; Data_Widget keeps the pointer to write its progress
// into.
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

// The signal goes out before this returns, so a receiver must be connected before the call to hear
// it.
void Gis_Widget::initMap() { emit signalGisOK(); }

void Gis_Widget::addCameraMarker(double lat, double lon, const QString& name, const QString& sn, int state)
{
    Q_UNUSED(lat);
    Q_UNUSED(lon);
    Q_UNUSED(name);
    // Only the state is kept. Adding a serial that is already present replaces its state instead
    // of making a second marker.
    m_markers.insert(sn, state);
}

void Gis_Widget::setMarkerState(const QString& sn, int state, int)
{
    // Without this test insert() would create an entry, and a late state report would bring a
    // deleted marker back.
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
    // Values are merged into the existing row, so keys absent from info survive: a row with
    // "online" true that receives only "sn" and "CamName" stays online. An unknown serial starts
    // from an empty row. The map hands out a copy, hence the insert() at the end.
    QVariantMap row = m_rows.value(info.value("sn").toString()).toMap();
    for (auto it = info.cbegin(); it != info.cend(); ++it)
        row.insert(it.key(), it.value());
    m_rows.insert(info.value("sn").toString(), row);
}

void stateWidget::setClientState(const QVariantMap& event)
{
    const QString sn = event.value("sn").toString();
    // Unlike selectClientInfo(), an event does not create a row.
    if (!m_rows.contains(sn))
        return;
    QVariantMap row = m_rows.value(sn).toMap();
    const int type = event.value(camproto::key::eventType).toInt();
    // Event types other than these three leave "online" as it was.
    if (type == camproto::event::CAMERA_OFFLINE)
        row.insert("online", false);
    else if (type == camproto::event::CAMERA_REPLY || type == camproto::event::CAMERA_CONNECTED)
        row.insert("online", true);
    // Copied after the flag is derived, so an "online" value carried by the event itself wins.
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
    // A missing or non-numeric coordinate is sent as 0. Receivers run after m_selected has been
    // updated.
    emit signalClientSelected({{"sn", sn}, {"name", row.value("CamName")}, {"place", row.value("CamPlace")},
                               {"lon", row.value("CamLon").toDouble()}, {"lat", row.value("CamLat").toDouble()},
                               {"type", 1}});
}

// Moves the selection silently, where setRowSelected() also emits signalClientSelected.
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
    // The descriptor is read during the call and the pointer is not kept: 7 becomes "socket:7",
    // and null clears the text as stopVideo() does.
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
    // Receivers run while the close event is still being handled, so one that wants to destroy the
    // window should use deleteLater().
    emit signalWidgetClosed();
    QWidget::closeEvent(e);
}

// ---------------------------------------------------------------- data pages

Data_Widget::Data_Widget(int userPower, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(userPower);
    m_progress = caption(this, QStringLiteral("数据管理"));
}

void Data_Widget::setClientRootDir(const QString& dir)
{
    // A folder that does not exist is ignored and the previous root stays in force.
    if (QDir(dir).exists())
        m_root = dir;
}

void Data_Widget::setComputeState(bool renderMode, bool)
{
    m_bRenderMode = renderMode;
    // Ends the run whatever the arguments are; the second one is not used.
    m_running = false;
}

// Raises the running flag, which stays up until setComputeState() clears it.
void Data_Widget::resetComputeButton() { m_running = true; }

void Data_Widget::setProgressPercent(double percent)
{
    if (!m_curGroupName.isEmpty()) {
        m_progress->setText(QStringLiteral(" 当前处理图像组:  <%1>,  进度:%2% ")
                                .arg(m_curGroupName).arg(percent, 0, 'f', 2));
        // The comparison is exact: 99.999 is displayed as 100.00 but does not end the run. In
        // batch mode a group reaching 100 leaves the flag up.
        if (percent == 100.0 && !m_bBatchProcess)
            setComputeState(m_bRenderMode, true);
    } else {
        m_progress->setText(QStringLiteral("%1%").arg(percent));
    }
}

void Data_Widget::setProgressValue(int percent)
{
    // Ends the run in batch mode too, and leaves the label alone.
    if (percent == 100)
        setComputeState(m_bRenderMode, true);
}

void Data_Widget::showResultImages(const QVariantMap& result)
{
    m_lastResult = result;
    // A missing "flag" reads as 0, so only an explicit -1 is stripped; the other values are kept.
    if (result.value("flag").toInt() == -1)
        m_lastResult.remove("flag");
}

void Data_Widget::slotOnCurrentGroup() {}
void Data_Widget::slotOnMeanValueList(QVariantMap result) { emit signalMeanValueListFromThread(result); }

DataSetWidget::DataSetWidget(int userPower, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(userPower);
    caption(this, QStringLiteral("数据处理设置"));
    // The registration and grey-board panels fill the lower half.
    m_panels = new RegistrationPanels(this);
    // Relies on caption() having installed the layout just before.
    layout()->addWidget(m_panels);
    // The panels get functions instead of values, so a folder set later is seen at their next
    // call.
    m_panels->setInputFolderSource([this] { return m_input; });
    m_panels->setOutputFolderSource([this] { return m_savePath; });
    // Until setDataWidget() supplies a page, m_data is null and the panels are told that nothing
    // is running.
    m_panels->setBusyCheck([this] { return m_data && m_data->isComputeRunning() == 1; });
    connect(m_panels, &RegistrationPanels::signalRunImageRegistration, this, &DataSetWidget::signalRunImageRegistration);
    connect(m_panels, &RegistrationPanels::signalRunRefCompute, this, &DataSetWidget::signalRunRefCompute);
}

QList<double> DataSetWidget::getReferenceReflectances() const { return m_panels->getReferenceReflectances(); }

QVariantMap DataSetWidget::getCurrentCustomIndex() const
{
    qDebug() << "getCurrentCustomIndex";
    return {{"input", m_input}, {"output", QString()}, {"list", QStringList()}};
}

void DataSetWidget::setImageRegistrationResult(int kind, const QString& text)
{
    m_panels->setImageRegistrationResult(kind, text);
}

void DataSetWidget::setCustomIndexList(const QVariantMap&) {}
void DataSetWidget::selectIndexByName(const QString&) {}
QStringList DataSetWidget::keepCurrentCustomIndexViaChanged() { return {}; }
void DataSetWidget::slotOnUpdateSavePath(QString path) { m_savePath = path; }

SystemSetWidget::SystemSetWidget(int userPower, QWidget* parent) : QWidget(parent), m_userPower(userPower)
{
    caption(this, QStringLiteral("系统配置"));
}

void SystemSetWidget::slotToolBoChanged() {}
