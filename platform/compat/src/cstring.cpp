/*
 * Byte-wise string editing and printf-style formatting over a std::string. Positions and counts
 * are bytes, so one UTF-8 character may span several of them. Slicing clamps arguments that are
 * out of range, and a search without a hit gives -1. Format, AppendFormat and FormatC share one
 * helper, which prints under the "C" locale so that a decimal point stays a point whatever locale
 * the program has set.
 */
#include "compat/cstring.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Prints twice: the first pass only measures, on a copy because vsnprintf uses up the va_list it
// is given. A formatting error gives an empty text, as an empty result does.
std::string vformat(const char* fmt, va_list ap)
{
    // uselocale changes the calling thread only; the previous locale must be put back before
    // returning.
    const locale_t previous = uselocale(compat::CLocale());
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One byte more for the terminating zero that vsnprintf writes: "abc" gives n = 3, a
        // buffer of 4, then a size of 3.
        out.assign(size_t(n) + 1, '\0');
        std::vsnprintf(&out[0], out.size(), fmt, ap);
        out.resize(size_t(n));
    }
    uselocale(previous);
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

} // namespace

CString CString::Left(int n) const
{
    n = std::clamp(n, 0, GetLength());
    return CString(m_s.substr(0, size_t(n)));
}

CString CString::Right(int n) const
{
    n = std::clamp(n, 0, GetLength());
    // The clamp keeps this subtraction from wrapping: "hello" with n = 9 becomes 5 and starts at
    // 0.
    return CString(m_s.substr(m_s.size() - size_t(n)));
}

CString CString::Mid(int first) const
{
    first = std::clamp(first, 0, GetLength());
    return CString(m_s.substr(size_t(first)));
}

CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, GetLength());
    // Limited to what is left after first: Mid(3, 10) of "hello" takes 2 bytes, "lo".
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_s.substr(size_t(first), size_t(count)));
}

int CString::Find(const char* sub, int start) const
{
    if (!sub || start < 0 || start > GetLength())
        return -1;
    const size_t p = m_s.find(sub, size_t(start));
    return p == std::string::npos ? -1 : int(p);
}

int CString::Find(char c, int start) const
{
    if (start < 0 || start > GetLength())
        return -1;
    const size_t p = m_s.find(c, size_t(start));
    return p == std::string::npos ? -1 : int(p);
}

int CString::ReverseFind(char c) const
{
    const size_t p = m_s.rfind(c);
    return p == std::string::npos ? -1 : int(p);
}

int CString::Replace(const char* from, const char* to)
{
    // An empty search text would match at every position and the loop would not end.
    if (!from || !*from)
        return 0;
    const std::string f(from), t(to ? to : "");
    int count = 0;
    size_t pos = 0;
    while ((pos = m_s.find(f, pos)) != std::string::npos) {
        m_s.replace(pos, f.size(), t);
        // Steps over the inserted text, so replacing "a" with "aa" ends.
        pos += t.size();
        ++count;
    }
    return count;
}

int CString::Replace(char from, char to)
{
    int count = 0;
    for (char& c : m_s)
        if (c == from) {
            c = to;
            ++count;
        }
    return count;
}

int CString::Remove(char c)
{
    const size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), c), m_s.end());
    return int(before - m_s.size());
}

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && isBlank(m_s[i]))
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_s.empty() && isBlank(m_s.back()))
        m_s.pop_back();
    return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::MakeUpper()
{
    // toupper is undefined for negative values, which a plain char can hold for bytes from 0x80
    // up.
    for (char& c : m_s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::MakeLower()
{
    for (char& c : m_s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

int CString::Compare(const char* other) const { return std::strcmp(m_s.c_str(), other ? other : ""); }

int CString::CompareNoCase(const char* other) const { return strcasecmp(m_s.c_str(), other ? other : ""); }

void CString::Format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The result is built before m_s changes, so an argument may point into this string.
    m_s = vformat(fmt, ap);
    va_end(ap);
}

void CString::AppendFormat(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    m_s += vformat(fmt, ap);
    va_end(ap);
}

namespace compat {

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

std::string FormatC(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string out = vformat(fmt, ap);
    va_end(ap);
    return out;
}

} // namespace compat
