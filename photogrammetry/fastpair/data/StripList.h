// Installing a rebuilt strip list in a project, shared by the merges that
// regroup strips.
#pragma once

#include "fastpair/BasicOperation.h"

#include <vector>

namespace fastpair {

// Takes the strips, their image counts and the list rows, and rebuilds the
// image name and id columns from the rows so they stay in step.
void AdoptStripList(CBasicOperation& op, const std::vector<CString>& strips, const std::vector<int>& counts,
                    const std::vector<ListFormat>& rows);

} // namespace fastpair
