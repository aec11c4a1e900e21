// Reading and writing the matcher's text files: C formatted scanning and
// printing in the C locale, whatever locale the calling program set, with
// growing strings in place of fixed buffers.
#pragma once

#include "compat/cstring.h"

#include <string>
#include <vector>

namespace fastpair {

// A target of ScanLine: a text, a double or an int.
class ScanTarget
{
public:
    ScanTarget(CString* s) : m_text(s) {}
    ScanTarget(double* d) : m_double(d) {}
    ScanTarget(int* i) : m_int(i) {}

    CString* m_text = nullptr;
    double* m_double = nullptr;
    int* m_int = nullptr;
};

// sscanf over `line` with the conversions %s, %lf, %d, %*s, %*d, %*lf; a
// blank in the format matches any run of blanks. Conversions stop at the
// first one that fails; targets after it keep their values. Returns the
// number of targets assigned.
int ScanLine(const std::string& line, const char* format, const std::vector<ScanTarget>& targets);

// snprintf in the C locale.
using compat::FormatC;

// The file-name part of a name read from a file (after its last '/' or
// '\\'), so that a name from outside never leaves the folder it is put in.
CString LeafName(const CString& name);

// Whether the text holds anything but blanks and tabs.
bool HasToken(const std::string& line);

} // namespace fastpair
