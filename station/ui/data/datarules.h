// The data browser's decisions that depend only on names, folders and maps:
// which files a region statistics run takes, which groups a batch finds
// already computed, and the lines of a record sheet.
#pragma once

#include "skylookprocessing/indexkinds.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

namespace dataui {

// Kind of file chosen for region statistics (from the selected image name).
struct StatisticsKind {
    bool ok = false;
    bool isRef = false;  // reflectance (true) or index file
    QString suffix;      // band suffix such as "_555nm.tif", or "_ndvi"
    skyproc::StatisticsIndex indexType = skyproc::StatisticsIndex::Ndvi; // meaningful when ok
    QString refusal;     // the message when !ok
};
StatisticsKind statisticsKind(const QString& selectedFile);

// Files gathered over capture groups for the statistics form.
struct GatheredFiles {
    QStringList groupFiles; // files of the chosen kind
    QStringList bandFiles;  // their companions (the band images beside index files)
};

// Adds the files of one group folder to gathered, by the chosen kind.
void addGroupFiles(const QString& groupFolder, const StatisticsKind& kind, GatheredFiles& gathered);

// The statistics button: groups from the selected one to the end of the list
// (groups[0] is the selected group), one per day, none closer than
// intervalMinutes to the selected one unless at the same time.
GatheredFiles gatherFromSelected(const QString& cameraFolder, const QStringList& groups, int intervalMinutes,
                                 const StatisticsKind& kind);

// A date range of the statistics form: one group per period (1 month, 2 day,
// 3 hour, 4 minute, other day) whose capture time lies in [start, end].
GatheredFiles gatherInRange(const QString& cameraFolder, const QStringList& groups, const QDateTime& start,
                            const QDateTime& end, int period, const StatisticsKind& kind);

// Length of a group name's prefix that names its period.
int periodPrefixLength(int period);

// Product of an NDVI, GNDVI or NDRE run in a group folder; empty when the
// folder holds no band image.
QString batchResultPath(const QString& groupFolder, const QString& cameraSn, skyproc::RunIndex index);

// "yyyy-MM-dd-hh-mm-ss" written as "yyyy-MM-dd hh:mm:ss".
QString captureTimeText(const QString& photoDate);

// The record sheet of a stored result; customFormula holds "formula" and
// "mark" of a custom index result. Empty when the result gives no sheet.
QVariantMap recordSheet(const QVariantMap& result, const QVariantMap& customFormula, const QDate& today);

} // namespace dataui
