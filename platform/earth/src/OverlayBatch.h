// The image overlays of one map drawn as one geometry over one atlas of their
// pictures: a layer of a thousand anomalies is one draw with one texture
// instead of a thousand draws, each with its texture and opacity.
//
// Each overlay keeps its own draped mesh for picking and for the other
// visitors; only the cull hands plain overlays (those with no state set of
// their own, such as a highlight) to the batch. The batch draws the overlays
// the cull reached, back to front as the depth-sorted bin would, with each
// overlay's opacity. An overlay whose picture does not fit the atlas, which
// has state of its own or lies far from the others is drawn on its own as
// before.
#pragma once

#include <osg/Object>
#include <osg/Array>
#include <osg/BoundingBox>
#include <osg/Vec3d>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

#include <map>
#include <mutex>
#include <vector>

namespace osg {
class Geometry;
class StateSet;
} // namespace osg
namespace osgUtil {
class CullVisitor;
}

namespace earth {
class MapNode;
namespace Annotation {
class ImageOverlay;
namespace support {

class BatchDraw;

class OverlayBatch : public osg::Object
{
public:
    OverlayBatch();
    OverlayBatch(const OverlayBatch&, const osg::CopyOp&);
    META_Object(earth, OverlayBatch)

    // The batch of a map node, made and held by it on first use.
    static OverlayBatch* of(MapNode* mapNode);

    // An overlay's mesh, picture or opacity changed (or it is new): the
    // batch gathers it again before its next draw.
    void changed(ImageOverlay* overlay);
    // Only the opacity changed: set in place.
    void alphaChanged(ImageOverlay* overlay);
    void forget(ImageOverlay* overlay);

    // In the cull traversal at an overlay: has the batch draw it; false when
    // the overlay must draw itself.
    bool cull(osgUtil::CullVisitor& cv, ImageOverlay* overlay, const osg::StateSet* shared);

    // Largest side of a picture the atlas takes, and the atlas' side.
    static const int kMaxPicture = 512;
    static const int kAtlasSide = 4096;

protected:
    ~OverlayBatch() override;

private:
    friend class BatchDraw;
    struct Member
    {
        osg::observer_ptr<ImageOverlay> overlay;
        bool drawn = false;            // in the arrays and the atlas
        unsigned firstVertex = 0, vertices = 0;
        unsigned firstIndex = 0, indices = 0;
        osg::Vec3d centre;             // world
        unsigned modified = 0;         // the picture's modified count when gathered
    };
    void gather();

    std::vector<Member> _members;
    std::map<const ImageOverlay*, size_t> _slot;
    bool _dirty = false;
    osg::Vec3d _origin; // of the batch's vertices, in world coordinates
    bool _haveOrigin = false;
    osg::ref_ptr<osg::Geometry> _geometry;
    osg::ref_ptr<osg::Vec2Array> _alphas; // x: each vertex's overlay opacity
    osg::ref_ptr<osg::StateSet> _state;
    osg::ref_ptr<osg::UIntArray> _indices; // every member's triangles, batch vertex numbers
    osg::BoundingBox _box;          // of the vertices, about the origin
    // one draw a cull visitor and render stage (a camera drawing the map
    // again, into a texture), holding the overlays that cull reached there
    std::map<std::pair<const void*, const void*>, osg::ref_ptr<BatchDraw>> _draws;
    std::mutex _mutex; // overlays may be made or dropped off the cull's thread
};

} // namespace support
} // namespace Annotation
} // namespace earth
