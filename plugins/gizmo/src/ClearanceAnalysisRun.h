// One clearance analysis: the octree cloud in a folder tested against a
// clearance model, the over-limit points flagged with the analysis number,
// clustered into obstacles, and the obstacles written to the analysis's
// table (created like jk_result, emptied first) in one transaction.
#pragma once

#include "Clustering.h"
#include "OverLimit.h"
#include "RunwayFrame.h"
#include "SurfaceMesh.h"

#include <QSqlDatabase>
#include <QString>

#include <osg/Referenced>

#include <atomic>
#include <vector>

namespace gizmo {

// What the clearance model keeps for the analysis (user data of the
// model's transform).
struct ClearanceModelData : public osg::Referenced
{
    RunwayFrame frame;
    std::vector<SurfaceMesh> meshes;
};

struct AirportRow
{
    QString company, name, level, type;
};

struct ObstacleRow
{
    int id = 0;
    double buildingHeight = 0, lon = 0, lat = 0, height = 0, area = 0, overLimit = 0;
    QString surfaceName;
    int category = -1;
};

struct AnalysisResult
{
    bool ok = false;
    bool cancelled = false;
    QString message;
    std::vector<ObstacleRow> rows;
    std::vector<Obstacle> obstacles;   // in row order, for the obstacle group
    // The points the thinning kept, with their surface heights and names:
    // the over-limit point file's lines.
    std::vector<Potree::Point> retained;
    std::vector<double> surfaceHeights;
    std::vector<std::string> surfaceNames;
};

// The analysis name of a cloud path: the last "/" part up to its first ".".
QString analysisNameOf(const QString& cloudPath);

// The result index of an analysis ("jk_tempResult/<name>.xml"): root
// "点云文件" with, by position, the cloud ("点云文件路径", attribute "id" =
// the analysis number), the obstacle group file and the over-limit point
// file.
struct ResultIndex
{
    bool wellFormed = false;   // the file parses as XML
    bool entries = false;      // its first two children are elements
    int id = 0;                // 0 when missing or not a number
    QString cloud, groupPath, limitPath;
};

// False when the file cannot be opened.
bool readResultIndex(const QString& path, ResultIndex& index);
// Created or truncated, UTF-8, indent 4; false when it cannot be written.
bool writeResultIndex(const QString& path, int id, const QString& cloud, const QString& groupPath,
                      const QString& limitPath);
// Whether an index is that of the cloud: the same name, or a name with the
// analysis name as its base name.
bool indexNamesCloud(const ResultIndex& index, const QString& cloud, const QString& analysisName);

// Creates (or empties) the analysis's obstacle table and inserts the rows,
// all in one transaction; false with a message, nothing changed, when the
// name is not a valid analysis name or the database refuses.
bool writeObstacleTable(QSqlDatabase db, const QString& analysisName, const AirportRow& airport,
                        const std::vector<ObstacleRow>& rows, QString& message);

// The cloud's obstacles without the database (any thread): the store
// loaded, points tested and flagged, clusters made. Refuses an invalid
// analysis name before anything is read.
AnalysisResult analyseCloud(const QString& cloudFolder, const CloudPlacement& cloud, const ClearanceModelData& model,
                            const QString& analysisName, uint32_t analysisNumber, const std::atomic<bool>& cancel,
                            std::atomic<int>& progress);

// analyseCloud, then writeObstacleTable (on the thread of `db`).
AnalysisResult runClearanceAnalysis(const QString& cloudFolder, const CloudPlacement& cloud,
                                    const ClearanceModelData& model, const QString& analysisName,
                                    uint32_t analysisNumber, QSqlDatabase db, const AirportRow& airport,
                                    const std::atomic<bool>& cancel, std::atomic<int>& progress);

} // namespace gizmo
