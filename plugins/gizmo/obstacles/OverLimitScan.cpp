/*
 * Reads and writes the text list of over-limit points, one point per line. The reader and the
 * writer share nothing but the line layout, so field order, separator and header line have to
 * change in both together. Reading narrows the lines by field count, then bounding box, then
 * polygon test, and collects heights from what is left.
 */
#include "OverLimitScan.h"

#include "PolygonTest.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace gizmo {

namespace {

std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Four blanks in a row yield an empty field rather than being merged, so later fields keep
    // their index.
    for (std::size_t at; (at = line.find("  ", from)) != std::string::npos; from = at + 2)
        parts.push_back(line.substr(from, at - from));
    parts.push_back(line.substr(from));
    return parts;
}

double number(const std::string& text)
{
    // Text that is no number reads as 0 and does not reject the line.
    return std::strtod(text.c_str(), nullptr);
}

} // namespace

OverLimitHits scanOverLimitFile(const std::string& path, const std::vector<osg::Vec3f>& outline)
{
    OverLimitHits hits;
    std::ifstream in(path, std::ios::binary);
    if (!in || outline.empty())
        return hits;
    hits.opened = true;
    std::vector<Potree::Vector3> ring;
    float minX = outline[0].x(), maxX = minX, minY = outline[0].y(), maxY = minY;
    for (const osg::Vec3f& v : outline) {
        ring.push_back({v.x(), v.y(), v.z()});
        minX = std::min(minX, v.x());
        maxX = std::max(maxX, v.x());
        minY = std::min(minY, v.y());
        maxY = std::max(maxY, v.y());
    }
    // The first vertex is repeated at the end so the polygon test receives a closed ring.
    ring.push_back(ring.front());
    std::string line;
    // The header also has seven fields and its captions would read as the point 0, 0, so it must
    // be consumed before the loop.
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> f = splitFields(line);
        // A line written without a position name still passes: the blanks after the class leave an
        // empty seventh field.
        if (f.size() < 7)
            continue;
        const double x = number(f[1]), y = number(f[2]);
        if (x < minX || x > maxX || y < minY || y > maxY)
            continue;
        if (Potree::pointInPolygon({x, y, 0.0}, ring) != 0)
            continue;
        hits.z.push_back(float(number(f[3])));
        hits.position = f[6];
    }
    return hits;
}

} // namespace gizmo

#include <cstdio>

namespace gizmo {

bool writeOverLimitFile(const std::string& path, const std::vector<Potree::Point>& points,
                        const std::vector<double>& surfaceHeights, const std::vector<std::string>& surfaceNames)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << "障碍点编号  x坐标  y坐标  z坐标  对应净空面位置高度  类别  净空面位置\r\n";
    char line[256];
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Potree::Point& p = points[i];
        const double surface = i < surfaceHeights.size() ? surfaceHeights[i] : 0.0;
        std::snprintf(line, sizeof line, "%zu  %.6g  %.6g  %.6g  %.6g  %d  ", i, p.position.x, p.position.y,
                      p.position.z, surface, int(p.classification));
        // The name is streamed separately because its length is unbounded, while the formatted
        // numbers fit the fixed buffer.
        out << line << (i < surfaceNames.size() ? surfaceNames[i] : std::string()) << "\r\n";
    }
    // Flushing first lets a write error still held back by buffering show in the result.
    return bool(out.flush());
}

} // namespace gizmo
