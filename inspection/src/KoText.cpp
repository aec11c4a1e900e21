/*
 * Turns dates, vectors, polylines and plain numbers into text and back. The streams come from two
 * helpers that fix the classic locale, so the decimal separator is a point whatever locale the
 * program runs in. Bad input raises no error: numbers fall back to 0 and a polyline keeps the
 * points read so far.
 */
#include "patrolcore/KoText.h"

#include <locale>
#include <sstream>

namespace {

std::ostringstream out(int precision)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(precision);
    return s;
}

std::istringstream in(const std::string& text)
{
    std::istringstream s(text);
    s.imbue(std::locale::classic());
    return s;
}

} // namespace

std::string Ko_Time::ToString(const Ko_Time& d)
{
    std::ostringstream s = out(6);
    s << d.year << ' ' << d.month << ' ' << d.day;
    return s.str();
}

// A part that does not parse becomes 0, and the parts after it keep the values of a default
// Ko_Time.
Ko_Time Ko_Time::FromString(const std::string& text)
{
    Ko_Time t;
    std::istringstream s = in(text);
    if (!(s >> t.year))
        t.year = 0;
    else if (!(s >> t.month))
        t.month = 0;
    else if (!(s >> t.day))
        t.day = 0;
    return t;
}

std::string Ko_Time::ToQString() const
{
    std::ostringstream s = out(6);
    s << year << month << day;
    return s.str();
}

std::string Vec3fToString(const osg::Vec3f& v)
{
    std::ostringstream s = out(6);
    s << v.x() << ' ' << v.y() << ' ' << v.z();
    return s.str();
}

// Three numbers; the first that does not parse and those after it are 0.
template <typename V>
V threeNumbers(const std::string& text)
{
    typename V::value_type c[3] = {0, 0, 0};
    std::istringstream s = in(text);
    for (auto& v : c)
        if (!(s >> v)) {
            v = 0;
            break;
        }
    return V(c[0], c[1], c[2]);
}

osg::Vec3f StringToVec3f(const std::string& text)
{
    return threeNumbers<osg::Vec3f>(text);
}

std::string Vec3dToString(const osg::Vec3d& v)
{
    std::ostringstream s = out(10);
    s << v.x() << ' ' << v.y() << ' ' << v.z();
    return s.str();
}

osg::Vec3d StringToVec3d(const std::string& text)
{
    return threeNumbers<osg::Vec3d>(text);
}

// The count comes first so that the reader knows where to stop: (0,0,0) and (1,2,0) give "2 0 0 0
// 1 2 0 ".
std::string PolylineToString(const std::vector<osg::Vec3d>& line)
{
    std::ostringstream s = out(16);
    s << line.size() << ' ';
    for (const osg::Vec3d& p : line)
        s << p.x() << ' ' << p.y() << ' ' << p.z() << ' ';
    return s.str();
}

std::vector<osg::Vec3d> StringToPolyline(const std::string& text)
{
    std::vector<osg::Vec3d> line;
    std::istringstream s = in(text);
    long long n = 0;
    if (!(s >> n) || n <= 0)
        return line;
    for (long long i = 0; i < n; ++i) {
        double x, y, z;
        // An incomplete last point is dropped, so the line may be shorter than its count says.
        if (!(s >> x >> y >> z))
            break;
        line.emplace_back(x, y, z);
    }
    return line;
}

std::string IntToString(int v)
{
    std::ostringstream s = out(6);
    s << v;
    return s.str();
}

// Text after the number is ignored, so "12abc" gives 12; a number too large for an int gives 0.
int StringToInt(const std::string& text)
{
    int v = 0;
    std::istringstream s = in(text);
    if (!(s >> v))
        v = 0;
    return v;
}

std::string FloatToString(float v)
{
    std::ostringstream s = out(6);
    s << v;
    return s.str();
}

float StringToFloat(const std::string& text)
{
    float v = 0;
    std::istringstream s = in(text);
    if (!(s >> v))
        v = 0;
    return v;
}
