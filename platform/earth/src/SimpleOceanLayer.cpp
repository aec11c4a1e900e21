#include <earth/MapNode.h>
#include <earth/SimpleOceanLayer.h>

#include "AnnotationSupport.h"

#include <osg/BlendFunc>
#include <osg/CoordinateSystemNode>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgUtil/CullVisitor>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace earth {
namespace Util {

namespace {

// The water around the eye: a grid at sea level, made again when the eye
// has moved a quarter of its size.
class OceanPatch : public osg::MatrixTransform
{
public:
    OceanPatch(const SpatialReference* geo, float seaLevel, float maxAltitude, const osg::Vec4f& colour)
        : _geo(geo), _seaLevel(seaLevel), _maxAltitude(maxAltitude), _colour(colour)
    {
        setCullingActive(false); // the patch is made during the cull
    }

    void traverse(osg::NodeVisitor& nv) override
    {
        osgUtil::CullVisitor* cv = nv.asCullVisitor();
        if (!cv) {
            osg::MatrixTransform::traverse(nv);
            return;
        }
        const osg::Vec3d eye = cv->getCurrentCamera()->getInverseViewMatrix().getTrans();
        double lat, lon, h;
        _geo->getEllipsoid()->convertXYZToLatLongHeight(eye.x(), eye.y(), eye.z(), lat, lon, h);
        if (h - _seaLevel > _maxAltitude)
            return;
        lat = osg::RadiansToDegrees(lat), lon = osg::RadiansToDegrees(lon);
        // as far as the horizon, at least 20 km
        const double reach = std::max(20000.0, std::sqrt(2.0 * 6371000.0 * std::max(1.0, h - _seaLevel)) * 1.2);
        const double half = std::min(60.0, reach / 111320.0);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (getNumChildren() == 0 || std::fabs(lat - _lat) > _half / 4 || std::fabs(lon - _lon) > _half / 4 ||
                half > _half * 1.5 || half < _half / 2)
                rebuild(lon, lat, half);
        }
        osg::MatrixTransform::traverse(nv);
    }

private:
    void rebuild(double lon, double lat, double half)
    {
        _lon = lon, _lat = lat, _half = half;
        const int n = 64;
        std::vector<osg::Vec3d> world;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const double la = std::max(-89.9, std::min(89.9, lat - half + 2 * half * j / n));
                world.push_back(Annotation::support::toWorld(_geo.get(), lon - half + 2 * half * i / n, la, _seaLevel));
            }
        const osg::Vec3d centre = world[world.size() / 2];
        osg::ref_ptr<osg::Vec3Array> verts = new osg::Vec3Array();
        for (const osg::Vec3d& w : world)
            verts->push_back(w - centre);
        osg::ref_ptr<osg::DrawElementsUInt> tris = new osg::DrawElementsUInt(GL_TRIANGLES);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const unsigned k = j * (n + 1) + i;
                for (unsigned v : {k, k + 1, k + n + 2, k, k + n + 2, k + n + 1})
                    tris->push_back(v);
            }
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
        g->setVertexArray(verts.get());
        osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array();
        c->push_back(_colour);
        g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
        g->addPrimitiveSet(tris.get());
        osg::ref_ptr<osg::Geode> geode = new osg::Geode();
        geode->addDrawable(g.get());
        removeChildren(0, getNumChildren());
        addChild(geode.get());
        setMatrix(osg::Matrixd::translate(centre));
    }

    osg::ref_ptr<const SpatialReference> _geo;
    float _seaLevel, _maxAltitude;
    osg::Vec4f _colour;
    std::mutex _mutex;
    double _lon = 0, _lat = 0, _half = 0;
};

} // namespace

SimpleOceanLayerOptions::SimpleOceanLayerOptions(const ConfigOptions& options) : ConfigOptions(options)
{
    _conf.getIfSet("name", _name);
    _conf.getIfSet("max_altitude", _maxAltitude);
    _conf.getIfSet("use_bathymetry", _useBathymetry);
    _conf.getIfSet("opacity", _opacity);
}

SimpleOceanLayer::SimpleOceanLayer(const SimpleOceanLayerOptions& options) : _options(options)
{
    setName(_options.name().isSet() ? *_options.name() : "ocean");
    setEnabled(*_options.enabled());
    setVisible(*_options.visible());
}

osg::Node* SimpleOceanLayer::getNode(MapNode* mapNode)
{
    if (_node.valid() || !mapNode)
        return _node.get();
    osg::Vec4f colour = *_options.color();
    colour.a() *= *_options.opacity();
    osg::ref_ptr<OceanPatch> patch =
        new OceanPatch(mapNode->getMapSRS()->getGeographicSRS(), _seaLevel, *_options.maxAltitude(), colour);
    osg::StateSet* ss = patch->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    ss->setRenderBinDetails(5, "RenderBin"); // after the terrain, before what lies on it
    if (!*_options.useBathymetry())
        ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    else
        ss->setAttributeAndModes(new osg::Depth(osg::Depth::LEQUAL, 0.0, 1.0, false), osg::StateAttribute::ON);
    _node = patch;
    return _node.get();
}

} // namespace Util
} // namespace earth
