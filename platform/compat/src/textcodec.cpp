/*
 * Tells UTF-8 from local text, converts between UTF-8 and GB18030 through iconv, and turns
 * backslashes in paths into slashes.
 */
#include "compat/textcodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace compat {

bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        for (int k = 1; k <= extra; ++k) {
            if (i + size_t(k) >= n)
                return false;
            if ((static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80)
                return false;
        }
        i += size_t(extra) + 1;
    }
    return true;
}

static std::string convert(const std::string& s, const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return s;
    std::string out;
    // Four output bytes per input byte is ample: a two-byte UTF-8 character needs at most four in
    // GB18030.
    out.resize(s.size() * 4 + 16);
    char* in = const_cast<char*>(s.data());
    size_t inLeft = s.size();
    char* dst = &out[0];
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1)) {
            if (errno == EILSEQ || errno == EINVAL) {
                // Skip one undecodable byte instead of dropping the rest.
                ++in;
                --inLeft;
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    // outLeft counts the unused tail, so this trims the buffer to the bytes written.
    out.resize(out.size() - outLeft);
    return out;
}

std::string LocalToUtf8(const std::string& s)
{
    // Text that is already valid UTF-8, including plain ASCII and the empty string, comes back
    // unchanged, so a repeated call does not convert twice.
    if (IsValidUtf8(s))
        return s;
    return convert(s, "UTF-8", "GB18030");
}

std::string Utf8ToLocal(const std::string& s) { return convert(s, "GB18030", "UTF-8"); }

std::string NativePath(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

} // namespace compat
