// The scene hub requests that the embedded globe (libTerrastage.so, which
// the flight tools load at run time) serves in its own hub callback. The
// host reads their names from the library once it is loaded and passes
// those requests by without a word.
#pragma once

#include <string>

// True when the embedded globe is loaded and serves `command`.
bool embeddedGlobeServes(const std::string& command);
