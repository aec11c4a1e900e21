// Folders and file helpers shared by the processing workers.
#pragma once

#include "skylookprocessing/processingexport.h"

#include <QString>
#include <QStringList>

namespace skyproc {

// The program's writable base folder: the value given to setBaseFolder(), else
// the environment variable SKYLOOK_HOME, else the program's own folder.
SKYPROC_EXPORT QString baseFolder();
SKYPROC_EXPORT void setBaseFolder(const QString& folder);

// "<base>/temp": shared products (the index rasters the region statistics read).
SKYPROC_EXPORT QString sharedTempFolder();

// Registers the GDAL and OGR drivers and takes file names as UTF-8; also
// registers the camera's XMP namespaces with Exiv2. Safe to call repeatedly.
SKYPROC_EXPORT void initProcessingLibraries();

// Converts Windows separators of outside paths to "/".
SKYPROC_EXPORT QString toSlashes(const QString& path);

// The path of band k: folder + "/" + name when folder is not empty, else name.
SKYPROC_EXPORT QString bandPath(const QString& folder, const QString& name);

// A private folder below "<base>/temp" for one run's intermediate files, so
// runs that execute together never share them. Removed with its content.
class SKYPROC_EXPORT RunTempFolder {
public:
    RunTempFolder();
    ~RunTempFolder();
    RunTempFolder(const RunTempFolder&) = delete;
    RunTempFolder& operator=(const RunTempFolder&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    // "<folder>/<stem>_<tag><suffix>", e.g. IMG_0001_660nm_reg.tif.
    QString file(const QString& stem, const QString& tag, const QString& suffix) const;

private:
    QString m_path;
};

// Writes a file under a temporary name beside the final path and renames it
// into place on commit(), so a failed run never leaves a half-written file.
// The writer checks its own writes and their flush (closeDataset() for GDAL
// outputs); commit() syncs the file to disk before the rename, except the
// intermediates in a RunTempFolder.
class SKYPROC_EXPORT AtomicFile {
public:
    explicit AtomicFile(const QString& finalPath);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    QString tempPath() const { return m_temp; }
    QString finalPath() const { return m_final; }
    // Replaces the final file by the written one; false when that fails.
    bool commit();
    // The sync of commit() ahead of it (so it can wait while other work goes
    // on); commit() then only renames. False when the file cannot be synced.
    bool sync();

private:
    QString m_final;
    QString m_temp;
    bool m_done = false;
    bool m_synced = false;
};

// True when path names the same file as one of inputs (outputs never
// overwrite their inputs).
SKYPROC_EXPORT bool isSameFileAsAny(const QString& path, const QStringList& inputs);

} // namespace skyproc
