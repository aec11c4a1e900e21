// Symbols and styles (the colour constants live with the place labels).
#include <earth/Style.h>

#include <charconv>
#include <cstdio>
#include <sstream>

namespace earth {
namespace Symbology {

namespace {
// Two hex digits as 0..1; false on anything else.
bool hexByte(const std::string& s, size_t at, float& out)
{
    // The caller must make sure that two characters exist at this position. "80" gives 128 / 255,
    // about 0.502.
    unsigned v = 0;
    const auto r = std::from_chars(s.data() + at, s.data() + at + 2, v, 16);
    // from_chars stops quietly at the first odd character, so "1g" parses as 1; the end pointer
    // shows that both digits were used.
    if (r.ec != std::errc() || r.ptr != s.data() + at + 2)
        return false;
    out = v / 255.0f;
    return true;
}
} // namespace

// Takes six or eight digits, red first, with or without '#'. Six leave alpha at 1: "#ff8000" is
// (1, 0.502, 0, 1). Anything else gives White.
Color Color::fromHTML(const std::string& text)
{
    const std::string s = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    float c[4] = {1, 1, 1, 1};
    if (s.size() != 6 && s.size() != 8)
        return White;
    for (size_t i = 0; i < s.size() / 2; ++i)
        if (!hexByte(s, i * 2, c[i]))
            return White;
    return Color(c[0], c[1], c[2], c[3]);
}

// Alpha comes first and red last, without '#': "7f0000ff" is red at about half opacity.
Color Color::fromABGR(const std::string& text)
{
    float a, b, g, r;
    if (text.size() != 8 || !hexByte(text, 0, a) || !hexByte(text, 2, b) || !hexByte(text, 4, g) ||
        !hexByte(text, 6, r))
        return White;
    return Color(r, g, b, a);
}

NumericExpression::NumericExpression(const std::string& expr) : _expr(expr)
{
    const char* first = expr.data();
    const char* last = first + expr.size();
    while (first < last && *first == ' ')
        ++first;
    double v = 0.0;
    const auto r = std::from_chars(first, last, v); // C locale whatever the host's
    // Only text that is a number to its very end is a constant: " 12.5" is one, "12.5 m" stays an
    // expression.
    _constant = r.ec == std::errc() && r.ptr == last;
    _value = _constant ? v : 0.0;
    if (_constant)
        _expr.clear();
}

std::string NumericExpression::expr() const
{
    // A constant's text was cleared, so it is written anew from its value, with a decimal point in
    // any locale.
    if (!_expr.empty())
        return _expr;
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << _value;
    return s.str();
}

bool Stroke::operator==(const Stroke& rhs) const
{
    return _color == rhs._color && _width == rhs._width && _widthUnits == rhs._widthUnits && _stipple == rhs._stipple;
}

bool DepthOffsetOptions::operator==(const DepthOffsetOptions& rhs) const
{
    auto same = [](const optional<Distance>& a, const optional<Distance>& b) {
        // Units are compared as given, without conversion: 1000 m and 1 km differ.
        return a.isSet() == b.isSet() && a->getValue() == b->getValue() && a->getUnits() == b->getUnits();
    };
    return _enabled == rhs._enabled && _automatic == rhs._automatic && same(_minBias, rhs._minBias) &&
           same(_maxBias, rhs._maxBias) && same(_minRange, rhs._minRange) && same(_maxRange, rhs._maxRange);
}

// Symbols are cloned, so changing one style's symbols leaves the other's alone.
Style::Style(const Style& rhs) : _name(rhs._name)
{
    for (const auto& s : rhs._symbols)
        _symbols.push_back(s->clone());
}

Style& Style::operator=(const Style& rhs)
{
    if (this != &rhs) {
        // All cloning is done before this style is touched.
        Style copy(rhs);
        *this = std::move(copy);
    }
    return *this;
}

void Style::add(Symbol* s)
{
    if (!s)
        return;
    osg::ref_ptr<Symbol> keep = s;
    for (auto& existing : _symbols) {
        // A style holds one symbol per exact type. A newcomer takes over its predecessor's place
        // and is stored itself, not cloned.
        if (typeid(*existing) == typeid(*s)) {
            existing = s;
            return;
        }
    }
    _symbols.push_back(s);
}

Style Style::combineWith(const Style& rhs) const
{
    Style out(*this);
    if (!rhs._name.empty())
        out._name = rhs._name;
    // For a type both styles have, the right-hand symbol replaces the left one whole; their fields
    // are not merged.
    for (const auto& s : rhs._symbols)
        out.add(s->clone());
    return out;
}

void StyleSheet::addStyle(const Style& style)
{
    for (Style& s : _styles)
        if (s.getName() == style.getName()) {
            // Replaced in place, so the first style stays the default.
            s = style;
            return;
        }
    _styles.push_back(style);
}

const Style* StyleSheet::getStyle(const std::string& name) const
{
    for (const Style& s : _styles)
        if (s.getName() == name)
            return &s;
    return nullptr;
}

const Style* StyleSheet::getDefaultStyle() const
{
    return _styles.empty() ? nullptr : &_styles.front();
}

} // namespace Symbology
} // namespace earth
