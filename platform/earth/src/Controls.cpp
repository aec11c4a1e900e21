/*
 * Draws flat controls over the scene, in viewport pixels with the origin at the lower left.
 * ControlCanvas is a camera rendered after the scene; during cull its callback hands it the
 * viewport size, and setViewportSize() then fits the projection and lays out the child controls.
 * Control::layout() derives box, position and background from contentSize(), which LabelControl
 * works out from its text. Margins and the background colour are only stored by their setters and
 * show after the next layout.
 */
#include <earth/Controls.h>

#include "Fonts.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Viewport>
#include <osgText/Font>
#include <osgText/Text>
#include <osgUtil/CullVisitor>

#include <algorithm>

namespace earth {
namespace Util {
namespace Controls {

namespace {
// Keeps the canvas as big as the viewport it is drawn into.
struct FollowViewport : osg::NodeCallback
{
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        osgUtil::CullVisitor* cv = dynamic_cast<osgUtil::CullVisitor*>(nv);
        // The unchecked cast holds because this callback is installed by the ControlCanvas
        // constructor on itself.
        ControlCanvas* canvas = static_cast<ControlCanvas*>(node);
        if (cv && cv->getViewport())
            canvas->setViewportSize(cv->getViewport()->width(), cv->getViewport()->height());
        // A cull callback takes over the traversal, so without this call no control would be
        // drawn.
        traverse(node, nv);
    }
};
} // namespace

Control::Control()
{
    getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
}

void Control::setMargin(Side side, float value)
{
    switch (side) {
    case SIDE_TOP: _margin.top = value; break;
    case SIDE_BOTTOM: _margin.bottom = value; break;
    case SIDE_LEFT: _margin.left = value; break;
    case SIDE_RIGHT: _margin.right = value; break;
    }
}

// From here on layout() keeps these coordinates and ignores alignment and margins.
void Control::setPosition(float x, float y)
{
    _fixed = true;
    _position.set(x, y);
    setMatrix(osg::Matrix::translate(x, y, 0));
}

void Control::setBackColor(const osg::Vec4f& c)
{
    _backColor = c;
}

void Control::layout(float vw, float vh)
{
    const osg::Vec2f content = contentSize();
    const float w = std::max(_width, content.x()), h = std::max(_height, content.y());
    // The starting values are for left and top alignment. As y runs upwards, a control 20 high
    // with a top margin of 10 in a viewport 600 high gets y = 570.
    float x = _margin.left, y = vh - h - _margin.top;
    if (_halign == ALIGN_CENTER)
        x = 0.5f * (vw - w);
    else if (_halign == ALIGN_RIGHT)
        x = vw - w - _margin.right;
    if (_valign == ALIGN_CENTER)
        y = 0.5f * (vh - h);
    else if (_valign == ALIGN_BOTTOM)
        y = _margin.bottom;
    if (_fixed) {
        x = _position.x();
        y = _position.y();
    }
    _position.set(x, y);
    setMatrix(osg::Matrix::translate(x, y, 0));

    // a background quad when the colour shows
    if (_backColor.a() > 0.0f) {
        if (!_background) {
            _background = new osg::Geode();
            addChild(_background.get());
        }
        // The quad is rebuilt at each layout, since the size of the box may have changed with the
        // content.
        _background->removeDrawables(0, _background->getNumDrawables());
        // Lies slightly behind the text at z = 0, so that the back-to-front order of the canvas's
        // transparent bin draws it first.
        osg::Geometry* quad = osg::createTexturedQuadGeometry(osg::Vec3(0, 0, -0.1f), osg::Vec3(w, 0, 0), osg::Vec3(0, h, 0));
        osg::Vec4Array* c = new osg::Vec4Array();
        c->push_back(_backColor);
        quad->setColorArray(c, osg::Array::BIND_OVERALL);
        _background->addDrawable(quad);
    }
}

LabelControl::LabelControl(const std::string& text, float fontSize, const osg::Vec4f& foreColor)
    : _fontSize(fontSize), _foreColor(foreColor)
{
    _drawable = new osgText::Text();
    _drawable->setCharacterSize(fontSize);
    _drawable->setColor(foreColor);
    _drawable->setAlignment(osgText::Text::LEFT_BOTTOM_BASE_LINE);
    // The text can change while the viewer runs; DYNAMIC makes a threaded viewer finish drawing it
    // before the next update.
    _drawable->setDataVariance(osg::Object::DYNAMIC);
    osg::Geode* geode = new osg::Geode();
    geode->addDrawable(_drawable.get());
    addChild(geode);
    setText(text);
}

void LabelControl::setText(const std::string& text)
{
    _text = text;
    _drawable->setText(text, osgText::String::ENCODING_UTF8);
}

void LabelControl::setFontSize(float size)
{
    _fontSize = size;
    _drawable->setCharacterSize(size);
}

void LabelControl::setForeColor(const osg::Vec4f& c)
{
    _foreColor = c;
    _drawable->setColor(c);
}

void LabelControl::setFont(const std::string& fontFile)
{
    if (fontFile == _fontName)
        return;
    // The name is kept even if no font is found; the text then stays in its current font.
    _fontName = fontFile;
    if (osgText::Font* font = findFont(fontFile))
        setFont(font);
}

void LabelControl::setFont(osgText::Font* font)
{
    if (font)
        _drawable->setFont(font);
}

// The width is measured but the height is always the font size, so labels of one size line up
// whatever letters they contain.
osg::Vec2f LabelControl::contentSize() const
{
    if (_text.empty())
        return osg::Vec2f(0, 0);
    const osg::BoundingBox& bb = _drawable->getBoundingBox();
    return bb.valid() ? osg::Vec2f(bb.xMax() - bb.xMin(), _fontSize) : osg::Vec2f(0, _fontSize);
}

void LabelControl::layout(float vw, float vh)
{
    Control::layout(vw, vh);
    // Lifts the baseline by a quarter of the font size, 4 units at size 16, to leave room for
    // descenders.
    _drawable->setPosition(osg::Vec3(0, 0.25f * _fontSize, 0));
}

ControlCanvas::ControlCanvas()
{
    setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    setRenderOrder(osg::Camera::POST_RENDER, 25000);
    // Clearing only depth keeps the colours of the scene visible beneath the controls.
    setClearMask(GL_DEPTH_BUFFER_BIT);
    setAllowEventFocus(false);
    setViewMatrix(osg::Matrix::identity());
    setProjectionMatrixAsOrtho2D(0, 1, 0, 1);
    osg::StateSet* ss = getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_BLEND, osg::StateAttribute::ON);
    ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    setCullCallback(new FollowViewport());
}

void ControlCanvas::addControl(Control* control)
{
    if (!control)
        return;
    addChild(control);
    // Before the first cull the viewport size is unknown; setViewportSize() lays the control out
    // then.
    if (_vw > 0)
        control->layout(_vw, _vh);
}

void ControlCanvas::removeControl(Control* control)
{
    removeChild(control);
}

Control* ControlCanvas::getControl(unsigned i) const
{
    return i < getNumChildren() ? dynamic_cast<Control*>(const_cast<osg::Node*>(getChild(i))) : nullptr;
}

void ControlCanvas::setViewportSize(float width, float height)
{
    _vw = width;
    _vh = height;
    setProjectionMatrixAsOrtho2D(0, width, 0, height);
    for (unsigned i = 0; i < getNumChildren(); ++i)
        if (Control* c = getControl(i))
            c->layout(width, height);
}

} // namespace Controls
} // namespace Util
} // namespace earth
