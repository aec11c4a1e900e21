/*
 * Removes flagged observations from a point file and writes the file back in place. Error rows are
 * read and grouped by point number, the point lines are walked in order, and a line with errors is
 * rebuilt without the named cameras. A point left with fewer than two observations is dropped.
 * Numbers refer to line positions, so the error file must belong to the point file as it stands
 * before the rewrite.
 */
#include "blockpose/ErrorRemoval.h"

#include "blockpose/CText.h"
#include "blockpose/TextRows.h"

#include <map>

namespace blockpose {

bool ReadErrorRows(const char* path, std::vector<ErrorNumPoint>& rows)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines))
        return false;
    for (const std::string& line : lines) {
        const auto f = SplitWhite(line);
        double v[3];
        ErrorNumPoint e;
        // Field 1 is the name, so the numbers are read in two steps around it. The integer
        // conversions reject values that do not fit an int.
        if (f.size() < 4 || !ReadNumbers(f, 0, 1, v) || !ReadNumbers(f, 2, 2, v + 1) || !CToInt(v[0], e.number)
            || !CToInt(v[1], e.count) || !CToInt(v[2], e.cameraIndex))
            continue;
        e.pointName = f[1];
        // The four error values are optional: the result is not tested, and the row is kept
        // without them.
        ReadNumbers(f, 4, 4, e.errors);
        rows.push_back(e);
    }
    return true;
}

// Takes a row of X Y Z, a count, count triples of camera, x, y, and a name. A row that does not
// parse comes back unchanged; an empty string tells the caller to drop the point.
std::string RebuildPointRow(const std::string& line, const std::vector<ErrotPts>& errors, bool blanksBeforeCount)
{
    const auto f = SplitWhite(line);
    double xyz[3], number;
    int count = 0;
    if (f.size() < 4 || !ReadNumbers(f, 0, 3, xyz) || !ReadNumbers(f, 3, 1, &number) || !CToInt(number, count)
        || count < 0 || f.size() < 4 + 3 * size_t(count))
        return line;
    const size_t n = size_t(count);
    struct Obs
    {
        int camera;
        double x, y;
    };
    std::vector<Obs> obs;
    for (size_t i = 0; i < n; ++i) {
        double v[3];
        int camera = 0;
        if (!ReadNumbers(f, 4 + 3 * i, 3, v) || !CToInt(v[0], camera))
            return line;
        obs.push_back({camera, v[1], v[2]});
    }
    // Each error takes out at most one observation, the first with its camera. Cameras 0, 4, 7
    // with an error for 4 leave 0 and 7; a further error for 7 leaves one, and the point goes.
    for (const ErrotPts& e : errors)
        for (auto it = obs.begin(); it != obs.end(); ++it)
            if (it->camera == e.cameraIndex) {
                obs.erase(it);
                break;
            }
    if (obs.size() < 2)
        return std::string();
    // The name's place follows from the original count, not from the observations that remain. If
    // the row has no name, the last error supplies it.
    const size_t nameAt = 4 + 3 * n;
    const std::string name = nameAt < f.size() ? f[nameAt] : errors.empty() ? "" : errors.back().pointName.str();
    const char* head = blanksBeforeCount ? "%.15lf %.15lf %.15lf %d" : "%.15lf\t%.15lf\t%.15lf\t%d";
    std::string out = CFormat(head, xyz[0], xyz[1], xyz[2], int(obs.size()));
    for (const Obs& o : obs)
        out += CFormat("\t%d\t%.15lf\t%.15lf", o.camera, o.x, o.y);
    return out + "\t" + name;
}

void RemoveErrorObservations(const char* pointFile, const char* errorFile, bool blanksBeforeCount,
                             bool dropEmptyLines)
{
    std::vector<ErrorNumPoint> rows;
    ReadErrorRows(errorFile, rows);
    // Covers both an unreadable error file and one without usable rows; the point file is then not
    // rewritten.
    if (rows.empty())
        return;
    std::vector<std::string> lines;
    if (!ReadTextLines(pointFile, lines))
        return;
    std::map<int, std::vector<ErrotPts>> byNumber;
    for (const ErrorNumPoint& e : rows)
        byNumber[e.number].push_back({e.number, e.pointName, e.count, e.cameraIndex});
    const bool header = !lines.empty() && !lines[0].empty() && lines[0][0] == '#';
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (header && i == 0) {
            out += lines[i] + "\n";
            continue;
        }
        // Points are numbered from 1. With a header, line index 1 is already point 1; without one,
        // index 0 is. Blank lines count too, even those that are dropped from the output.
        const int number = int(i) + (header ? 0 : 1);
        const auto it = byNumber.find(number);
        if (it == byNumber.end()) {
            if (!(dropEmptyLines && SplitWhite(lines[i]).empty()))
                out += lines[i] + "\n";
            continue;
        }
        const std::string rebuilt = RebuildPointRow(lines[i], it->second, blanksBeforeCount);
        if (!rebuilt.empty())
            out += rebuilt + "\n";
    }
    WriteTextFile(pointFile, out);
}

} // namespace blockpose
