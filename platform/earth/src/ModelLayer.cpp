/*
 * Places copies of one model at points derived from features. open() takes the default style,
 * loads the model, reads the features and turns them into longitude, latitude and height according
 * to the symbol's placement, up to a fixed number of instances. getNode() opens the layer if
 * needed and makes a ModelNode for each point, all sharing the loaded model. Both keep their
 * result, so features and model are read once.
 */
#include <earth/MapNode.h>
#include <earth/ModelLayer.h>
#include <earth/ModelNode.h>

#include <osg/Notify>
#include <osgDB/ReadFile>

#include <algorithm>
#include <cmath>
#include <random>

namespace earth {

namespace {

const size_t kMaxInstances = 20000; // a density that asks for more is thinned (logged)

using Symbology::Geometry;
using Symbology::InstanceSymbol;

// Metres per degree of longitude and latitude near a latitude.
void metresPerDegree(double lat, double& mx, double& my)
{
    my = 111320.0;
    // Degrees of longitude shrink with the cosine of the latitude: at 60 degrees one is 55660 m.
    // The floor of 1 keeps the factor from reaching zero at the poles.
    mx = std::max(1.0, 111320.0 * std::cos(osg::DegreesToRadians(lat)));
}

void placeAlong(const Geometry* part, bool closed, double spacing, std::vector<osg::Vec3d>& out)
{
    std::vector<osg::Vec3d> pts(part->begin(), part->end());
    // Closing a ring adds the edge from its last point back to the first; two points or fewer
    // enclose nothing and stay as they are.
    if (closed && pts.size() > 2)
        pts.push_back(pts.front());
    // Distance from the start of the current segment to the next instance, carried over so that
    // the spacing runs on around corners.
    double carry = 0.0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        double mx, my;
        metresPerDegree(pts[i].y(), mx, my);
        const osg::Vec3d d = pts[i + 1] - pts[i];
        const double len = std::hypot(d.x() * mx, d.y() * my);
        // The length is measured in metres on the ground, but the point is interpolated in
        // degrees, with its height. A segment of zero length uses its start and avoids the
        // division.
        for (double at = carry; at <= len; at += spacing)
            out.push_back(pts[i] + d * (len > 0 ? at / len : 0.0));
        // With a spacing of 100 m and a segment of 250 m, points fall at 0, 100 and 200; the
        // remainder is -50, corrected to 50, so the next point lies 50 m into the following
        // segment. A segment of 30 m entered with 50 m to go places nothing and passes on 20.
        carry = len > 0 ? std::fmod(carry - len, spacing) : carry;
        if (carry < 0)
            carry += spacing;
    }
}

} // namespace

ModelSourceOptions::ModelSourceOptions(const ConfigOptions& options) : ConfigOptions(options)
{
    _conf.getIfSet("driver", _driver);
}

namespace Drivers {
FeatureGeomModelOptions::FeatureGeomModelOptions(const ConfigOptions& options) : ModelSourceOptions(options)
{
    // Set after the base class has read the configuration, so it replaces any driver named there.
    driver() = "feature_geom";
}
} // namespace Drivers

ModelLayerOptions::ModelLayerOptions(const std::string& name, const Drivers::FeatureGeomModelOptions& driver)
    : _name(name), _driver(driver)
{
}

ModelLayer::ModelLayer(const std::string& name, const Drivers::FeatureGeomModelOptions& options)
    : ModelLayer(ModelLayerOptions(name, options))
{
}

ModelLayer::ModelLayer(const ModelLayerOptions& options) : _options(options)
{
    setName(options.name());
}

Status ModelLayer::open()
{
    if (_opened)
        return _status;
    // Set before the work starts, so a failure is kept too: later calls return the same status and
    // do not retry.
    _opened = true;
    const Drivers::FeatureGeomModelOptions& o = _options.driver();
    if (o.styles().valid() && o.styles()->getDefaultStyle())
        _style = *o.styles()->getDefaultStyle();
    const Symbology::ModelSymbol* sym = _style.get<Symbology::ModelSymbol>();
    if (!sym) {
        _status = Status(Status::ConfigurationError, "model layer \"" + getName() + "\" has no model symbol");
        return _status;
    }
    // A node given in the symbol wins; the address is read only without one.
    _model = sym->getModel();
    if (!_model.valid() && sym->url().isSet())
        _model = osgDB::readRefNodeFile(sym->url()->eval());
    if (!_model.valid()) {
        _status = Status(Status::ResourceUnavailable, "model \"" + (sym->url().isSet() ? sym->url()->eval() : "") +
                                                          "\" of layer \"" + getName() + "\" cannot be read");
        OSG_WARN << "earth: " << _status.message() << std::endl;
        return _status;
    }
    osg::ref_ptr<Features::FeatureSource> source = Features::FeatureSourceFactory::create(o.featureOptions());
    if (!source.valid() || source->open().isError()) {
        _status = source.valid() ? source->getStatus()
                                 : Status(Status::ConfigurationError, "no feature source for layer \"" + getName() + "\"");
        return _status;
    }
    osg::ref_ptr<Features::FeatureCursor> cursor = source->createFeatureCursor();
    Features::FeatureList features;
    if (cursor.valid())
        cursor->fill(features);

    const InstanceSymbol::Placement placement = *sym->placement();
    // The floor keeps a zero or negative density from dividing by zero in the interval spacing.
    const double density = std::max(1e-6f, *sym->density());
    // One generator, seeded from the symbol, serves all features, so the same features in the same
    // order give the same scatter on each run.
    std::mt19937 random(*sym->randomSeed());
    const SpatialReference* wgs = SpatialReference::get("wgs84");
    for (const auto& f : features) {
        if (!f->getGeometry())
            continue;
        osg::ref_ptr<Features::Feature> geo = new Features::Feature(*f);
        // The placement code below works in degrees. A feature without a reference system is taken
        // as it stands.
        if (geo->getSRS() && !geo->getSRS()->isEquivalentTo(wgs))
            geo->transform(wgs);
        Symbology::GeometryIterator parts(geo->getGeometry(), false);
        while (parts.hasMore()) {
            Geometry* part = parts.next();
            const bool area = part->getType() == Geometry::TYPE_POLYGON || part->getType() == Geometry::TYPE_RING;
            switch (placement) {
            case InstanceSymbol::PLACEMENT_VERTEX: _points.insert(_points.end(), part->begin(), part->end()); break;
            // Density counts instances per kilometre here: 10 gives a spacing of 100 m. For an
            // area the outline is followed.
            case InstanceSymbol::PLACEMENT_INTERVAL: placeAlong(part, area, 1000.0 / density, _points); break;
            case InstanceSymbol::PLACEMENT_RANDOM: {
                const Symbology::Bounds b = part->getBounds();
                double mx, my;
                metresPerDegree(b.center2d().y(), mx, my);
                // Density counts instances per square kilometre of the bounding box. A box of 0.1
                // by 0.1 degrees at the equator covers about 123.9 km2, so a density of 2 asks for
                // 248 after rounding up.
                const double km2 = b.width() * mx * b.height() * my / 1e6;
                const size_t wanted = std::min<size_t>(kMaxInstances, size_t(std::ceil(km2 * density)));
                std::uniform_real_distribution<double> ux(b.xMin(), b.xMax()), uy(b.yMin(), b.yMax());
                // Points outside an area are rejected and drawn again. The limit of 20 tries per
                // wanted instance ends the loop for slivers that fill little of their box; fewer
                // are then placed.
                for (size_t i = 0, tries = 0; i < wanted && tries < wanted * 20; ++tries) {
                    const double x = ux(random), y = uy(random);
                    if (!area || static_cast<const Symbology::Ring*>(part)->contains2D(x, y)) {
                        _points.emplace_back(x, y, 0.0);
                        ++i;
                    }
                }
                break;
            }
            default: {
                const Symbology::Bounds b = part->getBounds();
                _points.emplace_back(b.center2d().x(), b.center2d().y(), 0.0);
            }
            }
        }
    }
    if (_points.size() > kMaxInstances) {
        OSG_WARN << "earth: model layer \"" << getName() << "\" asks for " << _points.size() << " instances; "
                 << kMaxInstances << " are placed" << std::endl;
        std::vector<osg::Vec3d> kept;
        // Thins evenly over the whole list instead of cutting off its end: 50000 points give a
        // step of 2.5 and keep indices 0, 2, 5, 7 and so on.
        const double step = double(_points.size()) / kMaxInstances;
        for (size_t i = 0; i < kMaxInstances; ++i)
            kept.push_back(_points[size_t(i * step)]);
        _points.swap(kept);
    }
    _status = Status();
    return _status;
}

osg::Node* ModelLayer::getNode(MapNode* mapNode)
{
    // The node is built once, for the first map node that asks. Without a map node the result is
    // whatever exists so far, possibly null.
    if (_node.valid() || !mapNode)
        return _node.get();
    if (open().isError())
        return nullptr;
    _node = new osg::Group();
    _node->setName(getName());
    Symbology::Style style = _style;
    style.getOrCreate<Symbology::ModelSymbol>()->setModel(_model.get()); // one copy for every instance
    const SpatialReference* geo = mapNode->getMapSRS()->getGeographicSRS();
    for (const osg::Vec3d& p : _points) {
        osg::ref_ptr<Annotation::ModelNode> instance = new Annotation::ModelNode(mapNode, style);
        instance->setPosition(GeoPoint(geo, p.x(), p.y(), p.z(), ALTMODE_ABSOLUTE));
        _node->addChild(instance.get());
    }
    _node->setNodeMask(getVisible() ? ~0u : 0u);
    return _node.get();
}

} // namespace earth
