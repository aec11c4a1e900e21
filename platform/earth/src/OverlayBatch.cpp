/*
 * Draws many image overlays with one draw call by packing their pictures into an atlas and their
 * meshes into shared arrays. Overlays report changes through changed(), alphaChanged() and
 * forget(); the first two costly steps, packing and merging, wait until a cull finds the batch
 * dirty and calls gather(). In a cull, the first overlay of a frame enters a BatchDraw into the
 * render bin and later ones add their index range to its list, which is sorted by depth when
 * drawn. An overlay for which cull() returns false has to draw itself. One mutex guards the
 * batch's tables.
 */
#include "OverlayBatch.h"

#include <earth/ImageOverlay.h>
#include <earth/MapNode.h>
#include <earth/VirtualProgram.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/ImageStream>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace earth {
namespace Annotation {
namespace support {

namespace {

// The overlay's own functions, with the opacity read from each vertex
// (texture unit 1) instead of the overlay's uniform. Same names: they
// replace the shared ones for the batch.
const char* kBatchVertex = "varying vec2 oe_overlay_uv;\n"
                           "varying float oe_overlay_batch_alpha;\n"
                           "void oe_overlay_vertex(inout vec4 vertex)\n{\n"
                           "    oe_overlay_uv = gl_MultiTexCoord0.st;\n"
                           "    oe_overlay_batch_alpha = gl_MultiTexCoord1.x;\n}\n";
// The opacity scales the picture's own alpha: 0.5 in the picture and 0.4 on the overlay give 0.2.
const char* kBatchColor = "varying vec2 oe_overlay_uv;\n"
                          "varying float oe_overlay_batch_alpha;\n"
                          "uniform sampler2D oe_overlay_tex;\n"
                          "void oe_overlay_color(inout vec4 color)\n{\n"
                          "    color = texture2D(oe_overlay_tex, oe_overlay_uv);\n"
                          "    color.a *= oe_overlay_batch_alpha;\n}\n";

// Pixels of edge copied around each picture in the atlas: sampling at the
// picture's border and its first mipmap levels see its own edge, as the
// picture's own clamped texture would.
const int kPad = 4;
// Overlays farther than this from the batch's origin draw on their own:
// their vertices would lose precision as offsets from it.
const double kMaxOffset = 100000.0;

osg::Geometry* meshOf(ImageOverlay* overlay)
{
    // Accepts just one shape: a matrix transform over a geode with one geometry. gather() relies
    // on this check when it casts the first child without testing it again.
    if (overlay->getNumChildren() != 1)
        return nullptr;
    auto* root = dynamic_cast<osg::MatrixTransform*>(overlay->getChild(0));
    osg::Geode* geode = root && root->getNumChildren() == 1 ? root->getChild(0)->asGeode() : nullptr;
    return geode && geode->getNumDrawables() == 1 ? geode->getDrawable(0)->asGeometry() : nullptr;
}

// Whether a picture can be copied into the atlas as its own texture would
// show it (8-bit colour with or without alpha, or grey).
bool atlasFormat(const osg::Image* image)
{
    // Image streams stay out because their picture keeps changing, and each change would mean a
    // new atlas.
    if (!image || !image->data() || dynamic_cast<const osg::ImageStream*>(image) || image->r() != 1 ||
        image->getDataType() != GL_UNSIGNED_BYTE || image->s() > OverlayBatch::kMaxPicture ||
        image->t() > OverlayBatch::kMaxPicture || image->s() < 1 || image->t() < 1)
        return false;
    switch (image->getPixelFormat()) {
    case GL_RGBA:
    case GL_RGB:
    case GL_BGRA:
    case GL_BGR:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA: return true;
    default: return false;
    }
}

// One pixel of a picture as RGBA.
void rgbaAt(const osg::Image* image, int s, int t, unsigned char out[4])
{
    // Addressed through the image, which accounts for any padding at the end of its rows.
    const unsigned char* p = image->data(s, t);
    switch (image->getPixelFormat()) {
    case GL_RGBA: std::memcpy(out, p, 4); break;
    case GL_RGB: out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255; break;
    case GL_BGRA: out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3]; break;
    case GL_BGR: out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255; break;
    case GL_LUMINANCE: out[0] = out[1] = out[2] = p[0], out[3] = 255; break;
    default: out[0] = out[1] = out[2] = p[0], out[3] = p[1]; break; // luminance and alpha
    }
}

} // namespace

// The batch's draw for one cull: the overlays that cull reached, drawn back
// to front from the batch's arrays.
class BatchDraw : public osg::Drawable
{
public:
    struct Item
    {
        // Distance in front of the eye, larger when farther away; the range below it points into
        // the batch's shared index array.
        double depth;
        unsigned firstIndex, indices;
    };

    // Dynamic makes OSG finish drawing this before the next frame's cull starts, so the list is
    // not changed while a draw thread reads it.
    BatchDraw() { setDataVariance(osg::Object::DYNAMIC); }
    // The copy takes over no list and no arrays, so it draws nothing until start() and add() are
    // called on it.
    BatchDraw(const BatchDraw& rhs, const osg::CopyOp& op) : osg::Drawable(rhs, op) {}
    META_Object(earth, BatchDraw)

    // A new frame: drawn from the batch's current arrays.
    void start(unsigned frame, osg::Geometry* arrays, osg::UIntArray* indices, const osg::BoundingBox& box)
    {
        _frame = frame;
        _items.clear();
        // gather() makes a new geometry object each time, so a different pointer means new arrays.
        // Holding a reference to the old one ensures that its address cannot be reused and
        // mistaken for it. With unchanged arrays the buffers and the last index order are kept.
        if (!_geometry.valid() || _source != arrays) {
            _source = arrays;
            _geometry = new osg::Geometry();
            _geometry->setUseDisplayList(false);
            _geometry->setUseVertexBufferObjects(true);
            _geometry->setVertexArray(arrays->getVertexArray());
            _geometry->setTexCoordArray(0, arrays->getTexCoordArray(0), osg::Array::BIND_PER_VERTEX);
            _geometry->setTexCoordArray(1, arrays->getTexCoordArray(1), osg::Array::BIND_PER_VERTEX);
            _geometry->setColorArray(arrays->getColorArray(), osg::Array::BIND_OVERALL);
            _elements = new osg::DrawElementsUInt(GL_TRIANGLES);
            _geometry->addPrimitiveSet(_elements.get());
            // The new element list is empty; forgetting the old order makes the next draw fill it.
            _drawnOrder.clear();
        }
        _indices = indices;
        _box = box;
        // The bound is cached by OSG and would otherwise stay that of the former arrays.
        dirtyBound();
    }
    unsigned frame() const { return _frame; }
    // the state and transform above the overlays of this frame's list
    const osgUtil::StateGraph* above = nullptr;
    osg::Matrixd modelView;
    void add(const Item& item) { _items.push_back(item); }

    osg::BoundingBox computeBoundingBox() const override { return _box; }

    void drawImplementation(osg::RenderInfo& renderInfo) const override
    {
        if (_items.empty() || !_geometry.valid())
            return;
        // back to front, as the depth-sorted bin orders separate overlays
        std::vector<Item> items = _items;
        // Overlays at equal depth keep the order in which the cull reached them.
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
        std::vector<unsigned> order;
        order.reserve(items.size());
        for (const Item& item : items)
            order.push_back(item.firstIndex);
        // The first indices in drawing order identify the index list. Overlays starting at 0 with
        // depth 50 and at 6 with depth 80 give the order 6, 0. While the camera moves without
        // changing that order, nothing is uploaded again.
        if (order != _drawnOrder) {
            _elements->clear();
            for (const Item& item : items)
                _elements->insert(_elements->end(), _indices->begin() + item.firstIndex,
                                  _indices->begin() + item.firstIndex + item.indices);
            _elements->dirty();
            _drawnOrder.swap(order);
        }
        _geometry->draw(renderInfo);
    }

private:
    // A value no ordinary frame has, so the first cull starts a list.
    unsigned _frame = ~0u;
    std::vector<Item> _items;
    osg::ref_ptr<osg::Geometry> _source, _geometry;
    osg::ref_ptr<osg::DrawElementsUInt> _elements;
    osg::ref_ptr<osg::UIntArray> _indices;
    osg::BoundingBox _box;
    // Changed inside the const draw call, as a record of what the element buffer holds.
    mutable std::vector<unsigned> _drawnOrder;
};

OverlayBatch::OverlayBatch() = default;

// The copy begins without overlays or arrays; the members stay with the original.
OverlayBatch::OverlayBatch(const OverlayBatch& rhs, const osg::CopyOp& op) : osg::Object(rhs, op) {}

OverlayBatch::~OverlayBatch() = default;

OverlayBatch* OverlayBatch::of(MapNode* mapNode)
{
    static const char* const key = "ImageOverlay batch";
    static std::mutex lock;
    if (!mapNode)
        return nullptr;
    // Search and insertion happen under one lock for all map nodes, so two threads cannot give the
    // same map node two batches.
    std::lock_guard<std::mutex> hold(lock);
    osg::UserDataContainer* udc = mapNode->getOrCreateUserDataContainer();
    if (auto* held = dynamic_cast<OverlayBatch*>(udc->getUserObject(key)))
        return held;
    osg::ref_ptr<OverlayBatch> batch = new OverlayBatch();
    // The container is searched by name; without it the next call would not find this batch and
    // would add another.
    batch->setName(key);
    udc->addUserObject(batch.get());
    // The map node's container keeps the batch alive, so the pointer is good for as long as the
    // map node holds it.
    return batch.get();
}

void OverlayBatch::changed(ImageOverlay* overlay)
{
    std::lock_guard<std::mutex> hold(_mutex);
    // A known overlay keeps its slot; a new one gets the index of the member appended below.
    if (_slot.emplace(overlay, _members.size()).second) {
        _members.emplace_back();
        _members.back().overlay = overlay;
    }
    // The work is left to the next cull, so any number of changes before it cost one gather().
    _dirty = true;
}

void OverlayBatch::alphaChanged(ImageOverlay* overlay)
{
    std::lock_guard<std::mutex> hold(_mutex);
    auto it = _slot.find(overlay);
    // A pending gather() reads the opacity anyway, and until then the vertex ranges may be out of
    // date.
    if (it == _slot.end() || _dirty)
        return;
    const Member& m = _members[it->second];
    if (!m.drawn || !_alphas.valid())
        return;
    // Rewrites just this overlay's part of the opacity array: with firstVertex 12 and 4 vertices,
    // entries 12 to 15. Atlas and meshes stay as they are.
    for (unsigned i = 0; i < m.vertices; ++i)
        (*_alphas)[m.firstVertex + i].x() = overlay->getAlpha();
    _alphas->dirty();
}

void OverlayBatch::forget(ImageOverlay* overlay)
{
    std::lock_guard<std::mutex> hold(_mutex);
    auto it = _slot.find(overlay);
    if (it == _slot.end())
        return;
    // The member is emptied but not erased, since erasing would shift the indices held in _slot.
    // After B of A B C is forgotten, C stays at 2 until gather() closes the gap and moves it to 1.
    _members[it->second].overlay = nullptr;
    _slot.erase(it);
    _dirty = true;
}

// The arrays and the atlas made again from every overlay of the batch.
void OverlayBatch::gather()
{
    // The caller must hold _mutex, as cull() does.
    _dirty = false;
    // Overlays that have died fall out here, and the rest start as new members, without their
    // ranges from the last time. Those not placed below remain undrawn by the batch.
    std::vector<Member> kept;
    _slot.clear();
    for (Member& m : _members)
        if (osg::ref_ptr<ImageOverlay> o; m.overlay.lock(o)) {
            _slot[o.get()] = kept.size();
            kept.push_back(Member());
            kept.back().overlay = o.get();
        }
    _members.swap(kept);

    // Which overlays can join, and their picture's place in the atlas:
    // shelves of the tallest pictures first.
    struct Candidate
    {
        size_t member;
        osg::Geometry* mesh;
        int w, h, x = 0, y = 0;
    };
    std::vector<Candidate> joining;
    _haveOrigin = false;
    for (size_t i = 0; i < _members.size(); ++i) {
        ImageOverlay* o = _members[i].overlay.get();
        osg::Geometry* mesh = meshOf(o);
        const osg::Image* image = o->getImage();
        if (!mesh || !atlasFormat(image) || !mesh->getVertexArray() || !mesh->getTexCoordArray(0) ||
            mesh->getNumPrimitiveSets() != 1 || !dynamic_cast<osg::DrawElementsUInt*>(mesh->getPrimitiveSet(0)))
            continue;
        const osg::Vec3d centre = static_cast<osg::MatrixTransform*>(o->getChild(0))->getMatrix().getTrans();
        // The first overlay that qualifies sets the origin. All vertices are stored as float
        // offsets from it.
        if (!_haveOrigin) {
            _origin = centre;
            _haveOrigin = true;
        }
        // Floats step by less than a centimetre at 100 km, but by half a metre at 6.4 million
        // metres.
        if ((centre - _origin).length() > kMaxOffset)
            continue;
        // where the depth-sorted bin would sort the overlay's own mesh
        _members[i].centre = centre + osg::Vec3d(mesh->getBoundingBox().center());
        // The cell includes the padding on both sides: a picture 256 pixels wide takes 264.
        joining.push_back(Candidate{i, mesh, image->s() + 2 * kPad, image->t() + 2 * kPad});
    }
    std::vector<size_t> tallest(joining.size());
    for (size_t i = 0; i < tallest.size(); ++i)
        tallest[i] = i;
    // Indices are sorted instead of the candidates. With the tallest first, the first picture on a
    // shelf sets its height and the later ones fit below it.
    std::stable_sort(tallest.begin(), tallest.end(),
                     [&](size_t a, size_t b) { return joining[a].h > joining[b].h; });
    int x = 0, y = 0, shelf = 0;
    std::vector<Candidate> placed;
    for (size_t k : tallest) {
        Candidate c = joining[k];
        // No room left in this row: the next shelf starts above the tallest cell of the current
        // one.
        if (x + c.w > kAtlasSide) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        if (y + c.h > kAtlasSide)
            continue; // the atlas is full: drawn on its own
        c.x = x, c.y = y;
        x += c.w;
        shelf = std::max(shelf, c.h);
        placed.push_back(c);
    }
    // The atlas gets just the rows its shelves use.
    const int height = y + shelf;
    // Back to member order, so the arrays do not depend on picture heights.
    std::sort(placed.begin(), placed.end(), [](const Candidate& a, const Candidate& b) { return a.member < b.member; });

    // Dropped before the early return, so that with nothing placed cull() finds no geometry and
    // every overlay draws itself.
    _geometry = nullptr;
    _alphas = nullptr;
    _state = nullptr;
    if (placed.empty())
        return;
    osg::ref_ptr<osg::Image> atlas = new osg::Image();
    atlas->allocateImage(kAtlasSide, height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    std::memset(atlas->data(), 0, atlas->getTotalSizeInBytes());
    osg::ref_ptr<osg::Vec3Array> verts = new osg::Vec3Array();
    osg::ref_ptr<osg::Vec2Array> uvs = new osg::Vec2Array();
    _alphas = new osg::Vec2Array();
    _indices = new osg::UIntArray();
    _box.init();
    for (const Candidate& c : placed) {
        Member& m = _members[c.member];
        ImageOverlay* o = m.overlay.get();
        const osg::Image* image = o->getImage();
        // Clamping the source position repeats the edge: for a width of 256, columns -4 to -1 read
        // column 0 and columns 256 to 259 read column 255. Column -4 lands on the cell's first
        // pixel.
        const int w = image->s(), h = image->t();
        // the picture with its edge repeated around it
        for (int t = -kPad; t < h + kPad; ++t)
            for (int s = -kPad; s < w + kPad; ++s)
                rgbaAt(image, std::min(std::max(s, 0), w - 1), std::min(std::max(t, 0), h - 1),
                       atlas->data(c.x + kPad + s, c.y + kPad + t));
        const auto* meshVerts = dynamic_cast<const osg::Vec3Array*>(c.mesh->getVertexArray());
        const auto* meshUV = dynamic_cast<const osg::Vec2Array*>(c.mesh->getTexCoordArray(0));
        const auto* tris = static_cast<const osg::DrawElementsUInt*>(c.mesh->getPrimitiveSet(0));
        // Left before the member is marked as drawn, so this overlay draws itself and its cell
        // goes unused.
        if (!meshVerts || !meshUV || meshUV->size() != meshVerts->size())
            continue;
        m.drawn = true;
        // Compared in cull() to notice that the picture's pixels were changed afterwards.
        m.modified = image->getModifiedCount();
        m.firstVertex = static_cast<unsigned>(verts->size());
        m.vertices = static_cast<unsigned>(meshVerts->size());
        const osg::Vec3d offset =
            static_cast<osg::MatrixTransform*>(o->getChild(0))->getMatrix().getTrans() - _origin;
        for (size_t v = 0; v < meshVerts->size(); ++v) {
            // Just the translation of the overlay's matrix is applied. The sum is made in doubles
            // and cut to float once it is small.
            verts->push_back(osg::Vec3(osg::Vec3d((*meshVerts)[v]) + offset));
            _box.expandBy(verts->back());
            const osg::Vec2& st = (*meshUV)[v];
            // Maps the picture's 0 to 1 range into its cell, past the padding. A picture 256 wide
            // in the cell at x 264 runs from column 268 to 524, then divided by the atlas side.
            uvs->push_back(osg::Vec2((c.x + kPad + st.x() * w) / float(kAtlasSide),
                                     (c.y + kPad + st.y() * h) / float(height)));
            _alphas->push_back(osg::Vec2(o->getAlpha(), 0.0f));
        }
        m.firstIndex = static_cast<unsigned>(_indices->size());
        m.indices = static_cast<unsigned>(tris->size());
        // Mesh indices count from the mesh's own first vertex: with firstVertex 4, the triangle 0
        // 1 2 becomes 4 5 6.
        for (unsigned index : *tris)
            _indices->push_back(m.firstVertex + index);
    }
    _geometry = new osg::Geometry();
    _geometry->setVertexArray(verts.get());
    _geometry->setTexCoordArray(0, uvs.get(), osg::Array::BIND_PER_VERTEX);
    _geometry->setTexCoordArray(1, _alphas.get(), osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::Vec4Array> white = new osg::Vec4Array();
    white->push_back(osg::Vec4(1, 1, 1, 1));
    _geometry->setColorArray(white.get(), osg::Array::BIND_OVERALL);

    _state = new osg::StateSet();
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(atlas.get());
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    // The atlas height can be any number of rows; without this OSG could rescale the image to a
    // power of two and blur it.
    texture->setResizeNonPowerOfTwoHint(false);
    _state->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
    VirtualProgram* vp = VirtualProgram::getOrCreate(_state.get());
    vp->setFunction("oe_overlay_vertex", kBatchVertex, ShaderComp::LOCATION_VERTEX_MODEL, 0.0f);
    vp->setFunction("oe_overlay_color", kBatchColor, ShaderComp::LOCATION_FRAGMENT_COLORING, 0.0f);
}

// Has to be called with the model view above the overlay, before the overlay's own transform is
// applied, because the stored positions already contain that transform's translation. True means
// the batch draws the overlay in this frame.
bool OverlayBatch::cull(osgUtil::CullVisitor& cv, ImageOverlay* overlay, const osg::StateSet* shared)
{
    if (!cv.getFrameStamp() || !cv.getCurrentRenderBin())
        return false;
    std::lock_guard<std::mutex> hold(_mutex);
    auto it = _slot.find(overlay);
    if (it == _slot.end())
        return false;
    {
        const Member& m = _members[it->second];
        if (m.drawn && overlay->getImage() && overlay->getImage()->getModifiedCount() != m.modified)
            _dirty = true; // the picture was drawn into again
    }
    if (_dirty)
        gather();
    // gather() renumbers the members, so the slot found earlier no longer holds.
    it = _slot.find(overlay);
    if (it == _slot.end() || !_geometry.valid())
        return false;
    const Member& m = _members[it->second];
    if (!m.drawn)
        return false;
    // Each pair of cull visitor and render stage has its own draw, so cameras and views do not mix
    // their lists.
    osg::ref_ptr<BatchDraw>& draw = _draws[std::make_pair(&cv, cv.getCurrentRenderBin()->getStage())];
    if (!draw.valid())
        draw = new BatchDraw();
    const osg::Matrixd& modelView = *cv.getModelViewMatrix();
    const unsigned frame = cv.getFrameStamp()->getFrameNumber();
    if (draw->frame() != frame) {
        // The first overlay of this frame puts the batch into the draw, in
        // the state above the overlays; the others only join its list.
        draw->start(frame, _geometry.get(), _indices.get(), _box);
        draw->above = cv.getCurrentStateGraph();
        draw->modelView = modelView;
        // Moves the origin-relative vertices back into place. The large translation is combined
        // with the view in doubles, where the two mostly cancel for a nearby camera.
        osg::ref_ptr<osg::RefMatrix> matrix = new osg::RefMatrix(osg::Matrixd::translate(_origin) * modelView);
        cv.pushStateSet(shared);
        // Pushed after the shared state, so the batch's atlas and its shader functions of the same
        // names take precedence.
        cv.pushStateSet(_state.get());
        // The drawable is added by hand, so its box must be counted by hand too, or the computed
        // near and far planes could cut it off.
        cv.updateCalculatedNearFar(*matrix, *draw, false);
        // The eye looks along negative z, so z -500 becomes depth 500. This one value, from the
        // centre of the whole box, places the batch among the bin's other drawables.
        const double depth = -(_box.center() * (*matrix)).z();
        cv.addDrawableAndDepth(draw.get(), matrix.get(), float(depth));
        cv.popStateSet();
        cv.popStateSet();
    } else if (draw->above != cv.getCurrentStateGraph() || draw->modelView != modelView) {
        return false; // under other state or another transform: drawn on its own
    }
    // The overlay's own centre gives its depth, which orders it within the batch.
    draw->add(BatchDraw::Item{-(m.centre * modelView).z(), m.firstIndex, m.indices});
    return true;
}

} // namespace support
} // namespace Annotation
} // namespace earth
