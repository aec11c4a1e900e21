// A tile's pipes drawn and read back (pbuffer under Xvfb, Mesa llvmpipe):
// with their normals packed in signed bytes, as a placed tile keeps them,
// the tubes and boxes look as they do with the float normals they are
// built with, through the pipes' own shader program and through the fixed
// function pipeline alike.
#include "pipefixture.h"

#include "PipeTileLines.h"
#include "pixelview.h"

#include <osg/Geode>
#include <osg/Material>
#include <osg/PositionAttitudeTransform>
#include <osg/Program>
#include <osgDB/WriteFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace pipetest;

namespace {

const int kSize = 256;

// A pbuffer of the earth tests, looking at a pipe from a few metres.
struct View : earthtest::Pbuffer
{
    bool open(osg::Node* scene)
    {
        if (!Pbuffer::open(scene, kSize))
            return false;
        camera->setProjectionMatrixAsPerspective(25.0, 1.0, 0.5, 2000.0);
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        return true;
    }
    osg::ref_ptr<osg::Image> draw(const osg::Vec3d& eye, const osg::Vec3d& at)
    {
        camera->setViewMatrixAsLookAt(eye, at, osg::Vec3d(0, 0, 1));
        viewer.frame();
        return new osg::Image(*picture, osg::CopyOp::DEEP_COPY_ALL);
    }
};

// The fixture's leaf (x, y), counted from the south-west.
earth::GeoExtent leaf(int x, int y)
{
    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    return earth::GeoExtent(utm.get(), X0 + 1000 * x, Y0 + 1000 * y, X0 + 1000 * (x + 1), Y0 + 1000 * (y + 1));
}

// The middle of the first segment of each kind of look (tube, box) in a
// tile, in the tile's frame.
std::vector<osg::Vec3d> middles(osg::Node* tile)
{
    std::vector<osg::Vec3d> out(2);
    std::vector<bool> found(2, false);
    for (const ductnet::MergedCell& cell : ductnet::mergedCells(tile))
        for (osg::Geometry* g : cell.geometries) {
            const ductnet::PipeTileLines* lines = ductnet::PipeTileLines::of(g);
            const auto* v = static_cast<const osg::Vec3Array*>(g->getVertexArray());
            const unsigned n = lines->first[1] - lines->first[0];
            const int kind = n == 24 ? 1 : 0;
            if (found[kind])
                continue;
            osg::Vec3d middle;
            for (unsigned k = 0; k < n; ++k)
                middle += osg::Vec3d((*v)[k]) / double(n);
            out[kind] = middle + cell.place->getPosition();
            found[kind] = true;
        }
    if (!found[0] || !found[1])
        return {};
    return out;
}

struct Difference
{
    int drawn = 0, differing = 0, largest = 0;
};

Difference compare(const osg::Image& a, const osg::Image& b)
{
    Difference d;
    for (int t = 0; t < kSize; ++t)
        for (int s = 0; s < kSize; ++s) {
            const unsigned char *p = a.data(s, t), *q = b.data(s, t);
            d.drawn += p[0] + p[1] + p[2] > 0;
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(p[c]) - int(q[c])));
            d.differing += worst > 0;
            d.largest = std::max(d.largest, worst);
        }
    return d;
}

} // namespace

TEST(PipePixels, PackedNormalsDrawAsTheFloatOnes)
{
    fixture();
    // Both kinds of the fixture: the water kind's tubes, the sewer's boxes.
    osg::ref_ptr<osg::Group> built = new osg::Group;
    for (const char* key : {"water", "wushui"})
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                built->addChild(kind(key)->createNode(leaf(x, y)));
    const std::vector<osg::Vec3d> at = middles(built.get());
    ASSERT_EQ(at.size(), 2u);
    // The same scene again, its merged normals packed as a placed leaf's
    // (no map: nothing moves).
    osg::ref_ptr<osg::Group> packed =
        static_cast<osg::Group*>(built->clone(osg::CopyOp::DEEP_COPY_NODES | osg::CopyOp::DEEP_COPY_DRAWABLES |
                                              osg::CopyOp::DEEP_COPY_ARRAYS));
    const std::vector<ductnet::MergedCell> cells = ductnet::mergedCells(packed.get());
    ductnet::moveSegments(cells, {});
    int packedGeometries = 0;
    for (const ductnet::MergedCell& cell : cells)
        for (osg::Geometry* g : cell.geometries)
            packedGeometries += dynamic_cast<osg::Vec3bArray*>(g->getNormalArray()) != nullptr;
    ASSERT_GT(packedGeometries, 64);

    // Fixed function: no program, the viewer's head light on the kinds'
    // colours.
    auto fixedFunction = [](osg::Node* scene) {
        osg::ref_ptr<osg::Group> root = new osg::Group;
        root->addChild(scene);
        osg::StateSet* state = root->getOrCreateStateSet();
        state->setAttributeAndModes(new osg::Program, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        osg::ref_ptr<osg::Material> material = new osg::Material;
        material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
        state->setAttributeAndModes(material.get(), osg::StateAttribute::ON);
        state->setMode(GL_LIGHTING, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        return root;
    };
    struct Case
    {
        const char* name;
        osg::ref_ptr<osg::Node> before, after;
    };
    const Case cases[] = {{"program", built.get(), packed.get()},
                          {"fixed", fixedFunction(built.get()), fixedFunction(packed.get())}};
    for (const Case& c : cases)
        for (size_t look = 0; look < at.size(); ++look) {
            SCOPED_TRACE(std::string(c.name) + (look ? " box" : " tube"));
            // from the side and above, 5 m off: the section a third of the view
            const osg::Vec3d eye = at[look] + osg::Vec3d(-2.0, -3.0, 3.5);
            View floats, bytes;
            ASSERT_TRUE(floats.open(c.before.get())) << "no pbuffer on DISPLAY";
            ASSERT_TRUE(bytes.open(c.after.get()));
            const osg::ref_ptr<osg::Image> a = floats.draw(eye, at[look]), b = bytes.draw(eye, at[look]);
            const Difference d = compare(*a, *b);
            // kept in the fixture's folder, to be looked at
            const std::string file = std::string(c.name) + (look ? "_box" : "_tube");
            osgDB::writeImageFile(*a, file + "_float.png");
            osgDB::writeImageFile(*b, file + "_packed.png");
            RecordProperty(std::string(c.name) + (look ? "_box" : "_tube"),
                           std::to_string(d.drawn) + " drawn, " + std::to_string(d.differing) + " differ, largest " +
                               std::to_string(d.largest));
            EXPECT_GT(d.drawn, 3000); // the pipe fills much of the view
            // A byte a component moves a normal by up to 0.007: the shading
            // by a level of 255 here and there (at most 3 allowed).
            EXPECT_LE(d.largest, 3);
        }
}
