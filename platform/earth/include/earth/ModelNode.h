// A model at a geographic point, from the style's model symbol: the symbol's
// node, or the file its url names (read once per node). Heading turns about
// the local up axis, pitch about east, roll about north (degrees); the scale
// factors apply along the model's own axes.
#pragma once

#include <earth/AnnotationNode.h>

namespace osgDB {
class Options;
}

namespace earth {
namespace Annotation {

class EARTH_EXPORT ModelNode : public GeoPositionNode
{
public:
    ModelNode(MapNode* mapNode, const Symbology::Style& style, const osgDB::Options* readOptions = nullptr);

    void setStyle(const Symbology::Style& style) override;
    // The model in use; null when the symbol gives none or the file does
    // not read (a log line says so).
    osg::Node* getModel() const { return _model.get(); }

    const char* className() const override { return "ModelNode"; }

protected:
    ~ModelNode() override = default;

private:
    void build();

    osg::ref_ptr<const osgDB::Options> _readOptions;
    osg::ref_ptr<osg::Node> _model;
};

} // namespace Annotation
} // namespace earth
