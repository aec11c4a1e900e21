// Number text in the C locale whatever locale the host set: printf-style
// formatting for files and for the diagnostic lines of the orientation core.
#pragma once

#include "blockpose/BlockposeExport.h"

#include <cstdio>
#include <string>

namespace blockpose {

// snprintf in the C locale.
BLOCKPOSE_EXPORT std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends what CFormat("%.*lf", digits, value) gives (locale-independent,
// without a format string to parse: for files of many numbers).
BLOCKPOSE_EXPORT void AppendFixed(std::string& out, double value, int digits);
// Appends what CFormat("%d", value) gives.
BLOCKPOSE_EXPORT void AppendInt(std::string& out, int value);

// A diagnostic line on standard output, in the C locale.
BLOCKPOSE_EXPORT void CPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same on standard error.
BLOCKPOSE_EXPORT void CPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// strtod in the C locale; false unless the whole text (blanks aside) is a number.
BLOCKPOSE_EXPORT bool CParseDouble(const std::string& text, double& value);

// A number truncated to an int; false (value untouched) when it is not
// finite or lies outside the range of int (converting it would be undefined).
BLOCKPOSE_EXPORT bool CToInt(double number, int& value);
// A number read as CParseDouble reads it, then CToInt.
BLOCKPOSE_EXPORT bool CParseInt(const std::string& text, int& value);

} // namespace blockpose
