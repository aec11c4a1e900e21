/*
 * Draws a text label with an optional icon at a geographic position, facing the screen at a
 * constant pixel size. build assembles the label, icon and state under the position transform, and
 * runs again when the style or icon changes, while new text goes into the existing label. During
 * cull, traverse drops places beyond the globe's horizon; this is needed because the label state
 * turns the depth test off, so the ground can't hide them.
 */
#include <earth/PlaceNode.h>

#include "AnnotationSupport.h"
#include "Fonts.h"

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Texture2D>
#include <osgText/Font>
#include <osgText/Text>
#include <osgUtil/CullVisitor>

#include <algorithm>

namespace earth {

namespace Symbology {
const Color Color::White(1, 1, 1, 1), Color::Black(0, 0, 0, 1), Color::Red(1, 0, 0, 1), Color::Green(0, 1, 0, 1),
    Color::Blue(0, 0, 1, 1), Color::Yellow(1, 1, 0, 1), Color::Cyan(0, 1, 1, 1), Color::Magenta(1, 0, 1, 1),
    Color::Gray(0.5f, 0.5f, 0.5f, 1), Color::Transparent(0, 0, 0, 0);
} // namespace Symbology

namespace Annotation {

namespace {
const int kLabelBin = 9999; // after the scene
// Polar radius of the WGS84 ellipsoid in metres, its smallest, so the horizon test errs towards
// showing a label.
const double kPolarRadius = 6356752.3142;
} // namespace

PlaceNode::PlaceNode(const GeoPoint& position, const std::string& text, const Symbology::Style& style,
                     osg::Image* image)
    : _text(text), _image(image)
{
    _style = style;
    build();
    setPosition(position);
}

// The style must be set before build, which reads it, and the map node is set before the position
// is applied.
PlaceNode::PlaceNode(MapNode* mapNode, const GeoPoint& position, osg::Image* image, const std::string& text,
                     const Symbology::Style& style)
    : _text(text), _image(image)
{
    _style = style;
    build();
    GeoPositionNode::setMapNode(mapNode);
    setPosition(position);
}

// Replaces the whole screen-facing subtree, so the old one is detached first or both would draw.
// Without a text symbol the label is white at size 16; if no font is found, the text keeps its
// default one.
void PlaceNode::build()
{
    if (_screen.valid())
        _paxform->removeChild(_screen.get());
    _screen = new osg::AutoTransform();
    _screen->setAutoRotateMode(osg::AutoTransform::ROTATE_TO_SCREEN);
    _screen->setAutoScaleToScreen(true);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    _label = new osgText::Text();
    const Symbology::TextSymbol* ts = _style.get<Symbology::TextSymbol>();
    _label->setCharacterSize(ts ? ts->size() : 16.0f);
    _label->setColor(ts ? ts->fill() : Symbology::Color::White);
    if (ts && ts->halo().a() > 0.0f) {
        _label->setBackdropType(osgText::Text::OUTLINE);
        _label->setBackdropColor(ts->halo());
    }
    if (ts)
        if (osgText::Font* f = findFont(ts->font()))
            _label->setFont(f);
    _label->setAlignment(osgText::Text::LEFT_CENTER);
    // Starts the text 2 pixels right of the icon, which is centred on the origin: an icon 32 wide
    // ends at 16 and the text begins at 18.
    _label->setPosition(osg::Vec3(_image.valid() ? _image->s() * 0.5f + 2.0f : 0.0f, 0, 0));
    _label->setText(_text, osgText::String::ENCODING_UTF8);
    geode->addDrawable(_label.get());
    if (_image.valid())
        geode->addDrawable(support::iconQuad(_image.get()));
    support::setLabelState(geode->getOrCreateStateSet());
    _screen->addChild(geode.get());
    _paxform->addChild(_screen.get());
}

void PlaceNode::setText(const std::string& text)
{
    _text = text;
    _label->setText(text, osgText::String::ENCODING_UTF8);
}

void PlaceNode::setStyle(const Symbology::Style& style)
{
    _style = style;
    build();
    updateTransform();
}

void PlaceNode::setIconImage(osg::Image* image)
{
    _image = image;
    build();
}

// Only cull visitors are turned away; others still reach the label when it is beyond the horizon.
void PlaceNode::traverse(osg::NodeVisitor& nv)
{
    osg::Vec3d p;
    if (osgUtil::CullVisitor* cv = nv.asCullVisitor())
        if (getWorldPosition(p) && support::behindHorizon(p, cv->getCurrentCamera()->getInverseViewMatrix().getTrans()))
            return;
    GeoPositionNode::traverse(nv);
}

namespace support {

// One unit per image pixel, centred on the origin. The image must not be null, and the new
// geometry comes back without a reference held, so the caller has to attach it.
osg::Geometry* iconQuad(osg::Image* image)
{
    const float w = image->s(), h = image->t();
    osg::Geometry* icon =
        osg::createTexturedQuadGeometry(osg::Vec3(-w / 2, -h / 2, 0), osg::Vec3(w, 0, 0), osg::Vec3(0, h, 0));
    icon->getOrCreateStateSet()->setTextureAttributeAndModes(0, new osg::Texture2D(image), osg::StateAttribute::ON);
    return icon;
}

void setLabelState(osg::StateSet* ss)
{
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    // drawn last and over everything: a label is never buried in the ground
    ss->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, false), osg::StateAttribute::ON);
    ss->setRenderBinDetails(kLabelBin, "DepthSortedBin");
}

// Compares the point with the plane through the eye's horizon circle. For an eye at 2r from the
// centre and a point at r, the product is 2r² times the cosine of the angle between them, so the
// point is hidden past about 60 degrees. The factor 0.9999 leaves a little margin at the edge.
bool behindHorizon(const osg::Vec3d& p, const osg::Vec3d& eye)
{
    if (p.length() <= 1000.0) // not a point on the globe
        return false;
    const double r = std::min(p.length(), kPolarRadius);
    return eye * p < r * r * 0.9999;
}

} // namespace support

} // namespace Annotation
} // namespace earth
