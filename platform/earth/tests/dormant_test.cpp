// What the tools that no factory creates call: ImageUtils::resizeImage
// against OpenCV's bilinear resize, and the track marker's icon and fields.
#include <earth/ImageUtils.h>
#include <earth/TrackNode.h>

#include <gtest/gtest.h>

#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/Geometry>
#include <osgText/Text>

#include "earthfixtures.h"

#include <random>

using namespace earth;
using namespace earth::Annotation;

namespace {

// channels has to agree with format: the test fills and compares s * t * channels bytes, while OSG
// sizes the buffer from format alone.
struct ResizeCase
{
    GLenum format;
    unsigned channels, s, t, newS, newT;
};

// OpenCV's INTER_LINEAR (pixel centres, edges held) on the same bytes.
std::string opencvResize(const std::string& bytes, const ResizeCase& c)
{
    // numpy's shape is rows, columns, channels, so t comes before s, while cv2.resize takes the
    // width first, so newS comes before newT. For a single channel cv2 drops the third axis, which
    // leaves the raw bytes the same. Rows go over in memory order, so neither side flips the
    // image.
    const QString script = QString("import sys, numpy as np, cv2\n"
                                   "a = np.frombuffer(sys.stdin.buffer.read(), np.uint8).reshape(%1, %2, %3)\n"
                                   "b = cv2.resize(a, (%4, %5), interpolation=cv2.INTER_LINEAR)\n"
                                   "sys.stdout.buffer.write(np.ascontiguousarray(b).tobytes())\n")
                               .arg(c.t)
                               .arg(c.s)
                               .arg(c.channels)
                               .arg(c.newS)
                               .arg(c.newT);
    bool ok = false;
    const std::string out = earthtest::runTool("/usr/bin/python3", {"-c", script}, bytes, &ok);
    return ok ? out : std::string();
}

class Resize : public ::testing::TestWithParam<ResizeCase>
{
};

// Runs both resizers on the same noise and bounds the largest difference over all bytes, so one
// bad pixel at an edge fails the case.
TEST_P(Resize, BilinearMatchesOpenCV)
{
    const ResizeCase& c = GetParam();
    osg::ref_ptr<osg::Image> image = new osg::Image();
    // Packing 1 leaves no padding after a row: 37 RGB pixels take 111 bytes, not 112. The fill
    // loop and the string for the peer both count on one unbroken block.
    image->allocateImage(c.s, c.t, 1, c.format, GL_UNSIGNED_BYTE, 1);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (unsigned i = 0; i < c.s * c.t * c.channels; ++i)
        image->data()[i] = static_cast<unsigned char>(random() & 0xff);

    osg::ref_ptr<osg::Image> out;
    ASSERT_TRUE(ImageUtils::resizeImage(image.get(), c.newS, c.newT, out, 0, true));
    ASSERT_EQ(out->s(), int(c.newS));
    ASSERT_EQ(out->t(), int(c.newT));
    EXPECT_EQ(out->getPixelFormat(), c.format);

    const std::string peer =
        opencvResize(std::string(reinterpret_cast<const char*>(image->data()), c.s * c.t * c.channels), c);
    // A failed tool run comes back as an empty string and stops here, before the loop indexes into
    // it.
    ASSERT_EQ(peer.size(), size_t(c.newS * c.newT * c.channels));
    int worst = 0;
    // x counts bytes, not pixels. The output's rows are found through data(0, y), which allows for
    // row padding, while the peer's bytes are packed and need their offset worked out.
    for (unsigned y = 0; y < c.newT; ++y)
        for (unsigned x = 0; x < c.newS * c.channels; ++x)
            worst = std::max(worst, std::abs(int(out->data(0, y)[x]) -
                                             int(static_cast<unsigned char>(peer[(y * c.newS) * c.channels + x]))));
    EXPECT_LE(worst, 1); // OpenCV weights in fixed point
}

// The first case enlarges, the second shrinks both ways, and the third grows in s (5 to 13) while
// it shrinks in t (7 to 3).
INSTANTIATE_TEST_SUITE_P(Images, Resize,
                         ::testing::Values(ResizeCase{GL_RGBA, 4, 16, 12, 400, 400}, // the track icon's size
                                           ResizeCase{GL_RGB, 3, 37, 23, 16, 10},
                                           ResizeCase{GL_LUMINANCE, 1, 5, 7, 13, 3}));

// GoogleTest registers this under the plain suite name Resize and the parameterized cases under
// Images/Resize, so the shared name doesn't mix two fixture classes in one suite.
TEST(Resize, NearestTakesThePixelUnderEachCentreAndBadInputLeavesTheOutput)
{
    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(2, 2, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1);
    const unsigned char v[4] = {10, 20, 30, 40};
    std::copy(v, v + 4, image->data());
    osg::ref_ptr<osg::Image> out;
    ASSERT_TRUE(ImageUtils::resizeImage(image.get(), 4, 4, out, 0, false));
    // Output centres fall at (i + 0.5) * 2 / 4 = 0.25, 0.75, 1.25 and 1.75 in source pixels, so
    // the indices are 0, 0, 1, 1 and each source pixel becomes a 2 by 2 block.
    const unsigned char want[16] = {10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out->data()[i], want[i]) << i;

    // The second reference keeps the first result alive, so a new image could not turn up at the
    // same address and pass the comparison below.
    osg::ref_ptr<osg::Image> kept = out;
    EXPECT_FALSE(ImageUtils::resizeImage(nullptr, 400, 400, out)); // an icon that could not be read
    EXPECT_FALSE(ImageUtils::resizeImage(image.get(), 0, 4, out));
    EXPECT_FALSE(ImageUtils::resizeImage(image.get(), 4, 4, out, 3)); // no such mipmap level
    EXPECT_EQ(out.get(), kept.get());
}

std::string utf8(const osgText::Text* text) { return text->getText().createUTF8EncodedString(); }

// Gives the last geometry with a texture on unit 0, or null. The pointer is borrowed from the
// scene, so the node must outlive it.
const osg::Geometry* iconOf(osg::Node* node)
{
    struct Find : osg::NodeVisitor
    {
        // Visiting all children also reaches those that a switch or a level of detail would hide.
        Find() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geode& geode) override
        {
            for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
                if (const osg::Geometry* g = geode.getDrawable(i)->asGeometry())
                    if (g->getStateSet() && g->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE))
                        found = g;
        }
        const osg::Geometry* found = nullptr;
    } find;
    node->accept(find);
    return find.found;
}

TEST(TrackNode, FieldsAreTheMarkersOwnAndUnknownNamesChangeNothing)
{
    osg::ref_ptr<osgText::Text> callSign = new osgText::Text();
    callSign->setCharacterSize(14.0f);
    callSign->setPosition(osg::Vec3(0, -30, 0));
    TrackNodeFieldSchema schema;
    schema["name"] = TrackNodeField(callSign.get(), false);
    schema["speed"] = TrackNodeField(new osgText::Text());

    osg::ref_ptr<osg::Image> icon = new osg::Image();
    // The pixels are never filled in; only the size and identity of the resized image are checked.
    icon->allocateImage(16, 12, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    osg::ref_ptr<osg::Image> resized;
    ASSERT_TRUE(ImageUtils::resizeImage(icon.get(), 400, 400, resized, 0, true));

    const GeoPoint at(SpatialReference::get("wgs84"), 110.0, 35.0, 0.0, ALTMODE_ABSOLUTE);
    // Both markers are built from one schema, so if they used its Text objects directly, the name
    // set on b would show up on a.
    osg::ref_ptr<TrackNode> a = new TrackNode(at, resized.get(), schema);
    osg::ref_ptr<TrackNode> b = new TrackNode(at, resized.get(), schema);
    a->setFieldValue("name", "航迹 1");
    a->setFieldValue("speed", "320 km/h");
    b->setFieldValue("name", "dassd");
    a->setFieldValue("heading", "90"); // not in the schema

    ASSERT_NE(a->getField("name"), nullptr);
    EXPECT_EQ(utf8(a->getField("name")), "航迹 1");
    EXPECT_EQ(utf8(a->getField("speed")), "320 km/h");
    EXPECT_EQ(utf8(b->getField("name")), "dassd");
    EXPECT_EQ(utf8(callSign.get()), ""); // the prototype stays as it was
    EXPECT_EQ(a->getField("name")->getPosition(), osg::Vec3(0, -30, 0));
    EXPECT_EQ(a->getField("name")->getCharacterHeight(), 14.0f);
    EXPECT_EQ(a->getField("heading"), nullptr);

    // the tool's marker: an empty schema, a value under the empty name
    osg::ref_ptr<TrackNode> marker = new TrackNode(at, resized.get(), TrackNodeFieldSchema());
    marker->setFieldValue("", "dassd");
    EXPECT_EQ(marker->getField(""), nullptr);
    EXPECT_EQ(marker->getIconImage(), resized.get());
    const osg::Geometry* quad = iconOf(marker.get());
    ASSERT_NE(quad, nullptr);
    const osg::BoundingBox box = quad->getBoundingBox(); // the icon at its pixel size
    EXPECT_FLOAT_EQ(box.xMax() - box.xMin(), 400.0f);
    EXPECT_FLOAT_EQ(box.yMax() - box.yMin(), 400.0f);

    osg::Vec3d world, want;
    ASSERT_TRUE(marker->getWorldPosition(world));
    // The converter takes latitude first and in radians, while GeoPoint above takes longitude
    // first and in degrees. The result may differ by one centimetre.
    osg::EllipsoidModel().convertLatLongHeightToXYZ(osg::DegreesToRadians(35.0), osg::DegreesToRadians(110.0), 0.0,
                                                    want.x(), want.y(), want.z());
    EXPECT_LT((world - want).length(), 0.01);

    // no icon (it could not be read): a marker all the same
    osg::ref_ptr<TrackNode> bare = new TrackNode(at, nullptr, TrackNodeFieldSchema());
    EXPECT_EQ(iconOf(bare.get()), nullptr);
}

} // namespace
