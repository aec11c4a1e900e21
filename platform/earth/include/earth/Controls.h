// Head-up controls: a canvas (an orthographic overlay camera that follows
// the viewport's size) laying out labels by alignment, size and margins.
#pragma once

#include <earth/Export.h>

#include <osg/Camera>
#include <osg/MatrixTransform>
#include <osg/Vec4f>

#include <string>

namespace osgText {
class Text;
class Font;
}

namespace earth {
namespace Util {
namespace Controls {

class ControlCanvas;

struct EARTH_EXPORT Gutter
{
    Gutter(float all = 0.0f) : top(all), right(all), bottom(all), left(all) {}
    Gutter(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}
    float top, right, bottom, left;
};

class EARTH_EXPORT Control : public osg::MatrixTransform
{
public:
    enum Alignment { ALIGN_NONE, ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT, ALIGN_TOP, ALIGN_BOTTOM };
    enum Side { SIDE_TOP, SIDE_BOTTOM, SIDE_LEFT, SIDE_RIGHT };

    Control();

    void setHorizAlign(Alignment a) { _halign = a; }
    void setVertAlign(Alignment a) { _valign = a; }
    Alignment horizAlign() const { return _halign; }
    Alignment vertAlign() const { return _valign; }
    void setSize(float w, float h) { _width = w; _height = h; }
    float width() const { return _width; }
    float height() const { return _height; }
    void setMargin(const Gutter& g) { _margin = g; }
    void setMargin(Side side, float value);
    const Gutter& margin() const { return _margin; }
    virtual void setBackColor(const osg::Vec4f& c);
    const osg::Vec4f& backColor() const { return _backColor; }
    void setVisible(bool value) { setNodeMask(value ? ~0u : 0u); }
    bool visible() const { return getNodeMask() != 0; }

    // A fixed lower-left corner in pixels, in place of the alignment.
    void setPosition(float x, float y);
    void clearPosition() { _fixed = false; }

    // Places the control in a viewport of the given size (pixels).
    virtual void layout(float viewportWidth, float viewportHeight);
    // Size of the content; the control is at least this big.
    virtual osg::Vec2f contentSize() const { return osg::Vec2f(0, 0); }
    // Lower-left corner after the last layout.
    const osg::Vec2f& position() const { return _position; }

protected:
    Alignment _halign = ALIGN_LEFT, _valign = ALIGN_TOP;
    float _width = 0.0f, _height = 0.0f;
    Gutter _margin;
    osg::Vec4f _backColor{0, 0, 0, 0};
    osg::Vec2f _position;
    bool _fixed = false;
    osg::ref_ptr<osg::Geode> _background;
};

class EARTH_EXPORT LabelControl : public Control
{
public:
    explicit LabelControl(const std::string& text = "", float fontSize = 18.0f,
                          const osg::Vec4f& foreColor = osg::Vec4f(1, 1, 1, 1));

    // UTF-8 text.
    void setText(const std::string& text);
    const std::string& text() const { return _text; }
    void setFontSize(float size);
    float fontSize() const { return _fontSize; }
    void setForeColor(const osg::Vec4f& c);
    const osg::Vec4f& foreColor() const { return _foreColor; }
    // A font by file name (read once per process); a missing font keeps
    // the default one and is logged once.
    void setFont(const std::string& fontFile);
    void setFont(osgText::Font* font);
    osgText::Text* getTextDrawable() const { return _drawable.get(); }

    osg::Vec2f contentSize() const override;
    void layout(float viewportWidth, float viewportHeight) override;

private:
    std::string _text;
    std::string _fontName;
    float _fontSize;
    osg::Vec4f _foreColor;
    osg::ref_ptr<osgText::Text> _drawable;
};

class EARTH_EXPORT ControlCanvas : public osg::Camera
{
public:
    ControlCanvas();

    void addControl(Control* control);
    void removeControl(Control* control);
    unsigned getNumControls() const { return getNumChildren(); }
    Control* getControl(unsigned i) const;

    // Fits the overlay to a viewport and lays the controls out.
    void setViewportSize(float width, float height);

    const char* className() const override { return "ControlCanvas"; }

private:
    float _vw = 0.0f, _vh = 0.0f;
};

} // namespace Controls
} // namespace Util
} // namespace earth
