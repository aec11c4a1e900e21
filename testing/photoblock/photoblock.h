// The generated aerial block of make_block.py for tests and benchmarks:
// making it, and the true position of a frame pixel in another frame.
#pragma once

#include <array>
#include <map>
#include <string>

namespace photoblock {

// Runs make_block.py (Debian's interpreter, SUITE_PYTHON when set, through the
// program's Python worker, testing/pyrun/pyworker.h) into `folder` with
// extra command-line `options` (words separated by blanks); false, with the
// script's output in `log`, when it fails.
bool Make(const std::string& folder, const std::string& options = std::string(), std::string* log = nullptr);

// Homographies orthophoto pixel -> frame pixel, by frame file name.
using Truth = std::map<std::string, std::array<double, 9>>;
Truth ReadTruth(const std::string& folder);

// Where pixel (x, y) of frame `from` lies in frame `to`; false when a frame
// is unknown.
bool Transfer(const Truth& truth, const std::string& from, const std::string& to, double x, double y, double& tx,
              double& ty);

} // namespace photoblock
