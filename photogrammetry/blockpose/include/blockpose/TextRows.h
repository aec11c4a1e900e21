// Line reading for the orientation files: lines of a text file (GBK lines
// become UTF-8) split on any white space, numbers read in the C locale.
#pragma once

#include "blockpose/BlockposeExport.h"
#include "compat/cstring.h"

#include <string>
#include <vector>

namespace blockpose {

// Every line without its line end; false when the file cannot be opened.
BLOCKPOSE_EXPORT bool ReadTextLines(const char* path, std::vector<std::string>& lines);

// Fields of a line separated by blanks, tabs or CRs.
BLOCKPOSE_EXPORT std::vector<std::string> SplitWhite(const std::string& line);

// Reads `count` numbers from fields[first ...]; false when one is missing or
// not a number.
BLOCKPOSE_EXPORT bool ReadNumbers(const std::vector<std::string>& fields, size_t first, int count, double* out);

// Writes `text` to `path` through a temporary file and a rename; false when
// it cannot be written (an existing file then stays as it was).
BLOCKPOSE_EXPORT bool WriteTextFile(const char* path, const std::string& text);

} // namespace blockpose
