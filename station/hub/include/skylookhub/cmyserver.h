// CMyServer: the station's hub of the camera network. It keeps the camera
// catalogue, owns the station database handles, runs the command and media
// server units on their own threads and the live-video accept thread, sends
// every command to the cameras and turns what they send up into
// ServerEventMap events (signalEventMessages) and page data (sgReturn...).
//
// Threads: create it anywhere (it moves itself to the application's thread);
// call initServer, the commands and distroy_all on the GUI thread. The unit
// handlers run on the unit threads; one lock guards the catalogue and is
// never held while a signal is emitted.
#pragma once

#include "skylookhub/cameracatalogrecord.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

class QThread;
class QTimer;
class cTcpServerUnit;
class sqlDriver;
class CMyFileSave;
struct LocalDbHolder;
struct sqlite3;

using ServerEventMap = QVariantMap;
using CameraCommandMap = QVariantMap;

class CMyServer : public QObject
{
    Q_OBJECT
public:
    CMyServer();
    ~CMyServer() override;

    // ---- station database ----
    // Opens "<baseFolder>/VXQData.db" (the program's folder when empty) on both
    // paths. 0 success; 1 missing file, file without tables or no Qt connection.
    // Reads the hub's settings (HubSettings) from "<baseFolder>/config.dll" first.
    int openLocalDb(const QString& baseFolder = QString());
    QString baseFolder() const { return m_baseFolder; }
    sqlite3* getLocalDb() const;
    sqlDriver* getSqlDriver() const { return m_pSqlDriver; }
    int countCameraInDB(QString sn);

    // ---- lifecycle and catalogue ----
    int initServer();
    int load_camera_info();
    int createVideoServer();
    // Waits up to 601 x 10 ms for the video connection of the camera being
    // played. The hub owns the socket: callers read it, never close it.
    int* getVideoSocket(QString sn);
    // The stored video socket without waiting, null while none was accepted;
    // signalVideoSocketReady tells (queued) when the accept thread stored one.
    int* videoSocketReady() const { return pVideoSocket.load(); }
    int doAddClient(QVariantMap map, int* result);
    void deleteCam(QString sn);
    // Switches the cameras' picture pass and network port off, then stops the
    // units (media, then command) and schedules the hub's deletion.
    void distroy_all();

    // Snapshots of the catalogue (any thread).
    bool cameraRecord(const QString& sn, CameraCatalogRecord* out) const;
    QStringList cameraSerials() const;

    // ---- camera commands: 0 sent, 1 unknown or unconnected camera, 2 refused ----
    int play_video(QString sn, int cmd, QString& url, int noReplyCheck = 0);
    int setEV(QString sn, int ev, int channel);
    int setEV(QString sn, float gain, float integrationTime, int channel);
    int setCameraExposureConfig(QString sn, int mode);
    int triggerCameraShot(QString sn);
    int getGreyPicture(QString sn, int data);
    int queryCameraDetailInfo(QString sn);
    bool queryCameraLonLat(QString sn);
    void querySoftwareVersion(int descriptor);
    int queryCameraChannelInfo(int descriptor);
    int getFtpFileNo(int descriptor);
    void rebootCamera(int descriptor);
    void removeDeviceHash(QString sn, int vorn);
    QString getSnByDescriptor(int descriptor);
    int getCameraLineState(QString sn);
    int getCameraOnlineState(QString sn);
    bool isCameraNetworkPortOn();
    int clearCameraCommunication(QString sn);
    void clearCameraDetailPlay();
    bool returnAndCorrectCameraIpAndDeviceNo(QString& sn, QString& ip, QStringList listed);

    // ---- camera configuration ----
    int configRemoteCamera(QString ignored, QVariantMap config);
    int configureAllCamera(QVariantMap config);
    int clearRemoteCameraCard(QString ignored, QVariantMap map);
    int clearAllRemoteCameraCard(QVariantMap map);
    int update_camera_configure_info(QVariantMap config, QString sn);
    void getCameraConfiguration();
    void getEndTimeInDB(quint64& endTime, QString sn);
    int checkOneCameraInTableCalibrationAndPictureCorrect(QString sn);
    static void changeDateTimeToNumber(QDateTime time, quint64& number);
    static void changeDateTimeToPlay(quint64 number, QString& text);

    // ---- advanced settings ----
    QString getClearTimeInDB();
    QString getRebootTimeInDB();
    int getIsClearInDB();
    int getIsRebootInDB();
    void setFormatRebootTime(QString clearTime, QString rebootTime, int isClear, int isReboot);
    // False (and nothing changes) for a path longer than m_SavePath holds.
    bool setSavePath(QString path);
    static constexpr int kMaxSavePathBytes = 255;

    // ---- firmware upgrade (entry points; the upload runs in the main window) ----
    // One upgrade at a time: one asked for while another runs is refused with a box.
    void upgradeCamera(QVariantMap info);
    void upgradeAllCameras(QString path, QString file);

    // The picture store (made by initServer), and a replacement saver for
    // tests: when one is set it receives each picture of a catalogue camera
    // with the camera's name in place of the store.
    CMyFileSave* fileSave() const { return m_pFileSave; }
    using PictureSaver = std::function<void(const QString& camName, const QString& sn,
                                            const QString& name, const QByteArray& bytes)>;
    void setPictureSaver(PictureSaver saver);

    // Information boxes of the readiness check and refusals (title, text). The shell routes
    // them to its message box service; without a hook they are only logged.
    using MessageBoxHook = std::function<void(const QString& title, const QString& text)>;
    static void setMessageBoxHook(MessageBoxHook hook);

    // The camera pages' state. Pages change it through these setters (GUI
    // thread), because reply handlers on the unit threads read it too; a
    // field written directly is taken over at the next page query.
    void setCameraPage(int page);
    void setCurrentCamera(const QString& sn, const QString& name, const QString& place);
    int m_nCameraPage = 0;
    QString m_strCurrentSn;
    QString m_strCurrentName;
    QString m_strCurrentPlace;
    int m_isEdit = 0;
    std::atomic<int> m_bAllCameraCapture{0};
    double m_dLastLon = 0;
    double m_dLastLat = 0;

    // Loaded by initServer from LOCAL_INFO_T and HIGHT_INFO_T.
    char m_LocalIP[16] = {};
    char m_NetIP[16] = {};
    int m_Port = 0, m_FilePort = 0, m_MediaPort = 0;
    char m_SavePath[256] = {};
    int m_SaveRule = 0, m_NameRule = 0;
    char m_MyName[256] = {};
    int m_RealAnalysis = 0, m_AutoUp = 0;

signals:
    void signalEventMessages(QVariantMap map);
    void signalVideoSocketReady();
    void signalMainSendTcpCmd(QVariantMap map);
    void signalMainSendTcpMedia(QVariantMap map);
    void signalTcpServerConnect(QVariantMap map);
    void signalSetCameraFormatRebootTime(QVariantMap map);
    void signalSetFromatRebootTime(QString clearTime, QString rebootTime);
    void sgReturnCameraConfigurationDataToWidget(QVariantMap map);
    void sgReturnCameraVerDataToWidget(QVariantMap map);
    void sgReturnCardLeftDataToWidget(QVariantMap map);
    void sgReturnCameraTemperatureDataToWidget(QVariantMap map);
    void sgReturnCameraPowerToWidget(QVariantMap map);
    void sgReturnCameraLonLatToWidget(QVariantMap map);
    void sgReturnCurrentCameraLocationNameDataToWidget(QVariantMap map);
    void sgReturnCameraRenwuToWidget(QVariantMap map);
    void sgReturnClearCameraPlayOnDialogToWidget(QVariantMap map);
    void sgReturnCameraPowerDataToConfigWidget(QVariantMap map);
    void sgReturnCameraConfigurationDataToConfigWidget(QVariantMap map);
    void sgReturnCameraClearDataToConfigWidget(QVariantMap map);
    void sgReturnCameraConfigureAllDataToConfigWidget(QVariantMap map);
    void sgReturnCameraRenwuToConfigWidget(QVariantMap map);
    void signalClientUpload(QVariantMap map);
    void sgReturnUpdateCameraConfigurationToConfigureWidget(QVariantMap map);
    void sgUpdateCameraAppVer(QVariantMap map);
    void sgConfigOutputType(int type);
    void sgConfigOutputTypeRet(QVariantMap map);

public slots:
    void slotConnectClient(int isocket, QString strIP, ushort iport, QString sn);
    void slotRecvData(QVariantMap map);
    void slotSavePic(int iSocket, QString strSN, QString strName, QByteArray picByte);
    void slotUpdateCameraAppVer(QVariantMap dataMap);
    void slotOnForwardCameraFormat(QString sn);
    void slotOnForwardCameraReboot(QString sn);
    void slotReturnValueToWidget(QVariantMap map);
    void slotFtpUPdateNo(QString strIP, int iRetPathStart, int iSetPathStart, int iRetFileStart,
                         int iSetFileStart);
    void slot_update();
    void slot_greyState();

public:
    void onClientDisConnect(int descriptor, QString address, ushort port);
    void onCheckReplyTimeout();

private:
    using Catalog = std::map<QByteArray, std::unique_ptr<CameraCatalogRecord>>;

    CameraCatalogRecord* findLocked(const QString& sn) const;
    // A catalogue camera on the command connection isocket is registered:
    // shown connected, its clock set and its picture pass switched on.
    void announceRegistered(int isocket, const QString& strIP);
    // Descriptor of a connected catalogue camera, or -1.
    int catalogDescriptor(const QString& sn);
    // The command unit's descriptor for sn, or -1.
    int unitDescriptor(const QString& sn) const;
    int countRows(const char* sql, const QVariantList& values, bool* ok);
    void fillExposureChannel(CameraCommandMap& map, const CameraCatalogRecord& r, int channel);
    // Hands a map to a unit on its thread and returns when the unit has taken it.
    void deliverNow(cTcpServerUnit* unit, const QVariantMap& map);
    void startUnits();
    void videoAcceptLoop();
    void closeVideoSocket();
    static void showInformation(const QString& title, const QString& text);
    // Copies page state written straight into the public fields (GUI thread).
    void syncPageState();

    QString m_baseFolder;
    std::unique_ptr<LocalDbHolder> m_pLocalDb;
    sqlDriver* m_pSqlDriver = nullptr;

    mutable QMutex m_lock;
    Catalog m_CatalogMap;
    std::map<QString, int> m_GreyStateMap;

    QTimer* m_pGreyStateTimer = nullptr;
    QTimer* m_pUpdateTimer = nullptr;
    QTimer* m_pCheckReplyTimer = nullptr;
    QString m_strCheckReplySn;

    cTcpServerUnit* m_pTcpCmdUnit = nullptr;
    cTcpServerUnit* m_pTcpMediaUnit = nullptr;
    QThread* m_pTcpCmdThread = nullptr;
    QThread* m_pTcpMediaThread = nullptr;

    // Live video: the accept thread hands over only the connection of the
    // camera being played (m_videoSn) and closes the one it supersedes.
    std::atomic<int> m_bVideoServerRun{0};
    int m_VideoListenSocket = -1;
    // Written by the accept thread with atomic built-ins; readers hold its address.
    int m_VideoSocket = -1;
    std::atomic<int*> pVideoSocket{nullptr};
    std::thread m_videoThread;
    QString m_videoSn; // guarded by m_lock
    struct { int page = 0; QString name; } m_pageState; // copy for the unit threads, guarded by m_lock

    PictureSaver m_pictureSaver;
    CMyFileSave* m_pFileSave = nullptr;
    QVariant hightInfoValue(const char* column);
    bool savePicture(const QString& camName, const QString& sn, const QString& name, const QByteArray& bytes);
    // countUploads: after each camera's upload has returned (the shell uploads
    // inside the signal), tell how many cameras the upgrade has (event 999).
    void sendUpgrade(const QList<CameraCatalogRecord>& cameras, const QString& file, bool countUploads);
    std::atomic<bool> m_destroyed{false};
    bool m_upgradeRunning = false; // GUI thread only
};
