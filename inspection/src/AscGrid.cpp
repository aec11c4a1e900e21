/*
 * Reads and writes ESRI ASCII grids: six header lines in a fixed order, then the cell values row
 * by row. ReadAscFile brings the file into memory and lets ParseAscHeader check the header and
 * move the position to the first value, from where it scans the cells itself. FormatAsc makes the
 * same layout from a header and values, so its text can be parsed again. A failed read returns
 * false, puts the reason in the optional string and leaves the caller's header and values as they
 * were.
 */
#include "AscGrid.h"

#include <charconv>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The value after the line's first word ("%*s%d" and friends).
template <typename T>
bool valueAfterKey(const std::string& line, T& out)
{
    // from_chars skips neither leading blanks nor a plus sign, so both are stepped over by hand.
    // Text after the number is ignored, including the '\r' of a Windows line end.
    size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    while (i < line.size() && !isBlank(line[i]))
        ++i;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    const char* b = line.data() + i;
    const char* e = line.data() + line.size();
    if (b < e && *b == '+')
        ++b;
    return std::from_chars(b, e, out).ec == std::errc();
}

// A last line without '\n' still counts as a line; false comes only once pos has reached the end
// of the text.
bool nextLine(const std::string& text, size_t& pos, std::string& line)
{
    if (pos >= text.size())
        return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
        end = text.size();
    line.assign(text, pos, end - pos);
    pos = end < text.size() ? end + 1 : end;
    return true;
}

bool fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

// Truncates toward zero and clamps to plus or minus 2^30, because converting a double outside
// int's range is undefined. 7.9 gives 7, 3e9 gives 1073741824, and NaN gives 0.
int CellCount(double cells)
{
    constexpr double kLimit = double(1 << 30);
    if (!(cells == cells))
        return 0;
    return int(std::max(-kLimit, std::min(kLimit, cells)));
}

// Works on a local header and position; out and pos change only when all six lines have passed, so
// a caller can rely on both after a failure.
bool ParseAscHeader(const std::string& text, size_t& pos, AscHeader& out, bool acceptLowerNodata, std::string* why)
{
    AscHeader h;
    size_t p = pos;
    std::string line;
    struct Key
    {
        const char* name;
        const char* alt;
    };
    const Key keys[6] = {{"ncols", nullptr},    {"nrows", nullptr},    {"xllcorner", nullptr},
                         {"yllcorner", nullptr}, {"cellsize", nullptr},
                         {"NODATA_value", acceptLowerNodata ? "nodata_value" : nullptr}};
    for (int k = 0; k < 6; ++k) {
        if (!nextLine(text, p, line))
            return fail(why, std::string("header line \"") + keys[k].name + "\" missing");
        // The key may stand anywhere in the line and its case matters, while the number is always
        // taken after the first word.
        if (line.find(keys[k].name) == std::string::npos && !(keys[k].alt && line.find(keys[k].alt) != std::string::npos))
            return fail(why, std::string("header line ") + std::to_string(k + 1) + " lacks \"" + keys[k].name + "\"");
        bool ok = false;
        switch (k) {
        case 0: ok = valueAfterKey(line, h.ncols); break;
        case 1: ok = valueAfterKey(line, h.nrows); break;
        case 2: ok = valueAfterKey(line, h.xllcorner); break;
        case 3: ok = valueAfterKey(line, h.yllcorner); break;
        case 4: ok = valueAfterKey(line, h.cellsize); break;
        default: ok = valueAfterKey(line, h.nodata); break;
        }
        if (!ok)
            return fail(why, std::string("no number after \"") + keys[k].name + "\"");
    }
    if (h.ncols <= 0 || h.nrows <= 0)
        return fail(why, "grid size not above 0");
    // Multiplied as long long, since the int product could overflow: 50000 x 50000 is 2.5e9, above
    // INT_MAX.
    if (static_cast<long long>(h.ncols) * h.nrows > INT_MAX)
        return fail(why, "grid has more cells than an int holds");
    // from_chars accepts "inf" and "nan", hence the finite checks; the negated comparison also
    // rejects a NaN cell size.
    if (!(h.cellsize > 0) || !std::isfinite(h.cellsize) || !std::isfinite(h.xllcorner) || !std::isfinite(h.yllcorner)
        || !std::isfinite(h.nodata))
        return fail(why, "cell size not above 0, or corner or nodata not finite");
    out = h;
    pos = p;
    return true;
}

// With values null only the header is read and checked. progress may be null too.
bool ReadAscFile(const std::string& path, AscHeader& h, std::vector<float>* values, bool acceptLowerNodata,
                 int* progress, std::string* why)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return fail(why, "cannot open " + path);
    std::string text;
    if (!values) {
        // The header is small: read its six lines only.
        std::string line;
        for (int i = 0; i < 6 && std::getline(f, line); ++i)
            text += line + '\n';
    } else {
        f.seekg(0, std::ios::end);
        const std::streamoff size = f.tellg();
        f.seekg(0, std::ios::beg);
        if (size < 0)
            return fail(why, "cannot read " + path);
        try {
            text.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            return fail(why, "out of memory for " + path);
        }
        if (!f.read(&text[0], size))
            return fail(why, "cannot read " + path);
    }
    size_t pos = 0;
    AscHeader parsed;
    if (!ParseAscHeader(text, pos, parsed, acceptLowerNodata, why))
        return false;
    if (values) {
        // A file that ends early reads as zeros, but a header may not make us
        // allocate far beyond what the file holds: above kAscFillCells cells
        // the file must have room for every value (a digit and a blank each).
        const size_t cells = size_t(parsed.ncols) * size_t(parsed.nrows);
        // n values need n digits and n - 1 blanks between them, so the last one needs no blank: 5
        // characters such as "1 2 3" have room for 3.
        const size_t room = (text.size() - pos + 1) / 2;
        if (cells > kAscFillCells && cells > room)
            return fail(why, "grid of " + std::to_string(cells) + " cells in a file with room for "
                                 + std::to_string(room) + " values: " + path);
        std::vector<float> v;
        try {
            v.assign(size_t(parsed.ncols) * size_t(parsed.nrows), 0.0f);
        } catch (const std::bad_alloc&) {
            return fail(why, "out of memory for the grid values");
        }
        const char* p = text.data() + pos;
        const char* end = text.data() + text.size();
        const size_t n = v.size();
        bool more = true;
        for (size_t i = 0; i < n && more; ++i) {
            // Updated at each row start, so it stays below 100: with 4 rows it goes 0, 25, 50, 75.
            if (progress && i % size_t(parsed.ncols) == 0)
                *progress = int(double(i) / double(n) * 100);
            while (p < end && isBlank(*p))
                ++p;
            if (p < end && *p == '+')
                ++p;
            const auto r = std::from_chars(p, end, v[i]);
            if (r.ec == std::errc::result_out_of_range) {
                // from_chars refuses what a stream would round; take it as the stream does.
                v[i] = std::strtof(std::string(p, r.ptr).c_str(), nullptr);
            } else if (r.ec != std::errc()) {
                more = false;  // the rest stays 0, as a failed stream extraction leaves it
                v[i] = 0;
                break;
            }
            if (!std::isfinite(v[i]))
                v[i] = parsed.nodata;
            p = r.ptr;
        }
        // Swapped in only after the scan, so the caller never sees a partly filled vector.
        values->swap(v);
    }
    h = parsed;
    return true;
}

// Ten significant digits without trailing zeros, switching to an exponent for very large or small
// numbers. A float widened to double shows its rounding: 0.1f is written as 0.1000000015.
void AppendNumber(std::string& out, double v)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    out.append(buf, r.ptr);
}

// values holds the cells row by row and must have at least ncols x nrows entries, as must marks
// when given. A cell whose mark is not 1 is written as 0, not as nodata.
std::string FormatAsc(const AscHeader& h, const std::vector<float>& values, const std::vector<unsigned char>* marks)
{
    std::string out;
    // Only a starting estimate of three characters per cell; the string grows when values are
    // longer.
    out.reserve(200 + values.size() * 3);
    out += "ncols ";
    out += std::to_string(h.ncols);
    out += "\nnrows ";
    out += std::to_string(h.nrows);
    out += "\nxllcorner ";
    AppendNumber(out, h.xllcorner);
    out += "\nyllcorner ";
    AppendNumber(out, h.yllcorner);
    out += "\ncellsize ";
    AppendNumber(out, h.cellsize);
    out += "\nNODATA_value ";
    AppendNumber(out, h.nodata);
    out += '\n';
    size_t i = 0;
    for (int r = 0; r < h.nrows; ++r) {
        for (int c = 0; c < h.ncols; ++c, ++i) {
            if (marks && (*marks)[i] != 1)
                out += '0';
            else
                AppendNumber(out, values[i]);
            out += ' ';
        }
        out += '\n';
    }
    return out;
}
