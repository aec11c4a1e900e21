// Units of measure and values qualified by a unit (distances, angles).
#pragma once

#include <earth/Export.h>
#include <string>

namespace earth {

class EARTH_EXPORT Units
{
public:
    enum Type { TYPE_INVALID, TYPE_LINEAR, TYPE_ANGULAR, TYPE_TEMPORAL, TYPE_SCREEN_SIZE };

    Units() = default;
    Units(const std::string& name, const std::string& abbr, Type type, double toBase);

    // Converts a value between two units of the same type; false (and the
    // value untouched) when the types differ.
    static bool convert(const Units& from, const Units& to, double input, double& output);
    static double convert(const Units& from, const Units& to, double input);

    // Finds a unit by its name or abbreviation ("m", "meters", "ft", "deg", ...).
    static bool parse(const std::string& text, Units& output);

    const std::string& getName() const { return _name; }
    const std::string& getAbbr() const { return _abbr; }
    Type getType() const { return _type; }
    bool isLinear() const { return _type == TYPE_LINEAR; }
    bool isAngular() const { return _type == TYPE_ANGULAR; }
    bool isScreenSize() const { return _type == TYPE_SCREEN_SIZE; }
    bool operator==(const Units& rhs) const { return _type == rhs._type && _toBase == rhs._toBase; }
    bool operator!=(const Units& rhs) const { return !(*this == rhs); }

    // linear (base: metres)
    static const Units CENTIMETERS, FEET, FEET_US_SURVEY, KILOMETERS, METERS, MILES,
        MILLIMETERS, YARDS, NAUTICAL_MILES, DATA_MILES, INCHES, FATHOMS, KILOFEET, KILOYARDS;
    // angular (base: radians)
    static const Units DEGREES, RADIANS, BAM, NATO_MILS, DECIMAL_HOURS;
    // temporal (base: seconds)
    static const Units DAYS, HOURS, MICROSECONDS, MILLISECONDS, MINUTES, SECONDS, WEEKS;
    // screen size (base: pixels)
    static const Units PIXELS;

private:
    std::string _name, _abbr;
    Type _type = TYPE_INVALID;
    double _toBase = 1.0;
};

// A number with its unit.
class EARTH_EXPORT Qualified
{
public:
    Qualified(double value = 0.0, const Units& units = Units::METERS) : _value(value), _units(units) {}
    double as(const Units& convertTo) const { return Units::convert(_units, convertTo, _value); }
    double getValue() const { return _value; }
    const Units& getUnits() const { return _units; }
    void set(double value, const Units& units) { _value = value; _units = units; }
    std::string asParseableString() const;

protected:
    double _value;
    Units _units;
};

class EARTH_EXPORT Distance : public Qualified
{
public:
    Distance(double value = 0.0, const Units& units = Units::METERS) : Qualified(value, units) {}
};

class EARTH_EXPORT Angle : public Qualified
{
public:
    Angle(double value = 0.0, const Units& units = Units::DEGREES) : Qualified(value, units) {}
};

} // namespace earth
