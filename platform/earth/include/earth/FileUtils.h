// Path helpers: data may name paths with "\"; inside we use "/".
#pragma once

#include <earth/Export.h>

#include <string>

namespace earth {

// Turns every "\" into "/".
EARTH_EXPORT std::string toUnixPath(const std::string& path);
// A relative path resolved against the folder of a referring file (a path
// that is absolute already, or a URL, is returned as it is).
EARTH_EXPORT std::string getFullPath(const std::string& relativeTo, const std::string& path);

} // namespace earth
