// Styles: named sets of symbols that say how features and annotations
// look: lines (stroke), polygons (fill), points, text, placement against
// the terrain (altitude), rendering state and models. A style is a value:
// copying it copies its symbols.
#pragma once

#include <earth/Export.h>
#include <earth/Optional.h>
#include <earth/Units.h>

#include <osg/Node>
#include <osg/Referenced>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace earth {
namespace Symbology {

// It derives from osg::Vec4f, so a Color can be passed wherever a four-float vector is taken, with
// red, green, blue and alpha in that order. The constructors store components as given and clamp
// nothing.
class EARTH_EXPORT Color : public osg::Vec4f
{
public:
    // Starts opaque white, unlike a plain osg::Vec4f, which starts at zero and would be invisible
    // as a colour.
    Color() : osg::Vec4f(1, 1, 1, 1) {}
    Color(float r, float g, float b, float a = 1.0f) : osg::Vec4f(r, g, b, a) {}
    Color(const osg::Vec4f& v) : osg::Vec4f(v) {}
    // Replaces the alpha of c instead of multiplying by it: Color(Color(1, 0, 0, 0.5f), 0.8f) has
    // alpha 0.8, not 0.4.
    Color(const Color& c, float a) : osg::Vec4f(c.r(), c.g(), c.b(), a) {}
    // "#RRGGBB", "#RRGGBBAA" (HTML order) or KML's "AABBGGRR"; white when
    // the text is not one of those.
    static Color fromHTML(const std::string& text);
    // The byte order matters because the same eight digits mean different colours: "ff0000ff" is
    // opaque red here, but read as RRGGBBAA it would be opaque blue.
    static Color fromABGR(const std::string& text);
    static const Color White, Black, Red, Green, Blue, Yellow, Cyan, Magenta, Gray, Transparent;
};

// A number given as a constant (the form the suite uses). Text that is not
// a number evaluates to 0 and is kept for display.
class EARTH_EXPORT NumericExpression
{
public:
    NumericExpression() = default;
    // Left implicit so that a plain number can be given where an expression is expected. The text
    // form below is explicit, so a string never turns into a number unasked.
    NumericExpression(double value) : _value(value), _constant(true) {}
    explicit NumericExpression(const std::string& expr);
    double eval() const { return _value; }
    // Drops the old text along with the value. Equality compares both, so text left behind would
    // make this differ from a fresh NumericExpression of the same number.
    void setLiteral(double value)
    {
        _value = value;
        _constant = true;
        _expr.clear();
    }
    bool isConstant() const { return _constant; }
    std::string expr() const;
    // The text counts as well as the value: an expression made from unreadable text evaluates to 0
    // yet is not equal to a literal 0, whose text is empty.
    bool operator==(const NumericExpression& rhs) const { return _value == rhs._value && _expr == rhs._expr; }

private:
    double _value = 0.0;
    bool _constant = true;
    std::string _expr;
};

// Holds literal text only. eval() and expr() return the same string and nothing is substituted in
// it.
class EARTH_EXPORT StringExpression
{
public:
    StringExpression() = default;
    // Converts implicitly from std::string. A quoted literal needs std::string around it where an
    // implicit conversion is wanted, since the language applies only one user-defined conversion
    // in a row.
    StringExpression(const std::string& literal) : _value(literal) {}
    const std::string& eval() const { return _value; }
    void setLiteral(const std::string& value) { _value = value; }
    const std::string& expr() const { return _value; }
    bool operator==(const StringExpression& rhs) const { return _value == rhs._value; }

private:
    std::string _value;
};

// The colour is a plain value with no unset state, while width, units and stipple are optionals
// that carry a starting value.
class EARTH_EXPORT Stroke
{
public:
    Stroke() = default;
    // The member initialisers run before this body, so width, units and stipple keep their
    // defaults and only the colour changes.
    Stroke(const Color& color) { _color = color; }
    // The non-const accessors in these classes return a reference to the field itself, so
    // assigning through it is how a value is set. The reference is good only as long as the object
    // lives.
    Color& color() { return _color; }
    const Color& color() const { return _color; }
    optional<float>& width() { return _width; }
    const optional<float>& width() const { return _width; }
    // Pixels unless set (metres give a width on the ground).
    optional<Units>& widthUnits() { return _widthUnits; }
    const optional<Units>& widthUnits() const { return _widthUnits; }
    optional<unsigned short>& stipplePattern() { return _stipple; }
    const optional<unsigned short>& stipplePattern() const { return _stipple; }
    bool operator==(const Stroke& rhs) const;

private:
    Color _color = Color::White;
    optional<float> _width{1.0f};
    optional<Units> _widthUnits{Units::PIXELS};
    // All 16 bits set gives an unbroken line; as a stipple mask 0x00FF would be eight steps drawn
    // and eight skipped.
    optional<unsigned short> _stipple{0xFFFF};
};

class EARTH_EXPORT Fill
{
public:
    Fill() = default;
    Fill(const Color& color) : _color(color) {}
    Color& color() { return _color; }
    const Color& color() const { return _color; }
    // Compares the float components exactly, so colours that differ by a rounding error count as
    // different.
    bool operator==(const Fill& rhs) const { return _color == rhs._color; }

private:
    Color _color = Color::White;
};

// Base of what a Style holds. Lifetime is by reference count, and clone() lets a style copy its
// symbols without knowing their concrete classes.
class EARTH_EXPORT Symbol : public osg::Referenced
{
public:
    // Returns a new object that nothing references yet, so the caller should put it in a ref_ptr.
    // Every concrete class needs its own override: one that inherits its parent's clone() would be
    // copied as the parent, losing its added fields.
    virtual Symbol* clone() const = 0;

protected:
    // Protected so that nobody can delete through a Symbol pointer; the object goes away when its
    // last reference is released.
    ~Symbol() override = default;
};

class EARTH_EXPORT LineSymbol : public Symbol
{
public:
    optional<Stroke>& stroke() { return _stroke; }
    const optional<Stroke>& stroke() const { return _stroke; }
    // Extra points per segment (0: none).
    optional<unsigned>& tessellation() { return _tessellation; }
    const optional<unsigned>& tessellation() const { return _tessellation; }
    // Longest segment after tessellation (0: no limit).
    optional<Distance>& tessellationSize() { return _tessellationSize; }
    const optional<Distance>& tessellationSize() const { return _tessellationSize; }
    // The implicit copy constructor copies the option fields by value, so changing the clone's
    // stroke leaves this symbol alone.
    Symbol* clone() const override { return new LineSymbol(*this); }

private:
    optional<Stroke> _stroke;
    optional<unsigned> _tessellation{0u};
    optional<Distance> _tessellationSize{Distance(0.0, Units::METERS)};
};

class EARTH_EXPORT PolygonSymbol : public Symbol
{
public:
    optional<Fill>& fill() { return _fill; }
    const optional<Fill>& fill() const { return _fill; }
    optional<bool>& outline() { return _outline; }
    const optional<bool>& outline() const { return _outline; }
    Symbol* clone() const override { return new PolygonSymbol(*this); }

private:
    optional<Fill> _fill;
    optional<bool> _outline{false};
};

class EARTH_EXPORT PointSymbol : public Symbol
{
public:
    optional<Fill>& fill() { return _fill; }
    const optional<Fill>& fill() const { return _fill; }
    // Pixels.
    optional<float>& size() { return _size; }
    const optional<float>& size() const { return _size; }
    Symbol* clone() const override { return new PointSymbol(*this); }

private:
    optional<Fill> _fill;
    optional<float> _size{1.0f};
};

// Where geometry sits against the terrain. The numbers are those the
// suite's code and files use.
class EARTH_EXPORT AltitudeSymbol : public Symbol
{
public:
    enum Clamping { CLAMP_NONE = 0, CLAMP_TO_TERRAIN = 1, CLAMP_RELATIVE_TO_TERRAIN = 2, CLAMP_ABSOLUTE = 3 };
    enum Technique { TECHNIQUE_MAP = 0, TECHNIQUE_SCENE = 1, TECHNIQUE_GPU = 2, TECHNIQUE_DRAPE = 3 };
    enum Binding { BINDING_VERTEX = 0, BINDING_CENTROID = 1 };

    optional<Clamping>& clamping() { return _clamping; }
    const optional<Clamping>& clamping() const { return _clamping; }
    optional<Technique>& technique() { return _technique; }
    const optional<Technique>& technique() const { return _technique; }
    optional<Binding>& binding() { return _binding; }
    const optional<Binding>& binding() const { return _binding; }
    // Terrain sampling resolution in metres (0: the finest there is).
    optional<float>& clampingResolution() { return _resolution; }
    const optional<float>& clampingResolution() const { return _resolution; }
    // Metres added to every height after clamping.
    optional<NumericExpression>& verticalOffset() { return _offset; }
    const optional<NumericExpression>& verticalOffset() const { return _offset; }
    optional<NumericExpression>& verticalScale() { return _scale; }
    const optional<NumericExpression>& verticalScale() const { return _scale; }
    Symbol* clone() const override { return new AltitudeSymbol(*this); }

private:
    optional<Clamping> _clamping{CLAMP_NONE};
    optional<Technique> _technique{TECHNIQUE_MAP};
    optional<Binding> _binding{BINDING_VERTEX};
    optional<float> _resolution{0.0f};
    // With an offset of 0 and a scale of 1 a height of 250 stays 250, whichever of the two is
    // applied first.
    optional<NumericExpression> _offset{NumericExpression(0.0)};
    optional<NumericExpression> _scale{NumericExpression(1.0)};
};

// Depth offset: pulls geometry towards the eye by a bias that grows with
// the distance (automatic: chosen from the geometry's size).
class EARTH_EXPORT DepthOffsetOptions
{
public:
    optional<bool>& enabled() { return _enabled; }
    const optional<bool>& enabled() const { return _enabled; }
    optional<bool>& automatic() { return _automatic; }
    const optional<bool>& automatic() const { return _automatic; }
    optional<Distance>& minBias() { return _minBias; }
    const optional<Distance>& minBias() const { return _minBias; }
    optional<Distance>& maxBias() { return _maxBias; }
    const optional<Distance>& maxBias() const { return _maxBias; }
    optional<Distance>& minRange() { return _minRange; }
    const optional<Distance>& minRange() const { return _minRange; }
    optional<Distance>& maxRange() { return _maxRange; }
    const optional<Distance>& maxRange() const { return _maxRange; }
    bool operator==(const DepthOffsetOptions& rhs) const;

private:
    optional<bool> _enabled{true};
    optional<bool> _automatic{false};
    // From the lower to the upper defaults the range grows 10000 times (1000 to 10000000) but the
    // bias only 100 times (100 to 10000), so the bias grows more slowly than the distance.
    optional<Distance> _minBias{Distance(100.0)};
    optional<Distance> _maxBias{Distance(10000.0)};
    optional<Distance> _minRange{Distance(1000.0)};
    optional<Distance> _maxRange{Distance(10000000.0)};
};

class EARTH_EXPORT RenderSymbol : public Symbol
{
public:
    optional<bool>& depthTest() { return _depthTest; }
    const optional<bool>& depthTest() const { return _depthTest; }
    optional<bool>& lighting() { return _lighting; }
    const optional<bool>& lighting() const { return _lighting; }
    optional<bool>& backfaceCulling() { return _backface; }
    const optional<bool>& backfaceCulling() const { return _backface; }
    optional<DepthOffsetOptions>& depthOffset() { return _depthOffset; }
    const optional<DepthOffsetOptions>& depthOffset() const { return _depthOffset; }
    optional<NumericExpression>& order() { return _order; }
    const optional<NumericExpression>& order() const { return _order; }
    optional<bool>& transparent() { return _transparent; }
    const optional<bool>& transparent() const { return _transparent; }
    Symbol* clone() const override { return new RenderSymbol(*this); }

private:
    optional<bool> _depthTest{true};
    optional<bool> _lighting{true};
    optional<bool> _backface{true};
    optional<DepthOffsetOptions> _depthOffset;
    optional<NumericExpression> _order{NumericExpression(0.0)};
    optional<bool> _transparent{false};
};

// Models or icons placed on features.
class EARTH_EXPORT InstanceSymbol : public Symbol
{
public:
    enum Placement { PLACEMENT_VERTEX = 0, PLACEMENT_INTERVAL = 1, PLACEMENT_RANDOM = 2, PLACEMENT_CENTROID = 3 };
    optional<StringExpression>& url() { return _url; }
    const optional<StringExpression>& url() const { return _url; }
    optional<NumericExpression>& scale() { return _scale; }
    const optional<NumericExpression>& scale() const { return _scale; }
    optional<Placement>& placement() { return _placement; }
    const optional<Placement>& placement() const { return _placement; }
    // Instances per square kilometre (random) or per kilometre (interval).
    optional<float>& density() { return _density; }
    const optional<float>& density() const { return _density; }
    optional<unsigned>& randomSeed() { return _seed; }
    const optional<unsigned>& randomSeed() const { return _seed; }

private:
    optional<StringExpression> _url;
    optional<NumericExpression> _scale{NumericExpression(1.0)};
    optional<Placement> _placement{PLACEMENT_CENTROID};
    // The unit depends on the placement: 25 is 25 instances per square kilometre when random, but
    // one every 1000 / 25 = 40 metres along an interval.
    optional<float> _density{25.0f};
    optional<unsigned> _seed{0u};
};

// Angles in degrees; scale factors along the model's own axes.
class EARTH_EXPORT ModelSymbol : public InstanceSymbol
{
public:
    optional<NumericExpression>& heading() { return _heading; }
    const optional<NumericExpression>& heading() const { return _heading; }
    optional<NumericExpression>& pitch() { return _pitch; }
    const optional<NumericExpression>& pitch() const { return _pitch; }
    optional<NumericExpression>& roll() { return _roll; }
    const optional<NumericExpression>& roll() const { return _roll; }
    optional<NumericExpression>& scaleX() { return _scaleX; }
    const optional<NumericExpression>& scaleX() const { return _scaleX; }
    optional<NumericExpression>& scaleY() { return _scaleY; }
    const optional<NumericExpression>& scaleY() const { return _scaleY; }
    optional<NumericExpression>& scaleZ() { return _scaleZ; }
    const optional<NumericExpression>& scaleZ() const { return _scaleZ; }
    optional<bool>& autoScale() { return _autoScale; }
    const optional<bool>& autoScale() const { return _autoScale; }
    // A model given directly (instead of through the url).
    void setModel(osg::Node* node) { _model = node; }
    // The pointer is borrowed; this symbol keeps its own reference, so a caller that outlives it
    // needs a ref_ptr.
    osg::Node* getModel() const { return _model.get(); }
    // This override is what makes the class concrete; InstanceSymbol has none and cannot be
    // created by itself. The copy takes the node pointer, not the node: editing the node shows in
    // every copy, while setModel() on one copy leaves the others as they were.
    Symbol* clone() const override { return new ModelSymbol(*this); }

private:
    optional<NumericExpression> _heading{NumericExpression(0.0)};
    optional<NumericExpression> _pitch{NumericExpression(0.0)};
    optional<NumericExpression> _roll{NumericExpression(0.0)};
    optional<NumericExpression> _scaleX{NumericExpression(1.0)};
    optional<NumericExpression> _scaleY{NumericExpression(1.0)};
    optional<NumericExpression> _scaleZ{NumericExpression(1.0)};
    optional<bool> _autoScale{false};
    osg::ref_ptr<osg::Node> _model; // shared by copies
};

// The fields are plain values, so unlike the optionals of the other symbols they cannot tell a
// default from a value that was set.
class EARTH_EXPORT TextSymbol : public Symbol
{
public:
    enum Encoding { ENCODING_ASCII, ENCODING_UTF8, ENCODING_UTF16, ENCODING_UTF32 };
    float& size() { return _size; }
    float size() const { return _size; }
    std::string& font() { return _font; }
    const std::string& font() const { return _font; }
    Encoding& encoding() { return _encoding; }
    Encoding encoding() const { return _encoding; }
    Color& fill() { return _fill; }
    const Color& fill() const { return _fill; }
    Color& halo() { return _halo; }
    const Color& halo() const { return _halo; }
    Symbol* clone() const override { return new TextSymbol(*this); }

private:
    float _size = 16.0f;
    std::string _font;
    Encoding _encoding = ENCODING_UTF8;
    Color _fill = Color::White;
    // Alpha 0 makes the halo fully transparent until a colour is assigned.
    Color _halo = Color(0, 0, 0, 0);
};

class EARTH_EXPORT Style
{
public:
    Style() = default;
    explicit Style(const std::string& name) : _name(name) {}
    // Written out because a defaulted copy would copy only the ref_ptrs; both styles would then
    // share symbols, and widening a line in one would widen it in the other.
    Style(const Style& rhs);
    Style& operator=(const Style& rhs);
    // A move hands over the symbol list without cloning, so symbol pointers obtained before it
    // stay good and now belong to the destination.
    Style(Style&&) = default;
    Style& operator=(Style&&) = default;

    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }

    // Returns the first symbol that is a T or derives from it, so get<InstanceSymbol>() finds a
    // ModelSymbol. Null when there is none. The pointer is borrowed, and it allows changes to the
    // symbol even though the style is const.
    template <typename T> T* get() const
    {
        for (const auto& s : _symbols)
            if (T* t = dynamic_cast<T*>(s.get()))
                return t;
        return nullptr;
    }
    // The lookup goes through get(), so an existing symbol of a derived class is returned instead
    // of a new one. T must be default-constructible and not abstract.
    template <typename T> T* getOrCreate()
    {
        if (T* t = get<T>())
            return t;
        T* t = new T();
        // The list stores ref_ptrs, so this takes the reference that keeps the new symbol alive
        // after the raw pointer is returned.
        _symbols.push_back(t);
        return t;
    }
    template <typename T> T* getOrCreateSymbol() { return getOrCreate<T>(); }
    // Unlike get(), this gives read-only access to the symbol.
    template <typename T> const T* getSymbol() const { return get<T>(); }
    template <typename T> bool has() const { return get<T>() != nullptr; }
    // Removes every match, derived classes included: remove<InstanceSymbol>() also takes out a
    // ModelSymbol. Pointers from get() dangle afterwards unless someone else holds a reference.
    template <typename T> void remove()
    {
        // erase() invalidates the iterator and returns the one after the removed element, so the
        // loop steps forward itself only when nothing was erased.
        for (auto it = _symbols.begin(); it != _symbols.end();)
            it = dynamic_cast<T*>(it->get()) ? _symbols.erase(it) : it + 1;
    }
    // Adds a symbol, replacing one of the same class.
    void add(Symbol* s);
    void addSymbol(Symbol* s) { add(s); }
    // The list is read-only but the symbols in it are not. Do not add or remove symbols while
    // iterating over it, since that changes the same vector.
    const std::vector<osg::ref_ptr<Symbol>>& symbols() const { return _symbols; }
    bool empty() const { return _symbols.empty(); }
    // This style with the symbols of rhs in place of its own of the same class.
    Style combineWith(const Style& rhs) const;

private:
    std::string _name;
    // Meant to hold one symbol per class, as add() and getOrCreate() do; get() looks no further
    // than the first match.
    std::vector<osg::ref_ptr<Symbol>> _symbols;
};

// Named styles; the first one added is the default.
class EARTH_EXPORT StyleSheet : public osg::Referenced
{
public:
    StyleSheet() = default;
    void addStyle(const Style& style);
    // The style of that name; null when none.
    const Style* getStyle(const std::string& name) const;
    // The first style; null when the sheet is empty.
    const Style* getDefaultStyle() const;
    const std::vector<Style>& styles() const { return _styles; }

protected:
    ~StyleSheet() override = default;

private:
    // The order is significant because the first style is the default. Styles are stored by value,
    // so adding one can move them all and leave references taken from styles() dangling.
    std::vector<Style> _styles;
};

} // namespace Symbology
} // namespace earth
