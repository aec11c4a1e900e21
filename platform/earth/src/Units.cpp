/*
 * Converts values between units of the same kind and reads and writes units as text. Each unit
 * holds a factor to the base of its type (meter, radian, second or pixel), so convert needs no
 * table of pairs: it multiplies by one factor and divides by the other.
 */
#include <earth/Units.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace earth {

Units::Units(const std::string& name, const std::string& abbr, Type type, double toBase)
    : _name(name), _abbr(abbr), _type(type), _toBase(toBase)
{
}

const Units Units::CENTIMETERS("centimeters", "cm", TYPE_LINEAR, 0.01);
const Units Units::FEET("feet", "ft", TYPE_LINEAR, 0.3048);
// 12 / 39.37 is about 0.3048006, some two parts in a million longer than FEET. Both share the
// abbreviation "ft", which parse reads as FEET.
const Units Units::FEET_US_SURVEY("feet(us)", "ft", TYPE_LINEAR, 12.0 / 39.37);
const Units Units::KILOMETERS("kilometers", "km", TYPE_LINEAR, 1000.0);
const Units Units::METERS("meters", "m", TYPE_LINEAR, 1.0);
const Units Units::MILES("miles", "mi", TYPE_LINEAR, 1609.344);
const Units Units::MILLIMETERS("millimeters", "mm", TYPE_LINEAR, 0.001);
const Units Units::YARDS("yards", "yd", TYPE_LINEAR, 0.9144);
const Units Units::NAUTICAL_MILES("nautical miles", "nm", TYPE_LINEAR, 1852.0);
const Units Units::DATA_MILES("data miles", "dm", TYPE_LINEAR, 1828.8);
const Units Units::INCHES("inches", "in", TYPE_LINEAR, 0.0254);
const Units Units::FATHOMS("fathoms", "fm", TYPE_LINEAR, 1.8288);
const Units Units::KILOFEET("kilofeet", "kf", TYPE_LINEAR, 304.8);
const Units Units::KILOYARDS("kiloyards", "kyd", TYPE_LINEAR, 914.4);

const Units Units::DEGREES("degrees", "\xc2\xb0", TYPE_ANGULAR, M_PI / 180.0);
const Units Units::RADIANS("radians", "rad", TYPE_ANGULAR, 1.0);
// One BAM is a full turn, so 0.25 BAM converts to 90 degrees.
const Units Units::BAM("BAM", "bam", TYPE_ANGULAR, 2.0 * M_PI);
const Units Units::NATO_MILS("mils", "mil", TYPE_ANGULAR, 2.0 * M_PI / 6400.0);
// Hours of angle at 15 degrees each, so 24 make a full turn. HOURS has the same name but measures
// time, and parse reads "hours" as that one.
const Units Units::DECIMAL_HOURS("hours", "h", TYPE_ANGULAR, 15.0 * M_PI / 180.0);

const Units Units::DAYS("days", "d", TYPE_TEMPORAL, 86400.0);
const Units Units::HOURS("hours", "hr", TYPE_TEMPORAL, 3600.0);
const Units Units::MICROSECONDS("microseconds", "us", TYPE_TEMPORAL, 1e-6);
const Units Units::MILLISECONDS("milliseconds", "ms", TYPE_TEMPORAL, 1e-3);
const Units Units::MINUTES("minutes", "min", TYPE_TEMPORAL, 60.0);
const Units Units::SECONDS("seconds", "s", TYPE_TEMPORAL, 1.0);
const Units Units::WEEKS("weeks", "wk", TYPE_TEMPORAL, 604800.0);

const Units Units::PIXELS("pixels", "px", TYPE_SCREEN_SIZE, 1.0);

// Two invalid units would agree in type, hence the second test. On failure output is left
// untouched. For 2 kilometers in feet: 2 * 1000 / 0.3048 is about 6561.68.
bool Units::convert(const Units& from, const Units& to, double input, double& output)
{
    if (from._type != to._type || from._type == TYPE_INVALID)
        return false;
    output = input * from._toBase / to._toBase;
    return true;
}

// Units of different types give the input back unchanged, so 5 meters in seconds yields 5. Callers
// that must notice this need the overload returning bool.
double Units::convert(const Units& from, const Units& to, double input)
{
    double out = input;
    convert(from, to, input, out);
    return out;
}

// Compares the whole lower-cased text with names and abbreviations, so surrounding blanks prevent
// a match. Units outside the list, such as FATHOMS or WEEKS, are not recognized, and output then
// keeps its value.
bool Units::parse(const std::string& text, Units& output)
{
    std::string t = text;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    static const Units* all[] = {&METERS, &KILOMETERS, &CENTIMETERS, &MILLIMETERS, &FEET, &MILES,
        &YARDS, &NAUTICAL_MILES, &INCHES, &DEGREES, &RADIANS, &PIXELS, &SECONDS, &MINUTES,
        &HOURS, &DAYS, &MILLISECONDS};
    for (const Units* u : all) {
        if (t == u->_name || t == u->_abbr) {
            output = *u;
            return true;
        }
    }
    if (t == "deg" || t == "degree") {
        output = DEGREES;
        return true;
    }
    if (t == "meter" || t == "metre" || t == "metres") {
        output = METERS;
        return true;
    }
    return false;
}

std::string Qualified::asParseableString() const
{
    std::ostringstream s;
    // Fifteen digits write 0.1 as "0.1", where seventeen would give 0.10000000000000001.
    s.precision(15);
    s << _value << _units.getAbbr();
    return s.str();
}

} // namespace earth
