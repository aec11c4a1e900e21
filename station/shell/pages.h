// The camera and data pages the main window places. These are the frames
// of the pages: their names, signals and slots, with the state the main
// window reads. Their content arrives with the camera management and data
// analysis user interfaces.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include "datasetwidget.h"
#include "datawidget.h"

class QLabel;

class Gis_Widget : public QWidget
{
    Q_OBJECT
public:
    Gis_Widget(int userPower, QWidget* parent);
    void initMap();
    void addCameraMarker(double lat, double lon, const QString& name, const QString& sn, int state);
    void setMarkerState(const QString& sn, int state, int unused);
    void deleteMarker(const QString& markerId, const QString& sn);
    void setMarkerCenter(const QString& lonLat);
    QStringList markers() const { return m_markers.keys(); }

signals:
    void signalGisOK();
    void signalMarkerClicked(QString snXY);

private:
    int m_userPower;
    QVariantMap m_markers; // serial number -> state
};

class stateWidget : public QWidget
{
    Q_OBJECT
public:
    stateWidget(int userPower, QWidget* parent);
    void selectClientInfo(const QVariantMap& info);
    void setClientState(const QVariantMap& event);
    void setRowSelected(const QString& sn);
    void selectRowBySn(const QString& sn);
    void updateSelectedClient();
    QStringList clientSns() const { return m_rows.keys(); }
    QVariantMap clientRow(const QString& sn) const { return m_rows.value(sn).toMap(); }

signals:
    void signalClientSelected(QVariantMap info);

private:
    int m_userPower;
    QVariantMap m_rows; // serial number -> row values
    QString m_selected;
};

class CameraMaintainWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CameraMaintainWidget(QWidget* parent = nullptr);
    void setUploadProgress(qint64 sent, qint64 total);
    void resetUpgradeView(const QString&, const QString&);
    qint64 uploadSent() const { return m_sent; }

private:
    qint64 m_sent = 0, m_total = 0;
};

class CameraSetWidget : public QWidget
{
    Q_OBJECT
public:
    CameraSetWidget(int userPower, QWidget* parent);
    CameraMaintainWidget* maintainWidget() const { return m_maintain; }

private:
    int m_userPower;
    CameraMaintainWidget* m_maintain;
};

class ExposureSetWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExposureSetWidget(QWidget* parent);
    void updateExposureInfo(const QString& sn, int channelCount, const QList<int>& channels);
    void setEditEnabled(int enabled);
    void resetExposureValues();
};

class VideoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoWidget(QWidget* parent);
    void playVideo(int* socketDescriptor);
    void playVideo(const QString& url);
    void stopVideo();
    QString playing() const { return m_playing; }

signals:
    void signal_DoubleClicked();
    void signal_updateSocket();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QString m_playing;
};

class FtpProgressWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FtpProgressWidget(QWidget* parent);

signals:
    void signalWidgetClosed();

protected:
    void closeEvent(QCloseEvent* e) override;
};

class SystemSetWidget : public QWidget
{
    Q_OBJECT
public:
    SystemSetWidget(int userPower, QWidget* parent);

public slots:
    void slotToolBoChanged();

signals:
    void signalUpdateSavePath(QString path);

private:
    int m_userPower;
};
