// Styles: named sets of symbols that say how features and annotations
// look. Only the text symbol exists so far; the others join it as the
// annotations grow.
#pragma once

#include <earth/Export.h>

#include <osg/Referenced>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace earth {
namespace Symbology {

class EARTH_EXPORT Color : public osg::Vec4f
{
public:
    Color() : osg::Vec4f(1, 1, 1, 1) {}
    Color(float r, float g, float b, float a = 1.0f) : osg::Vec4f(r, g, b, a) {}
    Color(const osg::Vec4f& v) : osg::Vec4f(v) {}
    Color(const Color& c, float a) : osg::Vec4f(c.r(), c.g(), c.b(), a) {}
    static const Color White, Black, Red, Green, Blue, Yellow, Cyan, Magenta, Gray, Transparent;
};

class EARTH_EXPORT Symbol : public osg::Referenced
{
protected:
    ~Symbol() override = default;
};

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

private:
    float _size = 16.0f;
    std::string _font;
    Encoding _encoding = ENCODING_UTF8;
    Color _fill = Color::White;
    Color _halo = Color(0, 0, 0, 0);
};

class EARTH_EXPORT Style
{
public:
    Style() = default;
    explicit Style(const std::string& name) : _name(name) {}

    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }

    template <typename T> T* get() const
    {
        for (const auto& s : _symbols)
            if (T* t = dynamic_cast<T*>(s.get()))
                return t;
        return nullptr;
    }
    template <typename T> T* getOrCreate()
    {
        if (T* t = get<T>())
            return t;
        T* t = new T();
        _symbols.push_back(t);
        return t;
    }
    template <typename T> const T* getSymbol() const { return get<T>(); }
    void addSymbol(Symbol* s) { _symbols.push_back(s); }
    bool empty() const { return _symbols.empty(); }

private:
    std::string _name;
    std::vector<osg::ref_ptr<Symbol>> _symbols;
};

} // namespace Symbology
} // namespace earth
