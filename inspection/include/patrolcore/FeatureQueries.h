// What the inspection windows read of a whole project database for their
// report and shapefile output: every special polygon (high-consequence
// area, table code 4), special area (17) and special point (16), and the
// pipeline's line. They run on the caller's thread with that thread's
// database (PipelineDataSet::Current: a worker's own connection, else the
// context's), do not test the connection first, and give an empty list when
// the query fails or finds nothing (the wrapper's text on standard output).
#pragma once

#include "patrolcore/KoRecords.h"

#include <osg/Vec3d>

#include <vector>

class PATROL_EXPORT FeatureQueries
{
public:
    static std::vector<Special_Polygon> GetAllPolygons();
    static std::vector<Special_Area> GetAllAreas();
    static std::vector<Special_Point> GetAllPoints();
    // The first pipeline row's KML/KMZ line (extension in any case), every
    // vertex in file order, the last one included (as Ko_BasicNode reads
    // it); empty without a pipeline row, a file path or a readable line.
    static std::vector<osg::Vec3d> GetLine();
};
