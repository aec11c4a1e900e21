// The special objects of a project (and the long-pipeline window's pipeline
// line) as ESRI shapefiles through GDAL/OGR, in the project's Shap folder:
//   line.shp   layer "special_areas", line strings: the pipeline line, then
//              each special area, then each high-consequence area as its
//              closed outline (n boundary points and the first again);
//   points.shp layer "points", points: each special point.
// Both with the text fields "Name" and "Attri" (UTF-8, with a .cpg saying
// so), no spatial reference; x longitude, y latitude. An area without
// boundary points is written as an empty feature without Name and Attri.
// The set is written into a temporary folder beside the target and moved
// in only when complete: a failure leaves the earlier files as they were.
#pragma once

#include "patrolcore/KoRecords.h"

#include <QString>

#include <osg/Vec3d>

#include <vector>

class QWidget;

class PATROL_EXPORT ShapefileWriter
{
public:
    // The windows' OutPutShap: asks "是否输出Shap文件？" (parent `asker`; a
    // cancel writes and deletes nothing), writes every special object of
    // the project database (the long-pipeline window also the line and the
    // high-consequence areas) and says "输出Shap完成", or why it failed.
    static void OutPutShap(QWidget* asker, bool longPipeline);
    // Writes the two shapefiles into `folder`; false with GDAL's or the
    // file system's reason in *why, nothing of `folder` changed.
    static bool Write(const QString& folder, const std::vector<osg::Vec3d>& line,
                      const std::vector<Special_Area>& areas, const std::vector<Special_Polygon>& polygons,
                      const std::vector<Special_Point>& points, QString* why);
};
