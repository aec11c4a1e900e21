/*
 * Stores camera pictures under a save root and sorts them into folders named by their Exif time.
 * savePicture checks the name, gets the camera's folder, writes the file whole and passes it to
 * initPath, which moves it. A move that fails goes into a map that a timer on this object's thread
 * works off. The root and the map are guarded by one mutex, and the root must be set before a
 * picture can be saved.
 */
#include "skylookhub/cmyfilesave.h"

#include "skylookcommon/checkedwrite.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

#include <exiv2/exiv2.hpp>

#include <cstdio>

namespace {

// Tells whether s can serve as one folder or file name, with no separator, control character or
// dot entry that could lead out of the parent folder.
bool isPlainSegment(const QString& s)
{
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
        return false;
    for (QChar c : s)
        if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c == QLatin1Char('/') || c.unicode() == 0x7F)
            return false;
    return true;
}

QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

CMyFileSave::CMyFileSave(QObject* parent) : QObject(parent) {}

// The split keeps empty parts, so "a//b" and "a/" are refused like "a/../b", while "100SET/1.jpg"
// passes.
bool CMyFileSave::isSafeRelativeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (!isPlainSegment(p))
            return false;
    return true;
}

void CMyFileSave::setSavePath(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_ftpSavePath = path;
    if (m_ftpSavePath.endsWith(QLatin1Char('/'))) {
        m_ftpSavePath.chop(1);
        qDebug() << "--------------------m_ftpSavePath:" << m_ftpSavePath;
    }
}

QString CMyFileSave::savePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_ftpSavePath;
}

// With fixed set the folder is root/name; otherwise a folder named by the current time is added
// below it and the name must not be empty. The folder is created when absent, and an empty string
// stands for failure.
QString CMyFileSave::getSavePath(const QString& name, bool fixed)
{
    // A camera without a name (one that is not in the catalogue) saves
    // straight under the root.
    if (name.isEmpty() ? !fixed : !isPlainSegment(name)) {
        qWarning() << "getSavePath refused camera name" << name;
        return {};
    }
    const QString root = savePath();
    if (root.isEmpty()) {
        qWarning() << "getSavePath: no save path set";
        return {};
    }
    QString p = name.isEmpty() ? root : root + "/" + name;
    if (!fixed)
        p += "/" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    qDebug() << "getSavePath " << p;
    if (QFileInfo(p).isDir())
        return p;
    qDebug() << "getSavePath " << p << " not exists!";
    return QDir().mkpath(p) ? p : QString();
}

bool CMyFileSave::move(const QString& from, const QString& to) const
{
    // rename() replaces an existing target in one step.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString CMyFileSave::initPath(QString filePath)
{
    // The search starts at index 1, so a match gives at least 1 and no match gives -1; a picture
    // whose path has neither word stays where it is.
    if (filePath.indexOf(QLatin1String("SET"), 1) < 1 && filePath.indexOf(QLatin1String("REF"), 1) < 1)
        return {};
    const QByteArray old = QFile::encodeName(filePath);
    qDebug() << "-----------initPath: gbkPath " << filePath;
    QString date;
    try {
        auto image = Exiv2::ImageFactory::open(std::string(old.constData()));
        if (!image.get())
            return {};
        image->readMetadata();
        qDebug() << "-----------initPath readMetadata";
        const Exiv2::ExifData& exif = image->exifData();
        if (exif.empty())
            return {};
        auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.DateTime"));
        date = it == exif.end() ? QStringLiteral("Unknow") : QString::fromStdString(it->toString());
    } catch (const std::exception& e) {
        qDebug() << "-----------initPath cannot read" << filePath << e.what();
        return {};
    }
    qDebug() << "Exif.Image.DateTime:" << date;
    date.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char(' '), QLatin1Char('-'));
    // The time text comes from the camera: it names one folder and nothing else.
    if (!isPlainSegment(date))
        date = QStringLiteral("Unknow");

    const QString dir = folderOf(filePath);
    const QString file = filePath.mid(dir.size() + 1);
    // The time folder takes the place of the picture's own folder: without a time tag,
    // root/cam/100SET/1.jpg has the parent root/cam/ and goes to root/cam/Unknow/1.jpg.
    const QString parent = dir.left(dir.lastIndexOf(QLatin1Char('/')) + 1);
    const QString target = parent + date + "/" + file;
    qDebug() << "-----------updateFileName:" << dir << file << target;
    QDir().mkpath(folderOf(target));

    const bool moved = move(filePath, target);
    if (moved) {
        // Only an emptied folder goes; other pictures in it stay where they are.
        QDir().rmdir(dir);
    } else {
        QMutexLocker lock(&m_mutex);
        m_RenameMap.insert(QFile::encodeName(target), old);
        // The timer has to be made and started on this object's thread, while initPath may run on
        // another. On the same thread the lambda runs at once with the mutex still held, so it
        // must not lock it.
        QMetaObject::invokeMethod(this, [this] {
            if (!m_RenameTimer) {
                m_RenameTimer = new QTimer(this);
                connect(m_RenameTimer, &QTimer::timeout, this, &CMyFileSave::slotFileRename);
            }
            if (!m_RenameTimer->isActive())
                m_RenameTimer->start(3000);
            qDebug() << "rename false,add map:" << m_RenameTimer->isActive();
        }, Qt::AutoConnection);
    }
    qDebug() << "oldPath:" << dir << ",newPath:" << target << ",rename result:" << moved;
    // The target is returned after a failed move too; the picture gets there once a retry
    // succeeds.
    return target;
}

void CMyFileSave::slotFileRename()
{
    QMutexLocker lock(&m_mutex);
    qDebug() << "slotFileRename:" << m_RenameMap.size();
    // Entries that fail again stay for the next round, three seconds later; erase gives the next
    // iterator, so the walk survives removals.
    for (auto it = m_RenameMap.begin(); it != m_RenameMap.end();) {
        const bool ok = move(QFile::decodeName(it.value()), QFile::decodeName(it.key()));
        qDebug() << "slotFileRename:" << it.value() << ",newPath:" << it.key() << ",rename result:" << ok;
        it = ok ? m_RenameMap.erase(it) : std::next(it);
    }
    if (m_RenameMap.isEmpty() && m_RenameTimer) {
        m_RenameTimer->stop();
        qDebug() << "slotFileRename,m_RenameTimer->stop()";
    }
}

bool CMyFileSave::savePicture(const QString& camName, const QString& name, const QByteArray& bytes,
                              QString* url, QString* savedPath)
{
    if (!isSafeRelativeName(name)) {
        qWarning() << "file open error>>> picture name refused" << name;
        return false;
    }
    const QString folder = getSavePath(camName, true);
    if (folder.isEmpty()) {
        qWarning() << "file open error>>> no folder for camera" << camName;
        return false;
    }
    // The two-argument arg fills both places in one pass, so a %2 inside the folder name is left
    // as it is.
    const QString path = QStringLiteral("%1/%2").arg(folder, name);
    const QString pathFolder = folderOf(path);
    if (!QFileInfo(pathFolder).isDir()) {
        // writeWhole makes no folders; a failed mkpath is only logged here and ends the save at
        // the write below.
        const bool made = QDir().mkpath(pathFolder);
        qDebug() << "QFileInfo>>>" << pathFolder << made;
    }
    qDebug() << "QFileInfo>>>" << path << name;
    // Written beside the target and renamed over it only when all of it is on disk.
    QString error;
    if (!CheckedWrite::writeWhole(path, bytes, &error)) {
        qWarning() << "file open error>>>" << error << path;
        return false;
    }
    // savedPath is where the picture was first written; url gets initPath's answer, which is empty
    // when the picture was left in place.
    if (savedPath)
        *savedPath = path;
    const QString moved = initPath(path);
    if (url)
        *url = moved;
    return true;
}

int CMyFileSave::waitingMoves() const
{
    QMutexLocker lock(&m_mutex);
    return m_RenameMap.size();
}

bool CMyFileSave::retryTimerActive() const
{
    return m_RenameTimer && m_RenameTimer->isActive();
}
