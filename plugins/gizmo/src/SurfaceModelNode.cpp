/*
 * Turns computed surface meshes into an OSG scene graph. createSurfaceModel goes through the
 * surface kinds in a fixed order and has surfaceGeode build one Geode per mesh, which takes its
 * colour from a tiny texture made by colourTexture. Vertices stay relative to the model origin,
 * and a single transform on top moves the whole model into place.
 */
#include "SurfaceModelNode.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Texture2D>

#include <cstdio>

namespace gizmo {

namespace {

// The four values are red, green, blue and alpha. Each is cut to its low 8 bits, so 256 would
// become 0 and the caller has to keep to 0..255.
osg::ref_ptr<osg::Texture2D> colourTexture(const std::array<int, 4>& colour)
{
    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    unsigned char* data = image->data();
    for (int texel = 0; texel < 4; ++texel)
        for (int c = 0; c < 4; ++c)
            data[texel * 4 + c] = static_cast<unsigned char>(colour[std::size_t(c)] & 0xff);
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_R, osg::Texture::CLAMP_TO_EDGE);
    return texture;
}

osg::ref_ptr<osg::Geode> surfaceGeode(const SurfaceMesh& mesh)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry();
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array();
    osg::ref_ptr<osg::Vec2Array> texCoords = new osg::Vec2Array();
    for (const Vec3& v : mesh.model) {
        vertices->push_back(osg::Vec3(float(v.x), float(v.y), float(v.z)));
        // All four texels are alike, so one coordinate in the middle gives every vertex the same
        // colour.
        texCoords->push_back(osg::Vec2(0.5f, 0.5f));
    }
    osg::ref_ptr<osg::DrawElementsUInt> triangles = new osg::DrawElementsUInt(GL_TRIANGLES);
    for (const auto& t : mesh.triangles)
        for (int i : t)
            triangles->push_back(unsigned(i));
    geometry->setVertexArray(vertices.get());
    geometry->setTexCoordArray(0, texCoords.get());
    geometry->addPrimitiveSet(triangles.get());
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->setName(mesh.name);
    geode->addDrawable(geometry.get());
    geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, colourTexture(mesh.colour).get(),
                                                              osg::StateAttribute::ON);
    // Without culling a surface shows from below as well as from above, whichever way its
    // triangles wind.
    geode->getOrCreateStateSet()->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    return geode;
}

} // namespace

osg::ref_ptr<osg::MatrixTransform> createSurfaceModel(const std::vector<SurfaceMesh>& meshes, const Vec3& origin,
                                                      const std::string& prefix)
{
    const SurfaceKind order[] = {SurfaceKind::Strip, SurfaceKind::Transitional, SurfaceKind::Approach,
                                 SurfaceKind::InnerHorizontal, SurfaceKind::Conical, SurfaceKind::OuterHorizontal};
    osg::ref_ptr<osg::Group> surfaces = new osg::Group();
    char originText[128];
    std::snprintf(originText, sizeof originText, "%.10f,%.10f,%.10f", origin.x, origin.y, origin.z);
    surfaces->setName(prefix + "_" + originText);
    for (SurfaceKind kind : order) {
        // A kind without meshes still adds an empty, unnamed group, so a child's index tells its
        // kind: 0 is Strip, 5 is OuterHorizontal. With several meshes of one kind the group ends
        // up with the last one's name.
        osg::ref_ptr<osg::Group> group = new osg::Group();
        for (const SurfaceMesh& mesh : meshes)
            if (mesh.kind == kind) {
                group->addChild(surfaceGeode(mesh).get());
                group->setName(mesh.name);
            }
        surfaces->addChild(group.get());
    }
    osg::ref_ptr<osg::MatrixTransform> model = new osg::MatrixTransform(osg::Matrixd::translate(origin.x, origin.y, origin.z));
    model->setName(prefix);
    model->addChild(surfaces.get());
    return model;
}

} // namespace gizmo
