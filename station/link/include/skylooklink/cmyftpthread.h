// Fetches a camera's new pictures by FTP: logs in, walks the picture folders
// ("..._SET_n" and "..._REF_n") below "/mnt/mmcblk0p1/", downloads every file
// numbered past the last one fetched into the camera's save folder, and
// reports progress and the newest folder and file numbers. Also uploads a
// file into the camera's card folder.
//
// Names from the camera's listings never leave the save folder: "..", ".",
// separators, absolute paths and control characters are refused. Each file
// is written under a temporary name and renamed once complete.
#pragma once

#include "skylooklink/ftpsession.h"

#include <QFile>
#include <QList>
#include <QObject>

class IPictureSavePaths;
class QSaveFile;

// Newest folder and file numbers fetched so far (-1: none).
struct FtpLastNumbers
{
    int refFolder = -1, setFolder = -1, refFile = -1, setFile = -1;
};

class CMyFtpThread : public QObject
{
    Q_OBJECT
public:
    using LastNumbers = FtpLastNumbers;

    CMyFtpThread(const QString& host, int port, const QString& user, const QString& password,
                 const QString& cameraFolderName, IPictureSavePaths* saver, LastNumbers last = {},
                 QObject* parent = nullptr);
    ~CMyFtpThread() override;

    LastNumbers lastNumbers() const { return m_last; }
    QString lastFile() const { return m_lastFile; }

    // Numbers of the camera's names; -1 when there is none.
    static int folderNumber(const QString& text, const QString& marker);
    static int fileNumber(const QString& text);
    // A single path component that is safe to use below a local folder.
    static bool isSafeName(const QString& name);

signals:
    void signal_updateProgress(QString host, qlonglong done, qlonglong total, QString text);
    void signal_uploadProgress(QString host, uint percent);
    void signal_UPdateNo(QString host, int refFolder, int setFolder, int refFile, int setFile);

public slots:
    void slot_StartDownLoad(QString host);
    void slot_ftpStateChange(int state);
    void slot_commandFinished(int id, bool error);
    void slot_listInfo(const FtpEntry& entry);
    void slotOnUploadFiles(QString file, QString host);

private:
    struct Item
    {
        QString path;
        QString name;
    };

    void nextFolder();
    void downloadNext();
    bool checkPath(const QString& path, QString* localFolder);
    QString displayOfLastFile();

    QString m_host;
    int m_port;
    QString m_user;
    QString m_password;
    IPictureSavePaths* m_saver;
    QString m_cameraFolderName;
    QString m_lastFile;
    FtpSession* m_ftp = nullptr;
    QFile m_uploadFile;
    QSaveFile* m_downloadFile = nullptr;
    int m_getId = -1;
    int m_doneCount = 0;
    int m_filesToFetch = 0;
    QString m_currentFolder;
    QList<Item> m_fileList;
    QList<Item> m_folderList;
    LastNumbers m_last;
    bool m_running = false;
};
