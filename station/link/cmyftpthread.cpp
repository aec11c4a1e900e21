/*
 * Fetches new pictures from one camera's card over FTP and can upload a file through the same
 * session. Work advances in slot_commandFinished, where the end of one command starts the next:
 * login, change folder, list, then one listing per chosen folder, then one download at a time.
 * Listings fill m_folderList and m_fileList, and the numbers in m_last decide what counts as new.
 * During the downloads checkPath moves m_last forward, so filtering must be over by then. An
 * upload needs the session that slot_StartDownLoad creates.
 */
#include "skylooklink/cmyftpthread.h"

#include "skylookcommon/checkedwrite.h"

#include "skylooklink/picturesavepaths.h"

#include <QDebug>
#include <QDir>
#include <QSaveFile>

namespace {
const QString kCardFolder = QStringLiteral("/mnt/mmcblk0p1/");
}

// The numbers in last are the starting point for the listing filter. The saver is used through a
// plain pointer and is not deleted here.
CMyFtpThread::CMyFtpThread(const QString& host, int port, const QString& user, const QString& password,
                           const QString& cameraFolderName, IPictureSavePaths* saver, LastNumbers last,
                           QObject* parent)
    : QObject(parent), m_host(host), m_port(port), m_user(user), m_password(password), m_saver(saver),
      m_cameraFolderName(cameraFolderName), m_last(last)
{
}

CMyFtpThread::~CMyFtpThread()
{
    if (m_downloadFile) {
        m_downloadFile->cancelWriting();
        delete m_downloadFile;
    }
}

// Reads the number between the marker and the next slash, or the end of the text: "001_SET_12"
// with "_SET_" gives 12. Returns -1 when the marker is absent or at the very start, or when the
// rest is not a number.
int CMyFtpThread::folderNumber(const QString& text, const QString& marker)
{
    const int at = text.indexOf(marker);
    if (at <= 0)
        return -1;
    const int from = at + marker.size();
    int end = text.indexOf('/', from);
    if (end < 0)
        end = text.size();
    bool ok = false;
    const int n = text.mid(from, end - from).toInt(&ok);
    return ok ? n : -1;
}

// Reads the number between the last two underscores: in "A_0012_T.JPG" they stand at 1 and 6, so
// "0012" gives 12. Returns -1 if either underscore is missing or the text between is not a number.
int CMyFtpThread::fileNumber(const QString& text)
{
    const int last = text.lastIndexOf('_');
    if (last <= 0)
        return -1;
    const int before = text.lastIndexOf('_', last - 1);
    if (before <= 0)
        return -1;
    bool ok = false;
    const int n = text.mid(before + 1, last - before - 1).toInt(&ok);
    return ok ? n : -1;
}

// A name from the camera becomes part of a local path, so separators and dot names, which could
// lead to another folder, are refused along with control characters.
bool CMyFtpThread::isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains('/') || name.contains('\\'))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

QString CMyFtpThread::displayOfLastFile()
{
    return m_saver ? m_saver->initPath(m_lastFile) : m_lastFile;
}

void CMyFtpThread::slot_StartDownLoad(QString host)
{
    if (host != m_host)
        return;
    qDebug() << "CMyFtpThread slot_StartDownLoad";
    // The session is made once and reused by later starts; connecting the signals again would run
    // each slot twice per event.
    if (!m_ftp) {
        m_ftp = new FtpSession(this);
        connect(m_ftp, &FtpSession::stateChanged, this, &CMyFtpThread::slot_ftpStateChange);
        connect(m_ftp, &FtpSession::commandFinished, this, &CMyFtpThread::slot_commandFinished);
        connect(m_ftp, &FtpSession::listInfo, this, &CMyFtpThread::slot_listInfo);
    }
    int id = m_ftp->connectToHost(m_host, quint16(m_port));
    qDebug() << "ftp connectToHost:" << id << m_host << m_port;
    id = m_ftp->login(m_user, m_password);
    qDebug() << "ftp login:" << id << m_user;
    m_running = true;
}

void CMyFtpThread::slot_ftpStateChange(int state)
{
    qDebug() << "QFtp stateChanged::" << state;
}

void CMyFtpThread::slot_commandFinished(int id, bool error)
{
    switch (m_ftp->currentCommand()) {
    case FtpSession::ConnectToHost:
        qDebug() << "Unable to connect to the FTP server " << m_host << "Please check that the host "
                 << (error ? m_ftp->errorString() : QString());
        break;
    case FtpSession::Login:
        qDebug() << "QFtp::Login" << (error ? m_ftp->errorString() : QString());
        m_ftp->cd(kCardFolder);
        break;
    case FtpSession::Cd:
        qDebug() << "QFtp::Cd";
        m_ftp->list();
        break;
    case FtpSession::List:
        nextFolder();
        qDebug() << "QFtp::List Finished" << m_currentFolder;
        break;
    case FtpSession::Get:
        qDebug() << "QFtp::Get1:" << id;
        // Only the download started by downloadNext has this id; the progress counters belong to
        // that one alone.
        if (id == m_getId) {
            ++m_doneCount;
            const QString path = m_downloadFile->fileName();
            // Only a complete file takes its name; a failed one leaves nothing behind.
            QString why;
            if (error) {
                m_downloadFile->cancelWriting();
                why = m_ftp->errorString();
            }
            // An error skips the commit, so why keeps the session's error text; otherwise commit
            // may fill it in.
            const bool saved = !error && CheckedWrite::commit(*m_downloadFile, &why);
            if (!saved)
                qWarning() << "DownLoadFile failed:" << path << why;
            // checkPath moved m_last to this file before the download began, so these are its
            // numbers.
            emit signal_UPdateNo(m_host, m_last.refFolder, m_last.setFolder, m_last.refFile, m_last.setFile);
            emit signal_updateProgress(m_host, m_doneCount, m_filesToFetch, path);
            qDebug() << "DownLoadFile end:" << path;
            // The path was copied above because the file object goes away here. Both the pointer
            // and the id must be reset before downloadNext, which stores the next file's values in
            // them.
            delete m_downloadFile;
            m_downloadFile = nullptr;
            if (saved)
                m_lastFile = path;
            m_getId = -1;
            downloadNext();
        }
        qDebug() << "QFtp::Get end" << id << error;
        break;
    case FtpSession::Put:
        qDebug() << "UpLoadFile Finished>>>" << error;
        // Closing the file also marks the upload slot as free again for slotOnUploadFiles.
        m_uploadFile.close();
        if (!error)
            emit signal_uploadProgress(m_host, 100);
        else
            qWarning() << "uploadFile failed:" << m_ftp->errorString();
        break;
    default:
        qDebug() << "slot_commandFinished:" << m_ftp->currentCommand() << id << error;
        break;
    }
}

void CMyFtpThread::slot_listInfo(const FtpEntry& entry)
{
    if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
        return;
    bool take = false;
    if (!isSafeName(entry.name)) {
        qWarning() << "slot_listInfo del: unsafe name" << entry.name;
        return;
    }
    // Folders pass with a number equal to the last one, since that folder may hold newer files;
    // files must have a higher number. With a last SET folder of 12, folder 12 is listed again and
    // 11 is dropped.
    if (entry.isDir) {
        if (entry.name.indexOf(QLatin1String("SET")) > 0)
            take = folderNumber(entry.name, QStringLiteral("_SET_")) >= m_last.setFolder;
        else if (entry.name.contains(QLatin1String("REF")))
            take = folderNumber(entry.name, QStringLiteral("_REF_")) >= m_last.refFolder;
    } else if (entry.isFile) {
        if (m_currentFolder.contains(QLatin1String("SET")))
            take = fileNumber(entry.name) > m_last.setFile;
        else if (m_currentFolder.contains(QLatin1String("REF")))
            take = fileNumber(entry.name) > m_last.refFile;
    }
    if (!take) {
        qDebug() << "slot_listInfo del:" << entry.name << entry.group << entry.isFile << entry.isDir;
        return;
    }
    // The top listing runs with an empty m_currentFolder, so its entries keep their bare names;
    // later ones get their folder in front.
    const Item item{m_currentFolder.isEmpty() ? entry.name : m_currentFolder + "/" + entry.name, entry.name};
    (entry.isDir ? m_folderList : m_fileList) << item;
    qDebug() << "slot_listInfo add:" << item.path;
}

void CMyFtpThread::nextFolder()
{
    m_currentFolder.clear();
    if (!m_folderList.isEmpty()) {
        QString folder = m_folderList.takeFirst().path;
        if (!folder.startsWith('/'))
            folder.prepend(QStringLiteral("./"));
        // Set before the listing is requested, because slot_listInfo uses it to filter the entries
        // and build their paths.
        m_currentFolder = folder;
        m_ftp->list(folder + "/");
        return;
    }
    qDebug() << "所有文件遍历完成" << m_fileList.size();
    m_doneCount = 0;
    // The total is fixed now, as downloadNext takes entries out of the list while it works.
    m_filesToFetch = m_fileList.size();
    if (m_filesToFetch > 0)
        downloadNext();
    else
        emit signal_updateProgress(m_host, 0, 0, QString());
}

// Finds the local folder for a remote path and moves m_last to its numbers. In
// "./001_SET_2/A_0012_T.JPG" the slashes at 1 and 11 enclose "001_SET_2", which is added to the
// saver's path. Returns false without two such slashes, without a saver, or if the folder cannot
// be made.
bool CMyFtpThread::checkPath(const QString& path, QString* localFolder)
{
    const int first = path.indexOf('/');
    const int second = first > 0 ? path.indexOf('/', first + 1) : -1;
    if (first <= 0 || second <= 0)
        return false;
    const QString folder = path.mid(first + 1, second - first - 1);
    if (!isSafeName(folder) || !m_saver)
        return false;
    *localFolder = m_saver->getSavePath(m_cameraFolderName) + "/" + folder;

    if (path.indexOf(QLatin1String("SET")) > 0) {
        const int f = folderNumber(path, QStringLiteral("_SET_"));
        const int n = fileNumber(path);
        // Compared before m_last is overwritten: a change of numbers announces that a new file is
        // coming, together with the last saved one. Nothing is sent until a file has been saved.
        if (f != m_last.setFolder || n != m_last.setFile) {
            if (!m_lastFile.isEmpty())
                emit signal_updateProgress(m_host, -1, -1, displayOfLastFile());
            qDebug() << "checkPath SET:" << f << n << m_last.setFolder << m_last.setFile;
        }
        m_last.setFolder = f;
        m_last.setFile = n;
    } else if (path.indexOf(QLatin1String("REF")) > 0) {
        const int f = folderNumber(path, QStringLiteral("_REF_"));
        const int n = fileNumber(path);
        if ((f != m_last.refFolder || n != m_last.refFile) && !m_lastFile.isEmpty())
            emit signal_updateProgress(m_host, -1, -1, displayOfLastFile());
        m_last.refFolder = f;
        m_last.refFile = n;
    }
    if (!QDir(*localFolder).exists()) {
        const bool made = QDir().mkpath(*localFolder);
        qDebug() << "mkpath" << made << *localFolder;
        return made;
    }
    return true;
}

void CMyFtpThread::downloadNext()
{
    if (!m_running)
        return;
    // Starts at most one download and returns; its end calls this method again. An entry that
    // checkPath refuses is passed over and the next one is tried.
    for (int i = 0; i < m_fileList.size(); ++i) {
        const Item item = m_fileList.at(i);
        QString folder;
        if (!checkPath(item.path, &folder)) {
            qDebug() << "checkPath err!" << item.path << folder;
            continue;
        }
        const QString target = folder + "/" + item.name;
        auto* file = new QSaveFile(target);
        if (!file->open(QIODevice::WriteOnly)) {
            qDebug() << "Unable to create the file :" << file->errorString() << target;
            delete file;
            return;
        }
        m_downloadFile = file;
        m_getId = m_ftp->get(item.path, file);
        qDebug() << "get file id:" << m_getId;
        m_fileList.removeAt(i);
        return;
    }
    // The end marker needs at least one saved file, because it carries that file's display path.
    if (m_fileList.isEmpty()) {
        if (!m_lastFile.isEmpty())
            emit signal_updateProgress(m_host, -1, 0, displayOfLastFile());
        qDebug() << "所有文件下载完成" << m_doneCount;
    }
}

void CMyFtpThread::slotOnUploadFiles(QString file, QString host)
{
    if (host != m_host || !m_ftp)
        return;
    // The open file doubles as the busy flag, so a second request is refused while one upload
    // runs.
    if (m_uploadFile.isOpen()) {
        qWarning() << "uploadFile>>> refused, an upload is running:" << m_uploadFile.fileName() << file;
        return;
    }
    m_uploadFile.setFileName(file);
    const bool opened = m_uploadFile.open(QIODevice::ReadOnly);
    // Without a slash lastIndexOf gives -1, so the copy starts at 0 and the whole text is the
    // name.
    const QString name = file.mid(file.lastIndexOf('/') + 1);
    qDebug() << "uploadFile>>>" << opened << file << name;
    if (!opened)
        return;
    const QString remote = QStringLiteral("/../mnt/mmcblk0p1/") + name;
    // The file is a member and stays open after this returns, since it is closed only when the Put
    // command finishes.
    const int id = m_ftp->put(&m_uploadFile, remote);
    qDebug() << "uploadFile put" << remote << id;
}
