// A place label: text (and optionally an icon) at a geographic point,
// always facing the screen at a constant pixel size.
#pragma once

#include <earth/Export.h>
#include <earth/GeoData.h>
#include <earth/Style.h>

#include <osg/AutoTransform>
#include <osg/Image>

#include <string>

namespace osgText {
class Text;
}

namespace earth {
namespace Annotation {

class EARTH_EXPORT PlaceNode : public osg::AutoTransform
{
public:
    PlaceNode(const GeoPoint& position, const std::string& text = "",
              const Symbology::Style& style = Symbology::Style(), osg::Image* image = nullptr);

    const GeoPoint& getPosition() const { return _position; }
    void setPosition(const GeoPoint& p);
    const std::string& getText() const { return _text; }
    void setText(const std::string& text);
    const Symbology::Style& getStyle() const { return _style; }
    osg::Image* getIconImage() const { return _image.get(); }

    const char* className() const override { return "PlaceNode"; }
    const char* libraryName() const override { return "earth"; }

private:
    GeoPoint _position;
    std::string _text;
    Symbology::Style _style;
    osg::ref_ptr<osg::Image> _image;
    osg::ref_ptr<osgText::Text> _label;
};

} // namespace Annotation
} // namespace earth
