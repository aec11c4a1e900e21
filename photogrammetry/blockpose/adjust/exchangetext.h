// Helpers shared by the exchange-file members.
#pragma once

#include "blockpose/Records.h"

#include <string>

namespace blockpose {

// Pixels about the image's lower left corner: the observation's x, y (mm
// about the principal point, y up) moved by the principal point offset.
void PixelOf(const PointQFJH& o, double& u, double& v);

// Writes text, after the file's present lines when append is set.
bool WriteOrAppend(const CString& path, const std::string& text, bool append);

} // namespace blockpose
