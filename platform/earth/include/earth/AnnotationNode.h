// Annotations: scene nodes placed on the globe by geographic coordinates.
// An annotation finds its map node by itself on its first update traversal
// when none was given. What is clamped to the terrain stands on the drawn
// surface (the finest tiles loaded) and is placed again, in the update
// traversal, when finer tiles come in under it.
#pragma once

#include <earth/Export.h>
#include <earth/GeoData.h>
#include <earth/Style.h>

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/PositionAttitudeTransform>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

#include <atomic>
#include <string>

namespace earth {

class MapNode;
class TerrainCallback;

namespace Annotation {

class EARTH_EXPORT AnnotationNode : public osg::Group
{
public:
    AnnotationNode();

    // A new map node (or style) draws the node again (rebuild).
    virtual void setMapNode(MapNode* mapNode);
    MapNode* getMapNode() const { return _mapNode.get(); }

    virtual void setStyle(const Symbology::Style& style);
    virtual const Symbology::Style& getStyle() const { return _style; }

    // What the annotation says: its name, unless the kind shows a text.
    virtual const std::string& getText() const { return getName(); }

    // Marks the annotation as changing while drawn (positions, texts).
    void setDynamic(bool value);

    void traverse(osg::NodeVisitor& nv) override;

    const char* className() const override { return "AnnotationNode"; }
    const char* libraryName() const override { return "earth"; }

protected:
    ~AnnotationNode() override;

    // The geographic rectangle (degrees) whose terrain the annotation stands
    // on; invalid when it does not follow the terrain.
    void setTerrainExtent(double west, double south, double east, double north);
    void clearTerrainExtent();
    // Called in the update traversal once finer tiles came in under it.
    virtual void onTerrainChanged() {}
    // Draws the node again from its settings (kinds that draw a shape of
    // their own: features, circles, overlays).
    virtual void rebuild() {}
    // What rebuild drew, beside the children in world space: replaces the
    // last one (null removes it).
    void setDrawn(osg::Node* drawn);
    osg::Node* getDrawn() const { return _drawn.get(); }
    // The system geographic points are given in: the map's geographic
    // system, or WGS84 without a map node.
    const SpatialReference* geographicSRS() const;

    Symbology::Style _style;

private:
    friend class AnnotationTerrainCallback;
    osg::observer_ptr<MapNode> _mapNode;
    osg::ref_ptr<TerrainCallback> _terrainCallback;
    bool _mapNodeSought = false;
    std::atomic<bool> _terrainChanged{false};
    double _extent[4] = {0, 0, -1, -1};
    osg::ref_ptr<osg::Node> _drawn;
};

// An annotation at one geographic point: its content sits in the east-
// north-up frame of the point (x east, y north, z up, metres), below a
// transform for a local offset, rotation and scale.
class EARTH_EXPORT GeoPositionNode : public AnnotationNode
{
public:
    GeoPositionNode();

    // A relative point stands at its height above the terrain; an absolute
    // one at its height above the ellipsoid (a style that clamps to the
    // terrain puts it on the ground plus the style's offset).
    virtual void setPosition(const GeoPoint& position);
    const GeoPoint& getPosition() const { return _position; }

    osg::PositionAttitudeTransform* getPositionAttitudeTransform() { return _paxform.get(); }
    void setLocalOffset(const osg::Vec3d& offset);
    const osg::Vec3d& getLocalOffset() const { return _paxform->getPosition(); }
    void setLocalRotation(const osg::Quat& rotation);
    const osg::Quat& getLocalRotation() const { return _paxform->getAttitude(); }
    void setScale(const osg::Vec3f& scale);

    void setMapNode(MapNode* mapNode) override;
    void setStyle(const Symbology::Style& style) override;

    // World position the content is drawn at; false before a valid position.
    bool getWorldPosition(osg::Vec3d& out) const;

    const char* className() const override { return "GeoPositionNode"; }

protected:
    ~GeoPositionNode() override = default;
    void onTerrainChanged() override { updateTransform(); }
    void updateTransform();

    GeoPoint _position;
    osg::ref_ptr<osg::MatrixTransform> _geoxform;
    osg::ref_ptr<osg::PositionAttitudeTransform> _paxform;
};

} // namespace Annotation
} // namespace earth
