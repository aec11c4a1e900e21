/*
 * Reads whitespace-separated text files of cameras and of points with their observations, and
 * builds output text that is written to disk in one go. Both readers load the whole file, walk it
 * line by line, split each line into views on that text and convert fields with a strict number
 * parser. The first bad row stops the walk with a path:line message, and the output then holds
 * only what was read before it. Cameras come first, because reading points needs their count to
 * check the camera index in each observation.
 */
#include "exchange.h"

#include "compat/textcodec.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bundler {

namespace {

// Counting '\r' as blank lets files with CRLF line ends parse, since lines are cut at '\n' only.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string lineWhy(const std::string& path, int line, const char* what)
{
    return path + ":" + std::to_string(line) + ": " + what;
}

// Calls fn(lineNumber, line) for every line of text (numbers from 1).
template <typename Fn>
bool forEachLine(const std::string& text, Fn fn)
{
    // Empty text calls fn zero times and returns true. A false return means fn stopped the walk.
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        if (!fn(number, std::string_view(text.data() + pos, end - pos)))
            return false;
        // Steps over the '\n'. After a final newline pos equals the size, so no extra empty line
        // is reported.
        pos = end + 1;
    }
    return true;
}

// Reading fields[0][0] relies on SplitFields never storing an empty field.
bool isComment(const std::vector<std::string_view>& fields) { return !fields.empty() && fields[0][0] == '#'; }

// f, cx, cy of "in_cal.txt": "f 0 cx", "0 f cy", "0 0 1".
bool readCalibration(const std::string& path, double out[3], std::string* why)
{
    std::string text;
    if (!ReadWholeFile(path, text)) {
        *why = "a camera row without intrinsics needs " + path + ", which cannot be read";
        return false;
    }
    std::vector<double> values;
    std::vector<std::string_view> fields;
    forEachLine(text, [&](int, std::string_view line) {
        SplitFields(line, fields);
        for (auto f : fields) {
            double v;
            // Fields that are not numbers are skipped, so line layout does not matter, only the
            // order of the numbers.
            if (ParseDouble(f, v))
                values.push_back(v);
        }
        return true;
    });
    if (values.size() < 9) {
        *why = path + " does not hold a 3 x 3 camera matrix";
        return false;
    }
    // The matrix is row by row: index 2 ends the first row (cx) and index 5 ends the second (cy).
    out[0] = values[0];
    out[1] = values[2];
    out[2] = values[5];
    return true;
}

} // namespace

// The fields point into the caller's text and must not outlive it. Anything kept longer, such as a
// name, is copied into a std::string.
void SplitFields(std::string_view line, std::vector<std::string_view>& out)
{
    out.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && isBlank(line[i]))
            ++i;
        const size_t start = i;
        while (i < n && !isBlank(line[i]))
            ++i;
        if (i > start)
            out.emplace_back(line.data() + start, i - start);
    }
}

namespace {

template <typename T>
bool parseNumber(std::string_view field, T& value)
{
    // std::from_chars does not accept a leading '+', so it is dropped here.
    if (!field.empty() && field[0] == '+')
        field.remove_prefix(1);
    if (field.empty())
        return false;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be consumed: "12abc" fails, and so does "3.0" read as an int.
    // Out-of-range values fail too, but "nan" and "inf" parse as doubles, hence the finite flags
    // set by the readers.
    return r.ec == std::errc() && r.ptr == field.data() + field.size();
}

} // namespace

bool ParseDouble(std::string_view field, double& value) { return parseNumber(field, value); }

bool ParseInt(std::string_view field, int& value) { return parseNumber(field, value); }

bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    // An empty file is a success with empty text; only a failed open or a read error returns
    // false.
    return !in.bad();
}

bool ReadCameras(const std::string& path, const std::string& calibrationFile, std::vector<Camera>& cameras,
                 std::string* why)
{
    cameras.clear();
    std::string text;
    if (!ReadWholeFile(path, text)) {
        *why = "cannot read the camera file " + path;
        return false;
    }
    double calibration[3] = {0, 0, 0};
    bool haveCalibration = false;
    std::vector<std::string_view> f;
    return forEachLine(text, [&](int line, std::string_view s) {
        SplitFields(s, f);
        if (f.empty() || isComment(f))
            return true;
        // The last two fields are names. The rest is a 7-number pose preceded by 10, 5 or 0
        // intrinsics, giving 17, 12 or 7.
        const int numbers = int(f.size()) - 2;
        if (numbers != 17 && numbers != 12 && numbers != 7) {
            *why = lineWhy(path, line, "a camera row holds 17, 12 or 7 numbers and two names");
            return false;
        }
        double v[17];
        for (int i = 0; i < numbers; ++i) {
            if (!ParseDouble(f[size_t(i)], v[i])) {
                *why = lineWhy(path, line, "a camera number does not read");
                return false;
            }
        }
        Camera c;
        c.numbers = numbers;
        c.intrinsics[3] = 1.0;
        if (numbers == 7) {
            // The calibration file is read only when the first 7-number row turns up, then reused
            // for later ones. If it fails, readCalibration has already filled in why.
            if (!haveCalibration && !(haveCalibration = readCalibration(calibrationFile, calibration, why)))
                return false;
            c.intrinsics[0] = calibration[0];
            c.intrinsics[1] = calibration[1];
            c.intrinsics[2] = calibration[2];
        } else {
            for (int i = 0; i < numbers - 7; ++i)
                c.intrinsics[i] = v[i];
        }
        // The pose is always the last seven numbers: with 17, q is v[10] to v[13] and the centre
        // v[14] to v[16].
        const double* pose = v + numbers - 7;
        for (int i = 0; i < 4; ++i)
            c.q[i] = pose[i];
        for (int i = 0; i < 3; ++i)
            c.centre[i] = pose[4 + i];
        c.strip = std::string(f[size_t(numbers)]);
        c.name = std::string(f[size_t(numbers) + 1]);
        for (int i = 0; i < numbers; ++i)
            c.finite = c.finite && std::isfinite(v[i]);
        const double qn = c.q[0] * c.q[0] + c.q[1] * c.q[1] + c.q[2] * c.q[2] + c.q[3] * c.q[3];
        // A near-zero quaternion gives no usable rotation. Such a row is kept but marked, so later
        // rows keep their index.
        c.finite = c.finite && qn > 1e-12;
        cameras.push_back(std::move(c));
        return true;
    });
}

bool ReadPoints(const std::string& path, int cameraCount, Block& block, std::string* why)
{
    block.points.clear();
    block.observations.clear();
    std::string text;
    if (!ReadWholeFile(path, text)) {
        *why = "cannot read the point file " + path;
        return false;
    }
    int headerLines = 0;
    std::vector<std::string_view> f;
    return forEachLine(text, [&](int line, std::string_view s) {
        SplitFields(s, f);
        if (line == 1 && isComment(f)) {
            headerLines = 1;
            return true;
        }
        if (f.empty())
            return true;
        PointRow p;
        p.number = line - headerLines;
        int n = 0;
        if (f.size() < 4 || !ParseDouble(f[0], p.xyz[0]) || !ParseDouble(f[1], p.xyz[1]) ||
            !ParseDouble(f[2], p.xyz[2]) || !ParseInt(f[3], n) || n < 0) {
            *why = lineWhy(path, line, "a point row starts with X, Y, Z and the observation count");
            return false;
        }
        // With n = 2 a row has 10 fields, or 11 when a name follows. Widening n before multiplying
        // keeps a huge count from overflowing int.
        const size_t need = 4 + 3 * size_t(n);
        if (f.size() != need && f.size() != need + 1) {
            *why = lineWhy(path, line, "the observations do not match their count");
            return false;
        }
        p.name = f.size() == need + 1 ? std::string(f[need]) : std::to_string(p.number);
        // Observations of all points share one flat array; each point owns a contiguous run given
        // by its start and count.
        p.firstObservation = int(block.observations.size());
        p.observationCount = n;
        p.finite = std::isfinite(p.xyz[0]) && std::isfinite(p.xyz[1]) && std::isfinite(p.xyz[2]);
        for (int i = 0; i < n; ++i) {
            Observation o;
            if (!ParseInt(f[4 + 3 * size_t(i)], o.camera) || !ParseDouble(f[5 + 3 * size_t(i)], o.u) ||
                !ParseDouble(f[6 + 3 * size_t(i)], o.v)) {
                *why = lineWhy(path, line, "an observation does not read");
                return false;
            }
            // Camera indices count from 0 over the camera rows, without blank or comment lines.
            if (o.camera < 0 || o.camera >= cameraCount) {
                *why = lineWhy(path, line, "an observation names a camera row the camera file does not have");
                return false;
            }
            block.observations.push_back(o);
        }
        block.points.push_back(std::move(p));
        return true;
    });
}

TextOut& TextOut::fixed(double v, int decimals)
{
    // The largest double takes 309 digits plus sign and point, which leaves room for 89 decimals.
    char buf[400];   // room for any double in fixed notation
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    m_buf.append(buf, r.ptr);
    return *this;
}

TextOut& TextOut::integer(long long v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    m_buf.append(buf, r.ptr);
    return *this;
}

bool TextOut::commit(const std::string& path, std::string* why) const
{
    // The text goes to a temporary file first, so a failed write leaves an existing file at path
    // untouched.
    const std::string temp = path + ".tmp";
    FILE* fp = std::fopen(temp.c_str(), "wb");
    bool ok = fp != nullptr;
    if (ok) {
        ok = std::fwrite(m_buf.data(), 1, m_buf.size(), fp) == m_buf.size();
        // The call stands before "&& ok" so that flush and close run even after an earlier
        // failure. Buffered write errors may only show up here.
        ok = (std::fflush(fp) == 0) && ok;
        ok = (std::fclose(fp) == 0) && ok;
    }
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        if (why)
            *why = "cannot write " + path;
    }
    return ok;
}

// A null path is turned into an empty string before conversion.
std::string LocalPath(const char* path) { return compat::NativePath(path ? path : ""); }

} // namespace bundler
