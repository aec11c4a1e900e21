/*
 * Scans and splits lines of text for the file readers. ScanLine walks a format beside the line
 * much as sscanf does, fills the targets in order and returns the number of conversions made. It
 * stops at the first mismatch and leaves later targets untouched, so callers set defaults or check
 * the count. HasToken shares its notion of white space and lets callers pass over blank lines
 * first.
 */
#include "TextIO.h"

#include <cerrno>
#include <cstdlib>

namespace fastpair {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

int ScanLine(const std::string& line, const char* format, const std::vector<ScanTarget>& targets)
{
    const char* s = line.c_str();
    const char* f = format;
    size_t next = 0;
    int assigned = 0;
    while (*f) {
        if (isSpace(*f)) {
            while (isSpace(*f))
                ++f;
            while (isSpace(*s))
                ++s;
            continue;
        }
        if (*f != '%') {
            if (*s != *f)
                break;
            ++s;
            ++f;
            continue;
        }
        ++f;
        bool skip = false;
        if (*f == '*') {
            skip = true;
            ++f;
        }
        bool isLong = false;
        if (*f == 'l') {
            isLong = true;
            ++f;
        }
        const char conv = *f ? *f++ : '\0';
        while (isSpace(*s))
            ++s;
        // Text that runs out here ends the scan, so a blank line returns 0, not the EOF of sscanf.
        if (!*s)
            break;
        if (conv == 's') {
            const char* start = s;
            while (*s && !isSpace(*s))
                ++s;
            if (!skip) {
                if (next < targets.size() && targets[next].m_text)
                    *targets[next].m_text = CString(std::string(start, s));
                // A null target still uses its place and counts; a conversion skipped with * does
                // neither.
                ++next;
                ++assigned;
            }
        } else if (conv == 'd') {
            char* end = nullptr;
            errno = 0;
            // The explicit locale keeps number parsing independent of the process locale.
            const long v = strtol_l(s, &end, 10, compat::CLocale());
            if (end == s)
                break;
            s = end;
            if (!skip) {
                if (next < targets.size() && targets[next].m_int)
                    *targets[next].m_int = int(v);
                ++next;
                ++assigned;
            }
        } else if (conv == 'f' || conv == 'g' || conv == 'e') {
            char* end = nullptr;
            const double v = strtod_l(s, &end, compat::CLocale());
            if (end == s)
                break;
            s = end;
            if (!skip) {
                if (next < targets.size()) {
                    // Without the l the value is rounded to float precision first, as sscanf would
                    // store it.
                    if (targets[next].m_double)
                        *targets[next].m_double = isLong ? v : double(float(v));
                }
                ++next;
                ++assigned;
            }
        } else {
            break;
        }
    }
    return assigned;
}

CString LeafName(const CString& name)
{
    // Accepts both separators, so "a\b/c.tif" gives "c.tif".
    const size_t cut = name.str().find_last_of("/\\");
    return cut == std::string::npos ? name : CString(name.str().substr(cut + 1));
}

bool HasToken(const std::string& line)
{
    for (char c : line)
        if (!isSpace(c))
            return true;
    return false;
}

} // namespace fastpair
