// The camera and data pages the main window places. These are the frames
// of the pages: their names, signals and slots, with the state the main
// window reads. Their content arrives with the camera management and data
// analysis user interfaces.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLabel;

// Keeps one state per camera serial number. Only addCameraMarker() creates entries;
// setMarkerState() changes existing ones.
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
    // The keys of a QVariantMap come out in ascending order, not in the order the markers were
    // added.
    QStringList markers() const { return m_markers.keys(); }

signals:
    void signalGisOK();
    void signalMarkerClicked(QString snXY);

private:
    int m_userPower;
    QVariantMap m_markers; // serial number -> state
};

// Holds one row of named values per camera and the serial of the selected one. Rows are created by
// selectClientInfo() and afterwards updated by it or by setClientState().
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
    // Returns a copy, so changing it does not alter the list. An unknown serial gives an empty
    // map, which clientSns() can tell apart from a stored row.
    QVariantMap clientRow(const QString& sn) const { return m_rows.value(sn).toMap(); }

signals:
    void signalClientSelected(QVariantMap info);

private:
    int m_userPower;
    QVariantMap m_rows; // serial number -> row values
    QString m_selected;
};

// Remembers the last reported upload figures; resetUpgradeView() puts both back to 0.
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
    // The widget is created with the page and owned by it, so callers must not delete it or use it
    // after the page is gone.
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

// Records its current source as text, with an empty playing() meaning that there is none. Starting
// a second source simply replaces the first.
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

// Has a parent for ownership but is a window of its own, and reports when it is being closed.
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

class DataSetWidget;

// Tracks whether a computation runs and shows its progress. resetComputeButton() raises the
// running flag and setComputeState() clears it; the progress methods call the latter when a run
// reaches 100.
class Data_Widget : public QWidget
{
    Q_OBJECT
public:
    Data_Widget(int userPower, QWidget* parent);
    // The pointer is not owned. The two data pages refer to each other, so both are constructed
    // first and linked afterwards.
    void setDataSetWidget(DataSetWidget* page) { m_dataSet = page; }
    void setClientRootDir(const QString& dir);
    // Gives 1 or 0 as an int; the busy check in DataSetWidget compares it with 1.
    int isComputeRunning() const { return m_running ? 1 : 0; }
    QString getSelectedGroupName() const { return m_selectedGroup; }
    void setComputeState(bool renderMode, bool enableOutput);
    void resetComputeButton();
    void setProgressPercent(double percent);
    void setProgressValue(int percent);
    void showResultImages(const QVariantMap& result);
    QString rootDir() const { return m_root; }

    // Set from outside without a setter. It has to be true before a group reaches 100 percent, or
    // setProgressPercent() takes that group's end for the end of the run.
    bool m_bBatchProcess = false;
    bool m_bStopRequested = false;
    bool m_bRenderMode = true;
    // Chooses the progress text: when set, the label names the group and shows two decimals; when
    // empty, it shows the bare percentage and reaching 100 through setProgressPercent() does not
    // end the run.
    QString m_curGroupName;

public slots:
    void slotOnCurrentGroup();
    void slotOnMeanValueList(QVariantMap result);

signals:
    void signalComputeRender(QStringList paths);
    void signalRunROIMeanValue(QVariantMap request);
    void sgGetDirNameToCheckDeviceNo(QString dir);
    void sgBatchProcess(bool batch);
    void signalMeanValueListFromThread(QVariantMap result);

private:
    DataSetWidget* m_dataSet = nullptr;
    QString m_root;
    QString m_selectedGroup;
    bool m_running = false;
    QLabel* m_progress;
    QVariantMap m_lastResult;
};

// Holds the input and save folders and hosts the registration panels, which read both through
// callbacks.
class DataSetWidget : public QWidget
{
    Q_OBJECT
public:
    DataSetWidget(int userPower, QWidget* parent);
    // Not owned: the page must stay alive for as long as the panels may ask whether a computation
    // is running.
    void setDataWidget(Data_Widget* page) { m_data = page; }
    QString getInputFolder() const { return m_input; }
    void setInputFolder(const QString& folder) { m_input = folder; }
    int getAlgorithmType() const { return m_algorithm; }
    int getColorRampIndex() const { return 0; }
    QVariantMap getCurrentCustomIndex() const;
    QList<double> getReferenceReflectances() const;
    // Builds a new list at each call, so a caller may change its copy freely.
    QList<double> getCoverageThresholds() const { return {0.1, 0.8, 0.0, 1.0}; }
    QList<double> getNdviGredThresholds() const { return {0.3, 0.0}; }
    void setImageRegistrationResult(int kind, const QString& text);
    void setCustomIndexList(const QVariantMap& list);
    void selectIndexByName(const QString& name);
    QStringList keepCurrentCustomIndexViaChanged();
    QStringList m_indexNames;

public slots:
    void slotOnUpdateSavePath(QString path);

signals:
    void signalRunImageRegistration(QVariantMap task);
    void signalRunRefCompute(QVariantMap request);
    void sgInputPathToPlayDirectory(QString folder);
    void sgEnableOutputBtnOrNot(bool a, bool b);

private:
    Data_Widget* m_data = nullptr;
    // The "class" keyword declares the type on the spot, so users of this header need not include
    // the panels' own header.
    class RegistrationPanels* m_panels = nullptr;
    QString m_input;
    QString m_savePath;
    int m_algorithm = 0;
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
