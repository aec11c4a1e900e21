// A place label: an icon and a UTF-8 text at a geographic point, facing the
// screen at a constant pixel size (the text symbol's size in pixels, the
// icon at its image's pixel size, the text to its right). Labels draw
// last, over the scene, and are hidden behind the globe's horizon.
#pragma once

#include <earth/AnnotationNode.h>

#include <osg/AutoTransform>
#include <osg/Image>

#include <string>

namespace osgText {
class Text;
}

namespace earth {
namespace Annotation {

class EARTH_EXPORT PlaceNode : public GeoPositionNode
{
public:
    PlaceNode(const GeoPoint& position, const std::string& text = "",
              const Symbology::Style& style = Symbology::Style(), osg::Image* image = nullptr);
    PlaceNode(MapNode* mapNode, const GeoPoint& position, osg::Image* image, const std::string& text,
              const Symbology::Style& style = Symbology::Style());

    const std::string& getText() const override { return _text; }
    void setText(const std::string& text);
    void setStyle(const Symbology::Style& style) override;
    osg::Image* getIconImage() const { return _image.get(); }
    void setIconImage(osg::Image* image);

    // The text drawable (its font, size and colour come from the style).
    osgText::Text* getTextDrawable() const { return _label.get(); }

    void traverse(osg::NodeVisitor& nv) override;

    const char* className() const override { return "PlaceNode"; }

protected:
    ~PlaceNode() override = default;

private:
    void build();

    std::string _text;
    osg::ref_ptr<osg::Image> _image;
    osg::ref_ptr<osg::AutoTransform> _screen;
    osg::ref_ptr<osgText::Text> _label;
};

} // namespace Annotation
} // namespace earth
