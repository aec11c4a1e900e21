/*
 * Box and octant arithmetic for an octree, plus small helpers for files and text. childIndexOf and
 * childBox share one bit layout, x as 4, y as 2 and z as 1, so the index found for a point selects
 * the child box around it; a change to one must be made in the other. The functions share no
 * state, and the file helpers report filesystem errors through their return value or standard
 * error.
 */
#include "OctreeUtilities.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>

namespace fs = std::filesystem;

namespace Potree {

BoundingBox emptyBox()
{
    const double big = std::numeric_limits<double>::max(), tiny = std::numeric_limits<double>::min();
    BoundingBox box;
    box.min = {big, big, big};
    box.max = {tiny, tiny, tiny};
    box.size = {big, big, big};
    return box;
}

BoundingBox childBox(const BoundingBox& box, int index)
{
    // The middle comes from min and size, not from max, so size has to agree with the corners. For
    // a box from 0 to 8 on each axis, index 5 (x and z upper) gives the corners (4, 0, 4) and (8,
    // 4, 8).
    Vector3 lo = box.min, hi = box.max;
    const Vector3 mid{box.min.x + box.size.x / 2, box.min.y + box.size.y / 2, box.min.z + box.size.z / 2};
    (index & 4 ? lo.x : hi.x) = mid.x;
    (index & 2 ? lo.y : hi.y) = mid.y;
    (index & 1 ? lo.z : hi.z) = mid.z;
    return BoundingBox(lo, hi);
}

int childIndexOf(const BoundingBox& box, const Vector3& p)
{
    // Doubling before truncating turns the position into a half number. With lo 0 and size 10, a v
    // of 7 gives 1.4 and so 1, a v of 10 gives 2 and is capped to 1, and a v of -3 gives -0.6,
    // which truncates to 0.
    auto half = [](double v, double lo, double size) { return std::min(int(std::trunc(2.0 * (v - lo) / size)), 1); };
    // a point outside the box gives a negative half, and then -1 (shifting
    // a negative value is undefined)
    const int x = half(p.x, box.min.x, box.size.x), y = half(p.y, box.min.y, box.size.y),
              z = half(p.z, box.min.z, box.size.z);
    return x < 0 || y < 0 || z < 0 ? -1 : x * 4 + y * 2 + z;
}

double largestComponent(const Vector3& v)
{
    return std::max({v.x, v.y, v.z});
}

bool copyDirectoryTree(const std::string& source, const std::string& destination)
{
    try {
        if (!fs::exists(source) || !fs::is_directory(source)) {
            std::cerr << "Source directory " << source << " does not exist or is not a directory." << std::endl;
            return false;
        }
        if (!fs::exists(destination) && !fs::create_directory(destination)) {
            std::cerr << "Unable to create destination directory" << destination << std::endl;
            return false;
        }
    } catch (const fs::filesystem_error& e) {
        std::cerr << e.what() << std::endl;
        return false;
    }
    std::error_code listing;
    // The error code forms of the constructor and of increment end the loop instead of throwing;
    // the check after the loop tells a broken listing from a finished one.
    for (fs::directory_iterator it(source, listing), end; !listing && it != end; it.increment(listing)) {
        const fs::path target = fs::path(destination) / it->path().filename();
        // The try sits inside the loop, so an entry that throws is logged and the next one is
        // still copied, while a false from the recursive call ends the whole copy.
        try {
            if (it->is_directory()) {
                if (!copyDirectoryTree(it->path().string(), target.string()))
                    return false;
            } else {
                fs::copy_file(it->path(), target); // an existing file is an error
            }
        } catch (const fs::filesystem_error& e) {
            std::cerr << e.what() << std::endl;
        }
    }
    if (listing) {
        std::cerr << listing.message() << std::endl;
        return false;
    }
    return true;
}

int32_t fileSizeOf(const std::string& path)
{
    std::error_code e;
    const auto size = fs::file_size(path, e);
    return e || size > uintmax_t(std::numeric_limits<int32_t>::max()) ? -1 : int32_t(size);
}

std::string trimLeft(const std::string& text)
{
    // The cast to unsigned char matters here and in the helpers below: the character functions are
    // undefined for negative values other than EOF.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return text.substr(i);
}

std::string trimRight(const std::string& text)
{
    std::size_t n = text.size();
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1])))
        --n;
    return text.substr(0, n);
}

std::string trimBoth(const std::string& text)
{
    return trimLeft(trimRight(text));
}

std::vector<std::string> splitByAny(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from < text.size()) {
        // A search without a hit yields npos, which the minimum turns into the end of the text, so
        // the last run needs no special case. "a,,b" split at commas gives "a" and "b", because
        // the empty run at position 2 fails the next test.
        const std::size_t at = std::min(text.find_first_of(delimiters, from), text.size());
        if (at > from)
            parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return parts;
}

std::vector<std::string> splitBy(const std::string& text, char delimiter)
{
    return splitByAny(text, std::string(1, delimiter));
}

std::string upperCased(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool hasSuffix(const std::string& text, const std::string& suffix)
{
    // The size test keeps the subtraction from wrapping when the suffix is longer than the text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool hasSuffixNoCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

int signOf(float value)
{
    return value == 0.0f ? 0 : value < 0.0f ? -1 : 1;
}

} // namespace Potree
