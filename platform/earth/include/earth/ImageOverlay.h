// An image draped on the terrain over a geographic rectangle (or the
// quadrilateral of four corners): a mesh at the terrain's resolution laid on
// the drawn surface and textured with the image, placed again when finer
// tiles come in. It draws through composed shaders, so functions set on its
// state set (a highlight) apply to it. Overlays of one map without a state
// set of their own are drawn together, as one geometry over an atlas of
// their pictures; each keeps its own mesh for picking.
#pragma once

#include <earth/AnnotationNode.h>
#include <earth/Geometry.h>

#include <osg/Image>
#include <osg/Vec2d>

#include <memory>

namespace earth {
namespace Annotation {

namespace support {
class PlacedGeometry;
class OverlayBatch;
}

class EARTH_EXPORT ImageOverlay : public AnnotationNode
{
public:
    explicit ImageOverlay(MapNode* mapNode = nullptr, osg::Image* image = nullptr);

    osg::Image* getImage() const { return _image.get(); }
    void setImage(osg::Image* image);

    // Longitude and latitude in degrees of the map's geographic system.
    Symbology::Bounds getBounds() const;
    void setBounds(const Symbology::Bounds& bounds);
    void setCorners(const osg::Vec2d& lowerLeft, const osg::Vec2d& lowerRight, const osg::Vec2d& upperLeft,
                    const osg::Vec2d& upperRight);
    osg::Vec2d getCenter() const { return (_ll + _lr + _ul + _ur) * 0.25; }
    GeoExtent getExtent() const;
    void setNorth(double value);
    void setSouth(double value);
    void setEast(double value);
    void setWest(double value);

    float getAlpha() const { return _alpha; }
    void setAlpha(float alpha);

    const char* className() const override { return "ImageOverlay"; }
    void traverse(osg::NodeVisitor& nv) override;

protected:
    ~ImageOverlay() override;
    void onTerrainChanged() override;
    void rebuild() override;

private:
    struct Grid
    {
        int nx = 8, ny = 8; // cells that follow the terrain
        int step = 1;       // of them a drawn cell spans
    };
    Grid grid() const;

    osg::ref_ptr<osg::Image> _image;
    osg::Vec2d _ll, _lr, _ul, _ur;
    float _alpha = 1.0f;
    int _step = 1;
    std::unique_ptr<support::PlacedGeometry> _placed;
    osg::ref_ptr<osg::Uniform> _alphaUniform;
    osg::ref_ptr<support::OverlayBatch> _batch; // of the map drawn on
};

} // namespace Annotation
} // namespace earth
