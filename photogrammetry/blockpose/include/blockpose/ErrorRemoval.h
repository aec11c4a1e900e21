// Removal of the observations that the adjuster reports as errors from its
// point file between two rounds (Blockpose's and Tilestitch's forms).
#pragma once

#include "blockpose/BlockposeExport.h"
#include "blockpose/Records.h"

#include <string>
#include <vector>

namespace blockpose {

// Rows of "Error_numpointName.txt" (number, name, count, camera and, when
// present, the four error values); lines that do not read are passed over.
// False when the file cannot be opened.
BLOCKPOSE_EXPORT bool ReadErrorRows(const char* path, std::vector<ErrorNumPoint>& rows);

// The point row without the listed observations (the first remaining
// observation of each row's camera goes), or "" when fewer than two remain.
// Numbers "%.15lf"; fields joined by tabs, or with blanks between X, Y, Z and
// the count when blanksBeforeCount is set. The row keeps its own name. A row
// that does not read comes back unchanged.
BLOCKPOSE_EXPORT std::string RebuildPointRow(const std::string& line, const std::vector<ErrotPts>& errors,
                                             bool blanksBeforeCount);

// Rewrites pointFile without the observations of errorFile (nothing happens
// when errorFile lists none or pointFile cannot be read). Point numbers count
// the lines after a '#' header line, empty lines included; listed rows are
// rebuilt, unlisted lines copied; empty lines are dropped when asked.
BLOCKPOSE_EXPORT void RemoveErrorObservations(const char* pointFile, const char* errorFile, bool blanksBeforeCount,
                                              bool dropEmptyLines);

} // namespace blockpose
