// Libraries by their Windows names: "Tilestitch.dll" is libTilestitch.so.
#pragma once

#include "compat/compat_export.h"

#include <string>

namespace compat {

// The folder of the running program ("." when the system does not say).
COMPAT_EXPORT std::string programFolder();

// The file to load for a library named as on Windows ("X.dll", the extension
// in any case; '\' separators allowed): libX.so.
// - A bare name is looked for in the program's folder, then in ../lib beside
//   it (the build and install layout); the first that exists is returned as
//   a full path. When neither has it, "libX.so" alone is returned, which
//   leaves the search to the loader (run path, LD_LIBRARY_PATH, system).
// - A name with a folder ("data\Scenehub.dll") stays in that folder:
//   "data/libScenehub.so", whether or not it exists.
// A Linux file name ("libX.so", "libz.so.1") is kept as it is; "X" becomes
// libX.so; an empty name gives an empty text.
COMPAT_EXPORT std::string libraryFile(const std::string& name);

} // namespace compat
