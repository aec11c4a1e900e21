// The octant arithmetic of the octree point store's boxes, and the small
// file and text helpers the store shares.
#pragma once

#include "PotreeTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Potree {

// The box before any point: minimum at the largest finite double, maximum
// at the smallest positive normal double, size at the largest finite double.
BoundingBox emptyBox();

// Octant i of a box (only the lowest three bits of i are read): bit 0 the
// upper half in z, bit 1 in y, bit 2 in x.
BoundingBox childBox(const BoundingBox& box, int index);
// The octant of a box holding p: per axis the upper half from the middle on
// (a point at or above the maximum counts as upper); negative for a point
// half the size or more below the minimum.
int childIndexOf(const BoundingBox& box, const Vector3& p);
// The greatest of x, y and z.
double largestComponent(const Vector3& v);

// Copies a folder with everything below it into `destination` (made when
// missing, one level). False, with a line on standard error, when the
// source is no folder, the destination cannot be made, or a sub-folder
// fails; a file that cannot be copied (one already there is kept) is a
// line on standard error and the copy goes on.
bool copyDirectoryTree(const std::string& source, const std::string& destination);
// The size of a file in bytes; -1 when it cannot be examined or does not
// fit 32 bits.
int32_t fileSizeOf(const std::string& path);

// Text without leading, trailing or both kinds of white space.
std::string trimLeft(const std::string& text);
std::string trimRight(const std::string& text);
std::string trimBoth(const std::string& text);
// The non-empty runs between delimiters, in order.
std::vector<std::string> splitByAny(const std::string& text, const std::string& delimiters);
std::vector<std::string> splitBy(const std::string& text, char delimiter);
std::string upperCased(const std::string& text);
bool equalsNoCase(const std::string& a, const std::string& b);
bool hasSuffix(const std::string& text, const std::string& suffix);
bool hasSuffixNoCase(const std::string& text, const std::string& suffix);
// 0 for either zero, -1 below, 1 otherwise (NaN too).
int signOf(float value);

} // namespace Potree
