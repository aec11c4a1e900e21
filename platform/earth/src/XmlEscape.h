// XML text and attribute escaping (inside the library only).
#pragma once

#include <string>

namespace earth {

// &, <, > and " as entities.
std::string xmlEscape(const std::string& s);

} // namespace earth
