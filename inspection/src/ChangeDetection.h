// The pair procedure that every diff worker runs for one (base, target)
// pair of observations of a station.
#pragma once

#include "patrolcore/KoItems.h"
#include "patrolcore/ParaSet.h"

#include <osg/Vec3d>

#include <string>
#include <vector>

struct DiffParameters
{
    double height = 2.0;
    double area = 16.0;
    double edge = 20.0;
    int bufferValue = 100;
    std::string diffDir;  // ends in "/"
};

// The context's parameters and anomaly folder (defaults when there is no
// parameter set).
DiffParameters CurrentDiffParameters();

// Names the target's two files by its id, computes the difference and, only
// when that filled the grid, filters, grows and measures the patches,
// orders them, writes both files and updates the target's row. A failed
// difference step keeps the target's earlier files and row. True when the
// files were written; a file that could not be written is named in
// `unsaved` (when given).
bool RunDiffPair(Ko_StationItem& base, Ko_StationItem& target, const std::vector<osg::Vec3d>& polyline,
                 const std::string& projection, const DiffParameters& p, int& progress,
                 std::string* unsaved = nullptr);
