// Moving targets: per track an icon at its newest position and one line
// through its positions; the target "plane" is a line only.
#include "Handlers.h"

#include <earth/GLUtils.h>
#include <earth/GeoData.h>
#include <earth/Geometry.h>

#include <osg/observer_ptr>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <locale.h>

using namespace earth::Symbology;
using earth::Annotation::FeatureNode;
using earth::Annotation::PlaceNode;
using earth::Features::Feature;

namespace {

// A number field in the C locale, whole text only.
bool readNumber(const QString& field, double& out)
{
    const std::string s = field.trimmed().toStdString();
    if (s.empty())
        return false;
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    char* end = nullptr;
    out = strtod_l(s.c_str(), &end, c);
    return end && *end == '\0' && std::isfinite(out);
}

// Lines grow between frames: the points that arrived are added to the drawn
// line once per frame, whatever number of records arrived.
struct RebuildLines : osg::NodeCallback
{
    explicit RebuildLines(CAirLinePoint* owner) : owner(owner) {}
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        osg::ref_ptr<CAirLinePoint> o;
        if (owner.lock(o))
            o->rebuildDirty();
        traverse(node, nv);
    }
    osg::observer_ptr<CAirLinePoint> owner;
};

} // namespace

CAirLinePoint::CAirLinePoint()
{
    m_lineStyle = terrastage::lineStyle(osg::Vec4f(1, 1, 0, 0.75f), 3.5f, 0.0);
    m_rootGroup = new osg::Group();
    m_rootGroup->setName("AirlinePoint");
    m_rootGroup->setUpdateCallback(new RebuildLines(this));
    terrastage::post("addchild", m_rootGroup.get());
}

CAirLinePoint::Track& CAirLinePoint::track(const std::string& id)
{
    Track& t = m_tracks[id];
    if (!t.group.valid()) {
        t.group = new osg::Group();
        t.group->setName(id + "Airlinepoint");
        m_rootGroup->addChild(t.group.get());
    }
    return t;
}

void CAirLinePoint::drawTrackPoints(const TrackBatch& batch)
{
    earth::MapNode* map = terrastage::mapNode();
    if (!map)
        return;
    const earth::SpatialReference* srs = map->getMapSRS();
    for (const auto& entry : batch.records) {
        const std::string& id = entry.first;
        const QStringList fields = QString::fromStdString(entry.second).split(',');
        const bool plane = id == "plane";
        double lon = 0, lat = 0, type = 0;
        // A record that does not read as a position is skipped: taking it
        // as (0, 0) would draw a line across the globe.
        if (fields.size() < (plane ? 2 : 3) || !readNumber(fields[0], lon) || !readNumber(fields[1], lat) ||
            (!plane && !readNumber(fields[2], type)) || std::fabs(lon) > 180 || std::fabs(lat) > 90)
            continue;
        if (plane) {
            lon = float(lon);
            lat = float(lat);
        }
        Track& t = track(id);
        if (!plane) {
            const earth::GeoPoint at(srs, lon, lat, 0.0, earth::ALTMODE_ABSOLUTE);
            if (t.icon.valid()) {
                t.icon->setPosition(at);
            } else {
                const std::string icon = terrastage::iconFile(batch.folder, int(type));
                osg::ref_ptr<osg::Image> image =
                    icon.empty() ? nullptr : osgDB::readRefImageFile(icon, osgDB::Registry::instance()->getOptions());
                t.icon = new PlaceNode(map, at, image.get(), "", Style());
                t.group->addChild(t.icon.get());
            }
            t.icon->setName(std::to_string(t.counter) + "markplace");
            ++t.counter;
        }
        if (!t.feature.valid())
            t.feature = new Feature(new LineString(), srs, m_lineStyle);
        t.feature->getGeometry()->push_back(osg::Vec3d(lon, lat, 0.0));
    }
}

void CAirLinePoint::rebuildDirty()
{
    earth::MapNode* map = terrastage::mapNode();
    for (auto& entry : m_tracks) {
        Track& t = entry.second;
        const size_t n = t.feature.valid() ? t.feature->getGeometry()->size() : 0;
        if (n < 2 || n == t.drawnPoints)
            continue;
        t.drawnPoints = n;
        if (t.line.valid()) {
            // one node per track; the new points go onto its drawn line, so
            // a position costs the same at any length of track
            t.line->appendPoints();
            continue;
        }
        t.line = new FeatureNode(map, t.feature.get(), Style());
        t.line->setName(entry.first == "plane" ? "planeline" : "FeatureNode");
        t.group->addChild(t.line.get());
        earth::GLUtils::setGlobalDefaults(t.group->getOrCreateStateSet());
    }
}

void CAirLinePoint::removeTrackGroup(const std::string& id)
{
    const std::string key = id == "0" ? "plane" : id;
    const std::string name = key + "Airlinepoint";
    for (unsigned i = 0; i < m_rootGroup->getNumChildren();) {
        if (m_rootGroup->getChild(i)->getName() == name)
            m_rootGroup->removeChild(i);
        else
            ++i;
    }
    m_tracks.erase(key);
}
