// Removal of the observations that the adjuster reports as errors from its
// point file, between two rounds.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/ErrorRemoval.h"

void CVoxCube2Sb::ReadErrorPts(CString errorFile, std::vector<ErrotPts>& errors)
{
    std::vector<ErrorNumPoint> rows;
    if (!blockpose::ReadErrorRows(errorFile, rows))
        return;
    errors.clear();
    for (const ErrorNumPoint& e : rows)
        errors.push_back({e.number, e.pointName, e.count, e.cameraIndex});
}

void CVoxCube2Sb::DeletPt(int, CString& line, std::vector<ErrotPts>& errors)
{
    line = blockpose::RebuildPointRow(line.str(), errors, false);
}

void CVoxCube2Sb::Fun_DeletErrorPts(CString pointFile, CString errorFile)
{
    blockpose::RemoveErrorObservations(pointFile, errorFile, false, false);
}
