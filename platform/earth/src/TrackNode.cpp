/*
 * Builds a map marker from an optional icon and a set of named text fields, kept facing the screen
 * at a constant pixel size. Both constructors build the drawables from the schema before setting
 * the position. After that, setFieldValue changes the texts through the _fields map, and traverse
 * skips drawing a marker that lies behind the horizon.
 */
#include <earth/TrackNode.h>

#include "AnnotationSupport.h"

#include <osg/Geode>
#include <osgText/Text>
#include <osgUtil/CullVisitor>

namespace earth {
namespace Annotation {

TrackNodeField::TrackNodeField(osgText::Text* prototype, bool dynamic) : _text(prototype), _dynamic(dynamic) {}

TrackNode::TrackNode(const GeoPoint& position, osg::Image* image, const TrackNodeFieldSchema& fieldSchema)
    : _image(image)
{
    build(fieldSchema);
    setPosition(position);
}

TrackNode::TrackNode(MapNode* mapNode, const GeoPoint& position, osg::Image* image,
                     const TrackNodeFieldSchema& fieldSchema)
    : _image(image)
{
    build(fieldSchema);
    GeoPositionNode::setMapNode(mapNode);
    setPosition(position);
}

void TrackNode::build(const TrackNodeFieldSchema& schema)
{
    osg::ref_ptr<osg::AutoTransform> screen = new osg::AutoTransform();
    screen->setAutoRotateMode(osg::AutoTransform::ROTATE_TO_SCREEN);
    screen->setAutoScaleToScreen(true);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    if (_image.valid())
        geode->addDrawable(support::iconQuad(_image.get()));
    for (const auto& field : schema) {
        if (!field.second._text.valid())
            continue;
        // each marker its own copy: values differ between markers
        osg::ref_ptr<osgText::Text> text =
            static_cast<osgText::Text*>(field.second._text->clone(osg::CopyOp::SHALLOW_COPY));
        // Tells OSG that the text may change between frames, so a threaded draw is done with it
        // before the next update runs.
        if (field.second._dynamic)
            text->setDataVariance(osg::Object::DYNAMIC);
        geode->addDrawable(text.get());
        _fields[field.first] = text;
    }
    support::setLabelState(geode->getOrCreateStateSet());
    screen->addChild(geode.get());
    _paxform->addChild(screen.get());
}

// A name missing from the schema, or one whose prototype was null, is ignored silently.
void TrackNode::setFieldValue(const std::string& name, const std::string& value)
{
    auto it = _fields.find(name);
    if (it != _fields.end())
        it->second->setText(value, osgText::String::ENCODING_UTF8);
}

osgText::Text* TrackNode::getField(const std::string& name) const
{
    auto it = _fields.find(name);
    return it == _fields.end() ? nullptr : it->second.get();
}

// The horizon test applies to cull traversals alone, so other visitors still reach the children.
// The eye point is the translation of the inverse view matrix. Without a world position the test
// is skipped and the marker is traversed normally.
void TrackNode::traverse(osg::NodeVisitor& nv)
{
    osg::Vec3d p;
    if (osgUtil::CullVisitor* cv = nv.asCullVisitor())
        if (getWorldPosition(p) && support::behindHorizon(p, cv->getCurrentCamera()->getInverseViewMatrix().getTrans()))
            return;
    GeoPositionNode::traverse(nv);
}

} // namespace Annotation
} // namespace earth
