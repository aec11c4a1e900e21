// A track marker: an icon at a geographic point, facing the screen at its
// image's pixel size, with named text fields laid out around it (a call
// sign, a speed...). Drawn last, over the scene, hidden behind the horizon.
#pragma once

#include <earth/AnnotationNode.h>

#include <osg/AutoTransform>
#include <osg/Image>
#include <osgText/Text> // the schema holds text prototypes

#include <map>
#include <string>

namespace earth {
namespace Annotation {

// One field of a marker: a text prototype (font, size, colour, and its
// position in pixels from the icon's centre) copied into every marker.
struct EARTH_EXPORT TrackNodeField
{
    TrackNodeField() = default;
    TrackNodeField(osgText::Text* prototype, bool dynamic = true);
    osg::ref_ptr<osgText::Text> _text;
    bool _dynamic = true; // the value changes while drawn
};
typedef std::map<std::string, TrackNodeField> TrackNodeFieldSchema;

class EARTH_EXPORT TrackNode : public GeoPositionNode
{
public:
    TrackNode(const GeoPoint& position, osg::Image* image, const TrackNodeFieldSchema& fieldSchema);
    TrackNode(MapNode* mapNode, const GeoPoint& position, osg::Image* image, const TrackNodeFieldSchema& fieldSchema);

    // Sets the UTF-8 text of a field of the schema; a name the schema does
    // not hold changes nothing.
    void setFieldValue(const std::string& name, const std::string& value);
    // The marker's text of a field; null for a name the schema does not hold.
    osgText::Text* getField(const std::string& name) const;

    osg::Image* getIconImage() const { return _image.get(); }

    void traverse(osg::NodeVisitor& nv) override;

    const char* className() const override { return "TrackNode"; }

protected:
    ~TrackNode() override = default;

private:
    void build(const TrackNodeFieldSchema& schema);

    osg::ref_ptr<osg::Image> _image;
    std::map<std::string, osg::ref_ptr<osgText::Text>> _fields;
};

} // namespace Annotation
} // namespace earth
