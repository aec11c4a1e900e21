/*
 * Formats, prints and parses numbers so that the decimal sign is a point whatever locale the
 * process has set. The printf and strtod paths hold a scope object that switches the calling
 * thread alone, while the append functions use to_chars, which ignores locales. Integers are
 * parsed as doubles first and then range checked.
 */
#include "blockpose/CText.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <locale.h>

namespace blockpose {

namespace {

// Created once on first use and kept for the life of the process, so scopes never hold a freed
// locale.
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// Switches the calling thread to the C locale for its lifetime.
class CLocaleScope
{
public:
    // uselocale returns the locale it replaces, which lets scopes nest and unwind in order.
    CLocaleScope() : m_old(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }

private:
    locale_t m_old;
};

} // namespace

std::string CFormat(const char* format, ...)
{
    CLocaleScope scope;
    va_list ap;
    va_start(ap, format);
    va_list copy;
    // The first vsnprintf uses up ap, so a second pass over long text needs its own copy.
    va_copy(copy, ap);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    std::string out;
    if (n < 0) {
        va_end(copy);
        return out;
    }
    // n leaves out the terminator: 255 characters still fit, while 256 take the second pass with
    // 257 bytes and are then cut back.
    if (size_t(n) < sizeof small) {
        out.assign(small, size_t(n));
    } else {
        out.resize(size_t(n) + 1);
        std::vsnprintf(&out[0], out.size(), format, copy);
        out.resize(size_t(n));
    }
    va_end(copy);
    return out;
}

void AppendFixed(std::string& out, double value, int digits)
{
    // to_chars gives the correctly rounded digits printf gives (and "nan",
    // "-nan", "inf" alike); a double in fixed form needs at most 309 digits
    // before the point.
    char text[352 + 64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    if (r.ec == std::errc())
        out.append(text, r.ptr);
    else
        out += CFormat("%.*lf", digits, value);
}

void AppendInt(std::string& out, int value)
{
    // A 32-bit int needs at most 11 characters, as in -2147483648, so no error check is needed.
    char text[16];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

void CPrint(const char* format, ...)
{
    CLocaleScope scope;
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
}

void CPrintError(const char* format, ...)
{
    CLocaleScope scope;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}

// Accepts one number with blanks around it: "1.5 " passes, "1.5x" fails. value is written even on
// failure.
bool CParseDouble(const std::string& text, double& value)
{
    CLocaleScope scope;
    const char* s = text.c_str();
    char* end = nullptr;
    value = std::strtod(s, &end);
    if (end == s)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    return *end == '\0';
}

// Cuts toward zero, so 3.7 gives 3. On failure value is left alone.
bool CToInt(double number, int& value)
{
    // Bounds written so that NaN fails them too.
    if (!(number > double(INT_MIN) - 1.0 && number < double(INT_MAX) + 1.0))
        return false;
    value = int(number);
    return true;
}

bool CParseInt(const std::string& text, int& value)
{
    double v = 0;
    return CParseDouble(text, v) && CToInt(v, value);
}

} // namespace blockpose
