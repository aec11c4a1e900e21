// A feature drawn on the globe: lines, filled polygons (with holes) and
// points of its geometry, in the style of the node combined with the
// feature's own (the node's symbols win). Geometry clamped to the terrain
// (the altitude symbol) is tessellated to the terrain's grid, placed on the
// drawn surface plus the vertical offset and drawn with a depth offset;
// it is placed again when finer tiles come in under it.
#pragma once

#include <earth/AnnotationNode.h>
#include <earth/Config.h>
#include <earth/Feature.h>

#include <memory>

namespace earth {
namespace Features {

// How features become geometry.
class EARTH_EXPORT GeometryCompilerOptions : public ConfigOptions
{
public:
    GeometryCompilerOptions(const ConfigOptions& options = ConfigOptions());
    // Longest segment of a tessellated line, in degrees (unset: the
    // terrain's cell size at its finest level).
    optional<double>& maxGranularity() { return _maxGranularity; }
    const optional<double>& maxGranularity() const { return _maxGranularity; }
    // Models placed many times share one copy.
    optional<bool>& instancing() { return _instancing; }
    const optional<bool>& instancing() const { return _instancing; }
    Config getConfig() const override;

private:
    optional<double> _maxGranularity;
    optional<bool> _instancing{false};
};

} // namespace Features

namespace Annotation {

namespace support {
class PlacedGeometry;
struct GrowableLine;
}

class EARTH_EXPORT FeatureNode : public AnnotationNode
{
public:
    FeatureNode(Features::Feature* feature, const Symbology::Style& style = Symbology::Style(),
                const Features::GeometryCompilerOptions& options = Features::GeometryCompilerOptions(),
                Symbology::StyleSheet* styleSheet = nullptr);
    FeatureNode(MapNode* mapNode, Features::Feature* feature, const Symbology::Style& style = Symbology::Style(),
                const Features::GeometryCompilerOptions& options = Features::GeometryCompilerOptions());

    Features::Feature* getFeature() { return _feature.get(); }
    const Features::Feature* getFeature() const { return _feature.get(); }
    void setFeature(Features::Feature* feature);

    // Rebuilds the node from the feature as it is now (after its geometry
    // changed); a new style or map node does too.
    void init() { rebuild(); }

    // Draws the points added at the end of the feature's line since the node
    // was drawn (a live track), at a cost that follows the number of points
    // added, not the line's length: the drawn geometry keeps its arrays and
    // grows. A feature that is not one line drawn as one strip, or whose
    // drawn points no longer end where they did, is rebuilt whole as init()
    // does; so is one whose style changed. True when the points were added
    // to what was drawn.
    bool appendPoints();

    // The style the node is drawn with (the feature's combined with the node's).
    Symbology::Style getEffectiveStyle() const;
    // Vertices drawn, all parts.
    unsigned getNumVertices() const;

    const char* className() const override { return "FeatureNode"; }

protected:
    ~FeatureNode() override;
    void onTerrainChanged() override;
    void rebuild() override;

private:
    osg::ref_ptr<Features::Feature> _feature;
    Features::GeometryCompilerOptions _options;
    osg::ref_ptr<Symbology::StyleSheet> _styleSheet;
    std::unique_ptr<support::PlacedGeometry> _placed;
    std::unique_ptr<support::GrowableLine> _line; // set when the feature is one line, drawn as one strip
};

} // namespace Annotation
} // namespace earth
