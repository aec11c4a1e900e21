#include <earth/PlaceNode.h>

#include "Fonts.h"

#include <osg/Depth>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Texture2D>
#include <osgText/Font>
#include <osgText/Text>


namespace earth {

namespace Symbology {
const Color Color::White(1, 1, 1, 1), Color::Black(0, 0, 0, 1), Color::Red(1, 0, 0, 1), Color::Green(0, 1, 0, 1),
    Color::Blue(0, 0, 1, 1), Color::Yellow(1, 1, 0, 1), Color::Cyan(0, 1, 1, 1), Color::Magenta(1, 0, 1, 1),
    Color::Gray(0.5f, 0.5f, 0.5f, 1), Color::Transparent(0, 0, 0, 0);
} // namespace Symbology

namespace Annotation {

PlaceNode::PlaceNode(const GeoPoint& position, const std::string& text, const Symbology::Style& style, osg::Image* image)
    : _style(style), _image(image)
{
    setAutoRotateMode(osg::AutoTransform::ROTATE_TO_SCREEN);
    setAutoScaleToScreen(true);
    osg::Geode* geode = new osg::Geode();
    _label = new osgText::Text();
    const Symbology::TextSymbol* ts = _style.get<Symbology::TextSymbol>();
    _label->setCharacterSize(ts ? ts->size() : 16.0f);
    _label->setColor(ts ? ts->fill() : Symbology::Color::White);
    if (ts)
        if (osgText::Font* f = findFont(ts->font()))
            _label->setFont(f);
    _label->setAlignment(osgText::Text::LEFT_CENTER);
    _label->setPosition(osg::Vec3(image ? image->s() * 0.5f + 2.0f : 0.0f, 0, 0));
    geode->addDrawable(_label.get());
    if (image) {
        const float w = image->s(), h = image->t();
        osg::Geometry* icon = osg::createTexturedQuadGeometry(osg::Vec3(-w / 2, -h / 2, 0), osg::Vec3(w, 0, 0), osg::Vec3(0, h, 0));
        icon->getOrCreateStateSet()->setTextureAttributeAndModes(0, new osg::Texture2D(image), osg::StateAttribute::ON);
        geode->addDrawable(icon);
    }
    osg::StateSet* ss = geode->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setRenderBinDetails(100, "DepthSortedBin");
    addChild(geode);
    setText(text);
    setPosition(position);
}

void PlaceNode::setPosition(const GeoPoint& p)
{
    _position = p;
    osg::Vec3d world;
    if (p.toWorld(world))
        osg::AutoTransform::setPosition(world);
}

void PlaceNode::setText(const std::string& text)
{
    _text = text;
    _label->setText(text, osgText::String::ENCODING_UTF8);
}

} // namespace Annotation
} // namespace earth
