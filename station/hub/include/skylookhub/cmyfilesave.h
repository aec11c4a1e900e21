// The picture store of the station: one folder per camera under the save
// path; pictures of a capture set ("SET"/"REF" in the path) move into a
// folder named by their Exif capture time, and moves that fail are retried
// every 3 s. Names that come from a camera never leave the save path.
#pragma once

#include "skylooklink/picturesavepaths.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class QTimer;

class CMyFileSave : public QObject, public IPictureSavePaths
{
    Q_OBJECT
public:
    explicit CMyFileSave(QObject* parent = nullptr);

    void setSavePath(const QString& path);
    QString savePath() const;
    // The camera's folder (fixed) or a time-stamped folder below it; made when
    // missing. An empty name gives the save root itself (fixed only). Empty
    // when it cannot be made, no save root is set or the name is not plain.
    QString getSavePath(const QString& name, bool fixed);
    // Moves a saved set picture by its Exif time; the new path, or empty.
    QString initPath(QString filePath) override;

    // For the FTP picture download: a time-stamped folder of the camera.
    QString getSavePath(QString name) override { return getSavePath(name, false); }

    // Writes one picture of a camera whole or not at all and moves it when it
    // belongs to a set. False (nothing written, nothing to announce) when a
    // name is unsafe or the file cannot be written; url gets initPath's answer.
    bool savePicture(const QString& camName, const QString& name, const QByteArray& bytes, QString* url,
                     QString* savedPath = nullptr);

    // A name from a camera that stays below its folder: "/"-separated plain
    // segments, no "..", no back slashes, no control characters.
    static bool isSafeRelativeName(const QString& name);

    int waitingMoves() const;
    bool retryTimerActive() const;

protected slots:
    void slotFileRename();

private:
    bool move(const QString& from, const QString& to) const;

    QString m_ftpSavePath;
    QTimer* m_RenameTimer = nullptr;
    QMap<QByteArray, QByteArray> m_RenameMap; // target -> source
    mutable QMutex m_mutex;
};
