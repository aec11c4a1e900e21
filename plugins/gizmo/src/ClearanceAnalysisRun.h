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
    OverLimitResult over;              // the over-limit points, for the point file
    std::vector<Obstacle> obstacles;   // in row order, for the obstacle group
};

// The analysis name of a cloud path: the last "/" part up to its first ".".
QString analysisNameOf(const QString& cloudPath);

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
