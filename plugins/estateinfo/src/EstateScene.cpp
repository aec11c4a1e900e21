/*
 * Builds and alters the scene nodes for storeys and households. installClipProgram must run on a
 * node before setClipRange can move its two planes, because the range lives in uniforms on that
 * node's own state set. buildHouseholds reads a room file and turns each usable outline into a
 * floor and walls through makeTexturedFace, which in turn uses makePolygonGeometry and
 * makeFaceTexture. Nodes are returned as raw pointers by the face helpers, so the caller must
 * attach them or hold them in a ref_ptr.
 */
#include "EstateScene.h"

#include <earth/Feature.h>
#include <earth/FeatureSource.h>
#include <earth/Geometry.h>
#include <earth/Progress.h>
#include <earth/SpatialReference.h>
#include <earth/VirtualProgram.h>

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgUtil/Tessellator>

namespace estate {

namespace {

// gl_Position is declared as the composed main declares it: shaders of one
// stage must agree on its qualifiers.
const char* kClipShader = R"(#version 330 compatibility
invariant gl_Position;
uniform vec4 my_ClipPlane_up;
uniform vec4 my_ClipPlane_down;
void clipplane(inout vec4 vertex)
{
    gl_ClipDistance[0] = dot(my_ClipPlane_up, gl_Vertex);
    gl_ClipDistance[1] = dot(my_ClipPlane_down, gl_Vertex);
}
)";

} // namespace

void installClipProgram(osg::Node* node)
{
    if (!node)
        return;
    osg::StateSet* ss = node->getOrCreateStateSet();
    auto* vp = new earth::VirtualProgram(0xffffffffu);
    vp->setFunction("clipplane", kClipShader, earth::ShaderComp::LOCATION_VERTEX_CLIP, 1.0f);
    ss->setAttributeAndModes(vp, osg::StateAttribute::ON);
    // A vertex is kept where both dot products are at least 0. Here they are 1215 - z and z -
    // 1212, so z = 1213 gives 2 and 1 and stays, while z = 1216 gives -1 and is cut.
    ss->addUniform(new osg::Uniform("my_ClipPlane_up", osg::Vec4f(0, 0, -1, 1215)), osg::StateAttribute::ON);
    ss->addUniform(new osg::Uniform("my_ClipPlane_down", osg::Vec4f(0, 0, 1, -1212)), osg::StateAttribute::ON);
    // The distances written by the shader cut nothing until clipping is enabled for them, hence
    // one mode per plane.
    ss->setMode(0x3000, osg::StateAttribute::ON);
    ss->setMode(0x3001, osg::StateAttribute::ON);
}

bool setClipRange(osg::Node* node, float bottom, float top)
{
    osg::StateSet* ss = node ? node->getStateSet() : nullptr;
    osg::Uniform* up = ss ? ss->getUniform("my_ClipPlane_up") : nullptr;
    osg::Uniform* down = ss ? ss->getUniform("my_ClipPlane_down") : nullptr;
    // Both uniforms are checked before either is written, so a failed call leaves the range as it
    // was.
    if (!up || !down)
        return false;
    up->set(osg::Vec4f(0, 0, -1, top));
    // The bottom is negated because the plane computes z - bottom; the top enters the other plane
    // unchanged as top - z.
    down->set(osg::Vec4f(0, 0, 1, -bottom));
    return true;
}

osg::Geometry* makePolygonGeometry(const std::vector<osg::Vec3f>& points, bool textured)
{
    auto* geometry = new osg::Geometry;
    auto* vertices = new osg::Vec3Array;
    for (const osg::Vec3f& p : points)
        vertices->push_back(p + osg::Vec3f(0, 0, 0.1f));
    geometry->setVertexArray(vertices);
    // One polygon runs through all points in order. It may be concave, which OpenGL does not fill
    // correctly as a plain polygon, so the tessellator below splits it.
    auto* indices = new osg::DrawElementsUInt(osg::PrimitiveSet::POLYGON);
    for (unsigned i = 0; i < points.size(); ++i)
        indices->push_back(i);
    geometry->addPrimitiveSet(indices);
    if (textured) {
        const osg::Vec2f corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        auto* coords = new osg::Vec2Array;
        // Points after the fourth still get a coordinate, because per-vertex binding needs one
        // entry for each vertex.
        for (size_t i = 0; i < points.size(); ++i)
            coords->push_back(i < 4 ? corners[i] : osg::Vec2f(0, 0));
        geometry->setTexCoordArray(0, coords, osg::Array::BIND_PER_VERTEX);
    }
    osg::ref_ptr<osgUtil::Tessellator> tess = new osgUtil::Tessellator;
    tess->setBoundaryOnly(false);
    tess->setWindingType(osgUtil::Tessellator::TESS_WINDING_POSITIVE);
    tess->setTessellationType(osgUtil::Tessellator::TESS_TYPE_GEOMETRY);
    // This comes last because the tessellator rewrites the primitives from the finished vertex and
    // texture coordinate arrays.
    tess->retessellatePolygons(*geometry);
    return geometry;
}

osg::Texture2D* makeFaceTexture(const std::string& path)
{
    auto* texture = new osg::Texture2D;
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_R, osg::Texture::CLAMP_TO_EDGE);
    // When the picture cannot be read the texture is still returned, without an image, so callers
    // need no null check.
    if (osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(path))
        texture->setImage(image.get());
    return texture;
}

osg::Geode* makeTexturedFace(const std::vector<osg::Vec3f>& points, const std::string& texture,
                             const std::string& name)
{
    auto* geode = new osg::Geode;
    geode->setName(name);
    geode->addDrawable(makePolygonGeometry(points, !texture.empty()));
    if (!texture.empty())
        geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, makeFaceTexture(texture),
                                                                  osg::StateAttribute::ON);
    // Faces are seen from both sides, so neither the winding of the outline nor a view from inside
    // the room hides them.
    geode->getOrCreateStateSet()->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    return geode;
}

// When the source cannot be created or opened, the result has no boxes and the reason in error.
// Otherwise error stays empty, even if no room was usable.
RoomFile buildHouseholds(const std::string& roomFile, double bottom, double height,
                         const std::string& textureFolder)
{
    RoomFile out;
    earth::Drivers::OGRFeatureOptions options;
    options.name() = "buildings";
    options.url() = roomFile;
    options.buildSpatialIndex() = true;
    options.openWrite() = true;
    osg::ref_ptr<earth::Features::FeatureSource> source = earth::Features::FeatureSourceFactory::create(options);
    if (!source.valid()) {
        out.error = "no feature source";
        return out;
    }
    const earth::Status status = source->open();
    if (status.isError()) {
        out.error = status.message();
        return out;
    }
    if (const earth::Features::FeatureProfile* profile = source->getFeatureProfile())
        if (profile->getSRS())
            out.srsWkt = profile->getSRS()->getWKT();
    osg::ref_ptr<earth::ProgressCallback> progress = new earth::ProgressCallback;
    osg::ref_ptr<earth::Features::FeatureCursor> cursor =
        source->createFeatureCursor(earth::Symbology::Query(), progress.get());
    const std::string floorTexture = textureFolder + "/roomfloor.jpg";
    const std::string wallTexture = textureFolder + "/roomwall.jpg";
    // The counter also advances on a skipped room. If the second of three rooms has no outline,
    // the boxes are named "0" and "2".
    for (int counter = 0; cursor.valid() && cursor->hasMore(); ++counter) {
        osg::ref_ptr<earth::Features::Feature> feature = cursor->nextFeature();
        const earth::Symbology::Geometry* geometry = feature.valid() ? feature->getGeometry() : nullptr;
        if (!geometry || geometry->size() < 3) {
            ++out.skipped;
            continue;
        }
        std::vector<osg::Vec3f> points;
        // The offsets are subtracted in double, before narrowing: near 4373000 a float moves in
        // steps of 0.5, while the small remainder keeps its fraction. The file's own z is ignored
        // in favour of the storey bottom.
        for (const osg::Vec3d& p : *geometry)
            points.emplace_back(float(p.x() - kRoomOffsetX), float(p.y() - kRoomOffsetY), float(bottom));
        osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
        osg::ref_ptr<osg::Geode> floor = makeTexturedFace(points, floorTexture, "asdf");
        // The floor polygon is already raised by 0.1, so the centre's z is about bottom + 0.1 and
        // the model's floor ends up at z = 0 with the walls rising from it.
        const osg::Vec3d centre = floor->getBoundingBox().center();
        // This matrix holds the centring, so placing the box in the world belongs on a parent
        // transform; overwriting it here would lose the shift.
        transform->setMatrix(osg::Matrix::translate(-centre));
        transform->addChild(floor.get());
        const osg::Vec3f up(0, 0, float(height));
        for (size_t i = 0; i < points.size(); ++i) {
            // The modulo closes the ring: with four points the last wall runs from point 3 back to
            // point 0.
            const size_t j = (i + 1) % points.size();
            // The corners go bottom i, bottom j, top j, top i, matching the order of the texture
            // corners, so the picture stands upright and spans the wall once.
            transform->addChild(
                makeTexturedFace({points[i], points[j], points[j] + up, points[i] + up}, wallTexture, "asdf"));
        }
        // Adding the offsets back returns x and y to file coordinates; z was never shifted.
        out.boxes.push_back({std::to_string(counter), transform,
                             centre + osg::Vec3d(kRoomOffsetX, kRoomOffsetY, 0)});
    }
    return out;
}

// The caller keeps the material and passes the same one for every box and for both on and off. It
// is created at the first highlight, so switching off before that does nothing.
void setHouseholdHighlight(osg::Node* node, bool on, osg::ref_ptr<osg::Material>& material)
{
    if (!node)
        return;
    if (on) {
        if (!material.valid()) {
            material = new osg::Material;
            material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.04f, 0.7f, 0.988f, 1.0f));
        }
        // OVERRIDE lets the highlight win over materials set further down in the box.
        node->getOrCreateStateSet()->setAttributeAndModes(material.get(),
                                                          osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    } else if (material.valid() && node->getStateSet()) {
        node->getStateSet()->removeAttribute(material.get());
    }
}

} // namespace estate
