// Dates and the text forms in which the inspection records keep values in
// database columns: a date "2019 5 7", a point "1.5 2.25 0" (10 significant
// digits), a colour triple (6 digits), a polyline "<n> x y z x y z ..." (16
// digits, every value followed by a blank). Written and read in the C locale.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <osg/Vec3d>
#include <osg/Vec3f>

#include <string>
#include <vector>

struct PATROL_EXPORT Ko_Time
{
    int year = 0;
    int month = 0;
    int day = 0;

    // Year, month and day with one blank between them, no leading zeros.
    static std::string ToString(const Ko_Time& date);
    std::string ToString() const { return ToString(*this); }
    // Three whitespace-separated integers; numbers the text lacks stay 0.
    static Ko_Time FromString(const std::string& text);
    // The three numbers run together, without separators ("201957").
    std::string ToQString() const;

    bool operator==(const Ko_Time& o) const { return year == o.year && month == o.month && day == o.day; }
    bool operator!=(const Ko_Time& o) const { return !(*this == o); }
    bool operator<(const Ko_Time& o) const
    {
        if (year != o.year)
            return year < o.year;
        if (month != o.month)
            return month < o.month;
        return day < o.day;
    }
};

PATROL_EXPORT std::string Vec3fToString(const osg::Vec3f& v);
PATROL_EXPORT osg::Vec3f StringToVec3f(const std::string& text);
PATROL_EXPORT std::string Vec3dToString(const osg::Vec3d& v);
PATROL_EXPORT osg::Vec3d StringToVec3d(const std::string& text);
PATROL_EXPORT std::string PolylineToString(const std::vector<osg::Vec3d>& line);
// A count larger than the triples that follow keeps the points read.
PATROL_EXPORT std::vector<osg::Vec3d> StringToPolyline(const std::string& text);

// Integer and float column texts (leading number; 0 when there is none).
PATROL_EXPORT std::string IntToString(int v);
PATROL_EXPORT int StringToInt(const std::string& text);
PATROL_EXPORT std::string FloatToString(float v);
PATROL_EXPORT float StringToFloat(const std::string& text);

// Conversions between the system's 8-bit code page and UTF-8 around the
// database. The system's code page is UTF-8 here, so names reach the server
// as their UTF-8 bytes and come back unchanged (no round trip through GBK).
// GBK is used only where a file format demands it (labels of ".classfi").
inline std::string Utf8ToLocal(const std::string& text) { return text; }
inline std::string LocalToUtf8(const std::string& text) { return text; }
inline std::string AnsiToUtf8(const std::string& text) { return text; }
inline std::string Utf8ToAnsi(const std::string& text) { return text; }
