/*
 * Reads special polygons, areas, points and the pipeline's line from the current PipelineDataSet.
 * The list queries share allRows, which picks the records by a node code, while GetLine takes the
 * path stored on the node of code 1, matches it to a file on disk and reads its points through
 * GetKmzData. Without a current data set, the result is an empty vector.
 */
#include "patrolcore/FeatureQueries.h"

#include "patrolcore/PipelineDataSet.h"

#include "compat/textcodec.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A file named in the database, found whatever the letter case of its name
// on disk ("Line.KML" for "Line.kml").
std::string existingFile(const std::string& stored)
{
    const QFileInfo info(QString::fromStdString(compat::NativePath(stored)));
    if (info.exists())
        return stored;
    const QDir dir = info.dir();
    // Only the file name is matched loosely; the folder must exist as stored, and with no match
    // the stored path goes back unchanged.
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(entry).toStdString();
    return stored;
}

} // namespace

template <typename T>
static std::vector<T> allRows(int code)
{
    std::vector<T> rows;
    if (PipelineDataSet* db = PipelineDataSet::Current())
        db->QueryNodes("", code, rows);
    return rows;
}

std::vector<Special_Polygon> FeatureQueries::GetAllPolygons()
{
    return allRows<Special_Polygon>(4);
}

std::vector<Special_Area> FeatureQueries::GetAllAreas()
{
    return allRows<Special_Area>(17);
}

std::vector<Special_Point> FeatureQueries::GetAllPoints()
{
    return allRows<Special_Point>(16);
}

std::vector<osg::Vec3d> FeatureQueries::GetLine()
{
    Ko_BasicNode pipeline;
    PipelineDataSet* db = PipelineDataSet::Current();
    if (!db || !db->QueryNode("", 1, pipeline) || pipeline.kmzstr.empty())
        return {};
    pipeline.kmzstr = existingFile(pipeline.kmzstr);
    return pipeline.GetKmzData();
}
