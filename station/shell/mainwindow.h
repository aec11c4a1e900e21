// The station's main window: title bar, map and data browser on the left,
// live video and the four camera/data/settings pages on the right, status
// row at the bottom. Its destruction stops live video, shuts the camera hub
// down and stops the processing threads.
#pragma once

#include "skylooklink/firmwareuploadhost.h"
#include "skylookprocessing/indexkinds.h"

#include <QMainWindow>
#include <QMutex>
#include <QSize>
#include <QVariantMap>

// The header names these types through pointers, so forward declarations are enough, and a page
// that includes it to reach the window is not rebuilt whenever one of the widget headers changes.
class QLabel;
class QProgressBar;
class QSlider;
class QTabWidget;
class QThread;
class QTimer;
class QToolButton;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;
class CustomButton;
class Gis_Widget;
class Data_Widget;
class stateWidget;
class CameraSetWidget;
class DataSetWidget;
class SystemSetWidget;
class VideoWidget;
class ExposureSetWidget;
class FtpProgressWidget;
class sqlDriver;
class CVegetationCoverageThread;
class ftpClient;

// Besides being the window, this class is the firmware upload host, so upload progress and reports
// arrive through the two overrides. Two camera serials run through it: m_strCurrentSn is the one
// selected in the list, m_strPlaySn the one whose video was started. They can differ, so code must
// choose the one it means.
class MainWindow : public QMainWindow, public IFirmwareUploadHost
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Pages and widgets, for the pages that reach the window and for tests.
    stateWidget* statePage() const { return m_pStateWidget; }
    Gis_Widget* gisPage() const { return m_pGisWidget; }
    Data_Widget* dataPage() const { return m_pDataWidget; }
    DataSetWidget* dataSetPage() const { return m_pDataSetWidget; }
    QTabWidget* leftTabs() const { return m_tabWidget; }
    QTabWidget* rightTabs() const { return m_tabWidget2; }
    QToolButton* toolButton(const QString& objectName) const;
    bool isExiting() const { return m_bExiting; }

    void exitConfirmation();
    // Leaves the event loop as a confirmed exit does; the window's
    // destruction then switches the cameras off (also for SIGINT/SIGTERM).
    void requestExit();
    void showStatePage();
    void showCameraSetPage();
    void showSystemPage();
    void loadCameraMarkers();
    void onMarkerClicked(const QString& snXY);
    void setUpgradeProgress(qint64 sent, qint64 total) override;
    void onFirmwareUploaded(QVariantMap report) override;
    ftpClient* uploadClient() const { return m_pFtpClient; }
    CameraSetWidget* cameraSetPage() const { return m_pCameraSetWidget; }
    // Firmware maintenance and system settings
    void setMaintainCameraInfo(const QString& sn, const QString& version);
    void reportFailedUpload(const QVariantMap& report);
    SystemSetWidget* systemPage() const { return m_pSystemSetWidget; }
    VideoWidget* videoView() const { return m_pVideoWidget; }

    // Camera list and map
    QVariantMap getCameraLocationInfo(const QString& sn);
    // listedSns goes to the hub, which uses it when picking a connected camera to offer. If the
    // hub offers none, the user gets a notice and no dialog opens.
    void showAddClientDialog(const QStringList& listedSns);
    // Opens the dialog on stored data, and does nothing unless exactly one CAMERA_INFO_T row
    // carries this serial. The second argument is ignored.
    void editClient(const QString& sn, const QString& unused = QString());
    // Returns 0 once the record is saved and the list and marker are refreshed, -5 when there is
    // no hub, and otherwise the hub's own non-zero code, in which case list and map stay as they
    // were.
    int addClient(QVariantMap info);
    // With deleteRows false only the map marker goes. The result is true in either case; a failed
    // delete is told to the user in a message box rather than to the caller.
    bool doRemoveClientItem(const QString& sn, const QString& unused, bool deleteRows);
    void releaseClientItem(const QString& sn);
    void queryCameraSoftwareVersion(int descriptor);
    // Starts video for the selected camera. videoMode is the state of the mode button, not the
    // code sent to the camera: the station's public address is worked in before the hub is called.
    void startPlayVideo(int videoMode);
    QWidget* markerPopup() const { return m_pMarkerInfoWidget; }
    QString currentSn() const { return m_strCurrentSn; }
    // 0 while nothing plays, 1 from the moment a stream is handed to the video widget until the
    // view is reset.
    int playState() const { return m_iPlayState; }

signals:
    void signalStartImageRegistration(QVariantMap task);
    void signalComputeRender();
    void signalStartVCPreviewDetermine(QVariantMap task);
    void signalStartCRPreviewDetermine(QVariantMap task);
    void sgOnRefObjectKeep(QVariantMap task);
    void signalStartROIMeanValue();
    void sgOnMultipleRefObjectKeep(QVariantMap task);
    void sgOnNdviAndGNdviAndNdwiKeep(QVariantMap task);
    void sgOnVegetationCoverageKeep(QVariantMap task);
    void sgAutoComputeIndexRender(QVariantMap task);
    void sgBatchProcessLaunch(QVariantMap task);

public slots:
    void slotOnServerEventMessages(QVariantMap event);
    void slotOnMainAddClient(QVariantMap info);
    void slotOnDataManagementTab();
    void slotOnLeftTabBarClicked(int index);
    void slotOnCustomIndexInsert(QVariantMap index);
    void slotOnGisDeleteMarkPts(QVariantMap marks);
    // The three layer slots have empty bodies, so a signal connected to them is accepted and has
    // no effect.
    void slotOnHideLocalLayer(QString) {}
    void slotOnLocalLayer(QString) {}
    void slotOnDeleteLocalLayer(QString) {}
    void slotOnClientSelected(QVariantMap info);
    void slotOnClientUpload(QVariantMap request);
    void slotOnRunImageRegistration(QVariantMap task);
    void slotOnCameraRadiance(QList<double> radiance);
    void slotOnImageRegistrationFinished(QVariantMap result);
    void slotOnRunRefCompute(QVariantMap request);
    void slotOnDoComputeRender(QStringList paths);
    void slotOnRunROIMeanValue(QVariantMap request);
    void slotAddIndexTheme(QString name, QStringList files, bool ok, int flag, double ratio);
    void slotOnVCEvent(QVariantMap result);
    void slotOnCREvent(QVariantMap result);
    void slotOnPlayDirectoryContentInTreeWidget(QString folder);
    void slotOnCheckCameraWeatherOrNotDoGreyboardAndCorrectArrayComputer(QString dir);
    void slotOnCheckShotReply();
    void slotOnRandianceEvent(QVariantMap result);
    void slotEnableOutputBtnOrNot(bool a, bool b);
    void slotOnClearMeanValue(QVariantMap result);
    void slotOnConfigOutputValueAndJudgeCondition(int type);
    void slotDelOutputPathRecord();
    void slotOnReceiveAlwayCoordinate(QString sn, QList<int> coordinates);
    void slotOnReceiveCorrectCoordinate(QString sn, QList<int> coordinates);
    void slotOnReloadGroupDirListInBatchProcessView(bool batch);
    void slotBatchProcessLaunch(QVariantMap task);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void selectToolButton(QToolButton* selected);
    bool batchRunning() const;
    void refuseDuringBatch();
    void toggleExposurePage();
    void renewVideoSocket();
    void stopWorker(QObject*& worker, QThread*& thread);

    // Camera list and map
    void handleServerEvent(QVariantMap event);
    void selectCamera(const QVariantMap& info);
    void updateGisState(const QString& sn);
    int getCameraStateInCatalog(const QString& sn);
    // The form's isEdit entry decides more than the look: when it is false the dialog also starts
    // asking the camera for its position. Blocks in a nested event loop until the dialog closes.
    void openAddDialog(const QVariantMap& form);
    // Returns localIp, netIp, port, filePort, mediaPort and stationIp. The last is the address a
    // camera should be given: netIp if there is one, else localIp.
    QVariantMap localNetwork();
    void photoAction();
    void greyShotAction();
    void playStopAction();
    void videoModeChanged(int state);
    void aeChanged(int state);
    void swapMapAndVideo();
    void resetPlayView();
    void openTransferWindow();
    void showTransferProgress(const QVariantMap& event);
    void placeCameraMarkers();
    // Expects "serial,x,y". Text with fewer than three parts means no marker, and takes the pop-up
    // down.
    void popupForMarker(const QString& snXY);
    void addUnregisteredCamera(const QVariantMap& event);
    void deleteMarkerFrom(const QVariantMap& marks);
    void outputSettings(int outputType);
    void deleteOutputRecords();
    void addOutputRetIntoTable(const QString& sn, const QString& path);
    // Leaves path untouched when the database has no row to offer, so the caller's earlier value
    // survives.
    void getSavePathInDB(QString& path);
    // A null socket has two meanings: on a station with a public address the start failed, on one
    // without it the stream is opened from m_strPendingUrl instead.
    void finishPlayStart(int* socket);
    // True between a play request and the arrival or time-out of the camera's video connection. It
    // blocks a second start and keeps the play button off meanwhile.
    bool m_bWaitingVideoSocket = false;
    QString m_strPendingUrl;
    // Calibration, registration and region statistics
public:
    void updateCalibrationState(const QString& camSN);
    QString dataCameraSn() const { return m_strDataCameraSn; }
    // The camera of the data page's folder (chosen in the data browser).
    void setDataCameraSn(const QString& sn) { m_strDataCameraSn = sn; }
    // The thread pointer is the whole test, so it has to return to null when a registration ends,
    // or this keeps reporting a running one.
    bool registrationRunning() const { return m_pRegistrationThread != nullptr; }
    bool meanValueRunning() const { return m_pROIMeanValueUnit && m_pROIMeanValueThread; }
private:
    void startImageRegistration(const QVariantMap& task);
    void finishImageRegistration(const QVariantMap& result);
    void storeRegistration(const QVariantMap& result);
    void openCalibrationPage(const QVariantMap& request);
    void storeCameraRadiance(const QList<double>& radiances);
    void storeChannelCoordinates(const QString& camSN, const QList<int>& coordinates, bool always);
    void splitChannelCoordinates(const QList<int>& coordinates, QString& one, QString& two, QString& three,
                                 QString& four);
    QList<double> readRadianceList(const QString& camSN, const char* errorText);
    QList<QVariant> readBandHomographies(const QString& camSN);
    void startROIMeanValue(QVariantMap task);
    void endROIMeanValue(const QVariantMap& result);

    ftpClient* m_pFtpClient = nullptr;
    QVariantMap m_uploadInfo;
    int m_iPlayState = 0;
    // Set when playback starts. Mode and exposure changes go to this camera even if the user has
    // since selected another one in the list.
    QString m_strPlaySn;
    sqlDriver* m_pSqlDriver = nullptr;
    // Processing work is held as pairs of a worker object and its thread. Helpers such as
    // stopWorker take both pointers by reference, so they work on these members themselves and not
    // on copies.
    QObject* m_pRegistrationUnit = nullptr;
    QThread* m_pRegistrationThread = nullptr;
    QObject* m_pIndexUnit = nullptr;
    QThread* m_pIndexThread = nullptr;
    QObject* m_pVCThreadUnit = nullptr;
    QThread* m_pVCThread = nullptr;
    QObject* m_pCRThreadUnit = nullptr;
    QThread* m_pCRThread = nullptr;
    QObject* m_pROIMeanValueUnit = nullptr;
    QThread* m_pROIMeanValueThread = nullptr;
    ExposureSetWidget* m_pExposureSetWidget = nullptr;
    bool m_bFirstFtpProgress = true;
    FtpProgressWidget* m_pFtpProgressWidget = nullptr;
    stateWidget* m_pStateWidget = nullptr;
    CameraSetWidget* m_pCameraSetWidget = nullptr;
    DataSetWidget* m_pDataSetWidget = nullptr;
    Data_Widget* m_pDataWidget = nullptr;
    SystemSetWidget* m_pSystemSetWidget = nullptr;
    VideoWidget* m_pVideoWidget = nullptr;
    Gis_Widget* m_pGisWidget = nullptr;
    // 1 while the video sits in the left tab and the map in the video area, 0 in the normal
    // arrangement; swapMapAndVideo flips it.
    int m_iVideoInTab = 0;
    // Started for 6000 ms when a photo command goes out and stopped by the camera's SHOT event.
    QTimer* m_pCheckShotTimer = nullptr;
    QString m_strCurrentSn, m_strCurrentName, m_strCurrentLonLat;
    QString m_strDataLonLat, m_strDataCameraName, m_strDataCameraSn;
    // Kept as yyyy-MM-dd-hh-mm-ss text and parsed again for the three-minute check; empty means no
    // grey shot has been requested since the window was created.
    QString m_strLastGreyShotTime;
    int m_iOutputType = 0;
    QString m_strOutputPath;
    bool m_bOutputEnabled = false;
    QStringList m_groupPathList;
    int iGroupPathCount = 0;
    QVariantMap m_computeTaskMap;
    bool m_bExiting = false;
    QSize m_videoSize{0, -1};
    CustomButton* m_pAEButton = nullptr;
    CustomButton* m_pVideoModeButton = nullptr;
    // Null or the open pop-up. It is created without a parent, so Qt's object tree does not free
    // it: whoever closes it must delete it and null this pointer.
    QWidget* m_pMarkerInfoWidget = nullptr;
    // Held around the statements that add or delete output records or read the save path. It is
    // not recursive, so none of those methods may call another while holding it.
    QMutex m_outputMutex;

    // Form
    QToolButton* m_min = nullptr;
    QToolButton* m_exit = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    QTabWidget* m_tabWidget2 = nullptr;
    QWidget* m_widget4 = nullptr;
    QVBoxLayout* m_videoLayout = nullptr;
    QHBoxLayout* m_toolRow = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_photo = nullptr;
    QToolButton* m_grey = nullptr;
    QLabel* m_evLabel = nullptr;
    QSlider* m_evSlider = nullptr;
    QPushButton* m_exposureToggle = nullptr;
    QToolButton* m_stateButton = nullptr;
    QToolButton* m_setButton = nullptr;
    QToolButton* m_dataButton = nullptr;
    QToolButton* m_sysButton = nullptr;
    QLabel* m_stateLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;

    // Processing runs, batches and custom indices
public:
    void showAddCustomIndexDialog();
    void showModifyCustomIndexDialog(const QString& name);
    void deleteCustomIndex(const QString& name);
    void updateCustomIndexList(const QVariantMap& list);
    QVariantMap getCustomIndexList();
    QVariantMap getCustomIndexFormula(const QString& name);
    QString getCameraNoViaCameraNameInDB(const QString& name);

private:
    void runComputeRequest(const QStringList& paths);
    void storeCustomIndex(const QVariantMap& index);
    void chooseDataCamera(const QString& cameraName);
    void showDataFolder(const QString& folder);
    void launchBatch(const QVariantMap& task);
    void startGroupVegetationIndexRun(skyproc::RunIndex indexType);
    void startGroupCustomIndexRun();
    void startGroupCoverageRun();
    void startGroupReflectanceRun();
    void startGroupCompositeReflectanceRun();
    void startNextGroup(int algorithm);
    bool prepareGroupRun(const QString& busyText, QObject* busyWorker, bool withValues);
    bool customIndexChosen(const QVariantMap& task);
    void onIndexThemeReport(const QString& name, const QStringList& files, int flag, double ratio);
    void onRadianceReport(QVariantMap result);
    void enableDataOutput(bool renderMode, bool enabled);
    void addCoverageValues(QVariantMap& task);
    void addCameraKeys(QVariantMap& task);
    void launchIndexRun(const QVariantMap& task);
    // The two member pointers choose which window member and which worker method belong to the
    // run, so one launcher can serve more than one kind of coverage computation.
    void launchCoverageRun(void (MainWindow::*start)(QVariantMap), void (CVegetationCoverageThread::*run)(QVariantMap),
                           const QVariantMap& task);
    void launchCropRun(const QVariantMap& task);
    // Ends a run of one pair: progress, tear-down, result to the data
    // browser, next batch group when the batch's own kind ended.
    void onRunReport(QObject*& worker, QThread*& thread, const QVariantMap& report, bool batchKind);
    void resetDataPage();
    bool ask(const QString& text);
    void tell(const QString& text, int type = 1);
    int m_batchAlgorithm = -1; // algorithm of the running batch, -1 when none
};
