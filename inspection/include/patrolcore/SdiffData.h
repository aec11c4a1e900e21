// One anomaly patch: its statistics, its cell range in the observation's dZ
// grid, its own georeferenced sub-grid of dZ values (row 0 at the top), its
// outline on the ground, its distance to the pipeline and display flags.
// A value type; copies share the colour image (rgba).
#pragma once

#include "patrolcore/FiledPointsBox.h"
#include "patrolcore/PatrolExport.h"

#include <osg/Vec3d>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PATROL_EXPORT SdiffData
{
public:
    std::string attri;     // the user's attribute text
    int index = -1;        // number in its list (set when the list is numbered)
    float bufferdis = -1;  // distance to the pipeline; -1 = not computed
    float meandz = 0;
    float mindz = 0;
    float maxdz = 0;
    float area = 0;        // cells x cell size squared
    float confidence = 0;
    bool valid = true;
    double center[2] = {0, 0};
    int mincol = 0, maxcol = 0, minrow = 0, maxrow = 0;
    int ncols = 0, nrows = 0;
    double xllcorner = 0, yllcorner = 0;
    float cellsize = 0;
    float nodata = -9999;
    std::vector<float> values;     // ncols x nrows, 0 outside the patch
    std::vector<float> colors;     // three components per cell
    std::vector<osg::Vec3d> outline;  // ground points, z = 0
    bool inbuffer = true;
    bool shown = false;
    std::shared_ptr<std::vector<unsigned char>> rgba;  // RGBA, bottom row first

    // Equal ids; nothing else is compared.
    bool operator==(const SdiffData& other) const { return index == other.index; }

    void clear();
    // The sub-grid as an ESRI ASCII grid; false when the file cannot be written.
    bool SaveVz(const std::string& file) const;
    FiledPointsBox computBox() const;
    bool contain(double x, double y) const;
    static uint32_t GetLinesColor(int position);
    static uint32_t GetLinesColorWithH(float dz, float min, float max);
    void computcolor(float min, float max);
    // Planar distance of the outline to a polyline (-1 when either is empty,
    // 0 when they meet).
    void comput_BufferDis(std::vector<osg::Vec3d> line);
    // Planar distance of a point to the outline polygon (0 inside).
    void comput_BufferDis(osg::Vec3d point);
};
