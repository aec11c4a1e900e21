// Model layers: instances of one model spread over the features of a
// feature source, by the style's model symbol: at every vertex, at the
// centroid, at intervals along the lines (density: per kilometre) or at
// random inside the areas (density: per square kilometre, seeded), turned
// and scaled by the symbol and placed by the altitude symbol (on the
// terrain when it clamps, following finer tiles).
#pragma once

#include <earth/FeatureNode.h>
#include <earth/FeatureSource.h>
#include <earth/Layer.h>

namespace earth {

class EARTH_EXPORT ModelSourceOptions : public ConfigOptions
{
public:
    ModelSourceOptions(const ConfigOptions& options = ConfigOptions());
    optional<std::string>& driver() { return _driver; }
    const optional<std::string>& driver() const { return _driver; }

private:
    optional<std::string> _driver;
};

namespace Drivers {

// The "feature_geom" model source: features, their styles and how they
// are compiled.
class EARTH_EXPORT FeatureGeomModelOptions : public ModelSourceOptions
{
public:
    FeatureGeomModelOptions(const ConfigOptions& options = ConfigOptions());
    OGRFeatureOptions& featureOptions() { return _features; }
    const OGRFeatureOptions& featureOptions() const { return _features; }
    osg::ref_ptr<Symbology::StyleSheet>& styles() { return _styles; }
    const osg::ref_ptr<Symbology::StyleSheet>& styles() const { return _styles; }
    Features::GeometryCompilerOptions& compilerOptions() { return _compiler; }
    const Features::GeometryCompilerOptions& compilerOptions() const { return _compiler; }

private:
    OGRFeatureOptions _features;
    osg::ref_ptr<Symbology::StyleSheet> _styles;
    Features::GeometryCompilerOptions _compiler;
};

} // namespace Drivers

class EARTH_EXPORT ModelLayerOptions
{
public:
    ModelLayerOptions(const std::string& name = "",
                      const Drivers::FeatureGeomModelOptions& driver = Drivers::FeatureGeomModelOptions());
    std::string& name() { return _name; }
    const std::string& name() const { return _name; }
    Drivers::FeatureGeomModelOptions& driver() { return _driver; }
    const Drivers::FeatureGeomModelOptions& driver() const { return _driver; }

private:
    std::string _name;
    Drivers::FeatureGeomModelOptions _driver;
};

class EARTH_EXPORT ModelLayer : public Layer
{
public:
    ModelLayer(const std::string& name, const Drivers::FeatureGeomModelOptions& options);
    explicit ModelLayer(const ModelLayerOptions& options);

    // Reads the features and the model; an error status says what failed.
    Status open() override;
    osg::Node* getNode(MapNode* mapNode) override;
    const ModelLayerOptions& getModelLayerOptions() const { return _options; }
    // Geographic points (degrees) the instances stand at, after open().
    const std::vector<osg::Vec3d>& getInstancePoints() const { return _points; }

protected:
    ~ModelLayer() override = default;

private:
    ModelLayerOptions _options;
    Symbology::Style _style;
    osg::ref_ptr<osg::Node> _model;
    std::vector<osg::Vec3d> _points;
    osg::ref_ptr<osg::Group> _node;
};

} // namespace earth
