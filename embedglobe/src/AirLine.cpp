// Moving targets: per track an icon at its newest position and one line
// through its positions; the target "plane" is a line only.
#include "Handlers.h"
#include "TrackStore.h"

#include <earth/GLUtils.h>
#include <earth/GeoData.h>
#include <earth/Geometry.h>

#include <osg/observer_ptr>
#include <osgDB/ReadFile>
#include <osgDB/Registry>


using namespace earth::Symbology;
using earth::Annotation::FeatureNode;
using earth::Annotation::PlaceNode;
using earth::Features::Feature;

namespace {

// Lines grow between frames: the points that arrived are added to the drawn
// line once per frame, whatever number of records arrived.
struct RebuildLines : osg::NodeCallback
{
    // The owner's group holds this callback, so a counted reference back to the owner would be a
    // cycle and neither would be freed. The observer pointer avoids that.
    explicit RebuildLines(CAirLinePoint* owner) : owner(owner) {}
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        // lock gives a counted reference for the length of the call, or fails once the owner is
        // gone; then only the traversal is left.
        osg::ref_ptr<CAirLinePoint> o;
        if (owner.lock(o))
            o->rebuildDirty();
        // A node callback takes over the traversal, so without this line the update callbacks
        // below the group would not run.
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

// Finds the track or makes it with its group under the root. removeTrackGroup finds the group
// again by this name, so the two must build it alike.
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
    // Without a map the whole batch is dropped, not kept for later.
    if (!map)
        return;
    const earth::SpatialReference* srs = map->getMapSRS();
    for (const auto& entry : batch.records) {
        const std::string& id = entry.first;
        terrastage::TrackRecord r;
        // Unreadable records are skipped before track() is called, so they leave no empty track
        // behind.
        if (!terrastage::readTrackRecord(id, entry.second, r))
            continue;
        const bool plane = id == "plane";
        const double lon = r.longitude, lat = r.latitude;
        Track& t = track(id);
        if (!plane) {
            const earth::GeoPoint at(srs, lon, lat, 0.0, earth::ALTMODE_ABSOLUTE);
            // Later records only move the icon. The picture comes from the type in the record that
            // created it, and a later change of type does not replace it.
            if (t.icon.valid()) {
                t.icon->setPosition(at);
            } else {
                const std::string icon = terrastage::iconFile(batch.folder, r.type);
                // iconFile returns an empty string for a type outside 1 to 4; the place node is
                // then made without an image.
                osg::ref_ptr<osg::Image> image =
                    icon.empty() ? nullptr : osgDB::readRefImageFile(icon, osgDB::Registry::instance()->getOptions());
                t.icon = new PlaceNode(map, at, image.get(), "", Style());
                t.group->addChild(t.icon.get());
            }
            // The name carries the number of records drawn before this one: "0markplace" after the
            // first, "1markplace" after the second.
            t.icon->setName(std::to_string(t.counter) + "markplace");
            ++t.counter;
        }
        // Points are only collected here; rebuildDirty draws them at the next update traversal.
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
        // A line needs two points, and an unchanged count means nothing new. With one record the
        // track is skipped; at three the node is made and drawnPoints becomes 3; at eight the line
        // is extended.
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
    // Callers may pass "0" for the track stored as "plane".
    const std::string key = id == "0" ? "plane" : id;
    const std::string name = key + "Airlinepoint";
    // Removing a child moves the next one to index i, so i advances only when nothing was removed.
    for (unsigned i = 0; i < m_rootGroup->getNumChildren();) {
        if (m_rootGroup->getChild(i)->getName() == name)
            m_rootGroup->removeChild(i);
        else
            ++i;
    }
    // The entry must go with its group: otherwise track() would return the detached group and new
    // positions would never show. A later record with this id starts an empty track.
    m_tracks.erase(key);
}
