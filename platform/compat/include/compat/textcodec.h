// Text and path conversions at the edge: files of the original may carry
// GBK text and Windows separators; inside, texts are UTF-8 and paths use '/'.
#pragma once

#include "compat/compat_export.h"

#include <string>

namespace compat {

COMPAT_EXPORT bool IsValidUtf8(const std::string& s);

// GBK (GB18030) to UTF-8; text that already is valid UTF-8 is returned as is.
COMPAT_EXPORT std::string LocalToUtf8(const std::string& s);

// UTF-8 to GBK (GB18030), for files and interfaces that demand it. Characters
// that have no GBK form are left out rather than truncating the text.
COMPAT_EXPORT std::string Utf8ToLocal(const std::string& s);

// Windows separators in data become '/'.
COMPAT_EXPORT std::string NativePath(const std::string& path);

} // namespace compat
