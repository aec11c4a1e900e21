// The change record of one observation: a grid of height differences (dZ,
// newer minus older, row 0 the northern row) with one mark per cell, and the
// anomaly patches found in it. It owns two files: the grid (ESRI ASCII grid,
// ".asc") and the patch list (binary, ".classfi", layout in Ko_DiffData.cpp).
#pragma once

#include "patrolcore/FiledPointsBox.h"
#include "patrolcore/PatrolExport.h"
#include "patrolcore/SdiffData.h"

#include <osg/Vec3d>

#include <string>
#include <vector>

class PATROL_EXPORT Ko_DiffData
{
public:
    std::string diffpath;       // the ".asc" grid
    std::string classdiffpath;  // the ".classfi" list
    int ncols = 0;
    int nrows = 0;
    double xllcorner = 0;
    double yllcorner = 0;
    float cellsize = 0;
    float nodata = -9999;
    FiledPointsBox box;
    std::vector<float> values;          // ncols x nrows
    std::vector<unsigned char> marks;   // 1 = the cell belongs to an accepted area
    std::vector<SdiffData> diffdatas;   // the patches

    Ko_DiffData() = default;
    Ko_DiffData(std::string path, int columns, int rows, float xOrigin, float yOrigin, float cellSize);

    void initmark();
    void computBox();
    // Header only; false when the file does not open or the header is bad
    // (a key missing, sizes not positive, cells beyond an int, cell size not
    // positive). A refused header changes nothing.
    bool OpenVz();
    // Header and values; as OpenVz, and false (nothing changed) when memory
    // for the values cannot be had.
    bool ReadVz();
    // Writes the grid whole or not at all; an unmarked cell is written as 0.
    // True without writing when the value count differs from ncols x nrows.
    // A failed write leaves the earlier file as it was and says so on
    // standard output (as Saveclassfi does), naming the file.
    bool SaveVz();
    bool SaveVz(const std::string& path);
    // Replaces the patches by the list file's; false, with the patches as
    // they were, when the file does not open, its counts and lengths do not
    // fit its size, or a record number (statistics, centre, sub-grid header)
    // is not finite. A sub-grid value that is not finite reads as nodata.
    bool ReadClassfi();
    // Writes the valid patches whole or not at all.
    bool Saveclassfi();
    void clear();

    double GetdZ(int column, int row);
    bool GetdZ(double x, double y, double& dZ);
    bool contain(double x, double y) const;

    // Marks every cell that lies in at least one passing w x w window
    // (w = trunc(sqrt(minArea) / cellsize + 0.5)): a window passes when none
    // of its cells differs by less than minHeight or holds nodata, and it
    // starts at row i, column j with margin <= i < nrows - w,
    // margin <= j < ncols - w, nrows - i >= margin, ncols - j >= margin
    // (margin = trunc(edgeMargin / cellsize)). Linear in the cell count. A
    // window or margin beyond 2^30 cells is held there (a window larger than
    // the grid marks nothing); nan counts as 0.
    void FilterdZ(double edgeMargin, double minHeight, double minArea, int& progress);
    // 4-connected patches of marked non-zero cells.
    void ClassfiDiffData(int& progress);
    // Projects the geographic pipeline into `projection` and measures every
    // patch against it; a projection that names no system gives -1 to all.
    void ComputDiffBufferDis(std::vector<osg::Vec3d> pipeline, int bufferRadius, std::string projection,
                             int& progress);
    void SortDiffdata(int keepIds);

    SdiffData& GetdiffdataByIndex(int id);
    bool GetdiffdataByIndex(int id, SdiffData& patch);
    bool GetdiffdataByname(std::string name, SdiffData& patch);
    bool GetdiffdataBycoor(double x, double y, SdiffData& patch);
    bool SetdiffdataByIndex(int id, SdiffData& patch);
    int GetVaile_diffdata_count() const;
    void ComputDiffcolor();
    void SetShowState(double bufferRadius, int displayMode);

private:
    SdiffData* findValid(int id);
    SdiffData m_empty;  // what a failed reference lookup returns
};
