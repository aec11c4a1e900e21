#include "patrolcore/FeatureQueries.h"

#include "patrolcore/PipelineDataSet.h"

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
    return pipeline.GetKmzData();
}
