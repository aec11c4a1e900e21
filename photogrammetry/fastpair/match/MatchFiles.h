// File names the matching stages derive from list rows (a name taken from a
// list never leaves the folder it is put in), and whole-file writing.
#pragma once

#include "compat/cstring.h"

#include <cstddef>

namespace fastpair {

// The file name of a path (after its last '/' or '\\').
CString FileNameOf(const CString& path);
// The file name without its extension (up to its last dot; all of it when
// it has none).
CString StemOf(const CString& path);
// folder + "/" + name, without doubling a separator the folder ends with.
CString InFolder(const CString& folder, const CString& name);
// Writes `size` bytes to a temporary file beside `path` and renames it into
// place; false (nothing at `path` changed) when any step fails.
bool WriteWholeFile(const CString& path, const void* data, size_t size);

} // namespace fastpair
