// The earth manipulator, viewpoints, HUD controls, fonts, place labels and
// shader composition, without GL.
#include <earth/Controls.h>
#include <earth/EarthManipulator.h>
#include <earth/GLUtils.h>
#include <earth/PlaceNode.h>
#include <earth/VirtualProgram.h>

#include <osg/CoordinateSystemNode>
#include <osg/LineWidth>
#include <osg/Point>
#include <osgText/Font>
#include <osgText/Text>

#include <gtest/gtest.h>

#include "earthfixtures.h"

using namespace earth;
using Util::EarthManipulator;
using GEA = osgGA::GUIEventAdapter;

namespace {

// handle() and home() need an adapter, and its three functions are pure virtual in OSG. Nothing is
// drawn here, so the requests are dropped.
struct Actions : osgGA::GUIActionAdapter
{
    void requestRedraw() override {}
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
};

// Angles and positions are in degrees, where 1e-6 is about 0.1 m on the ground; the range is
// compared to a millimetre. The height of the focal point is not compared.
void expectViewpoint(const Viewpoint& got, double lon, double lat, double heading, double pitch, double range)
{
    EXPECT_NEAR(got.focalPoint().x(), lon, 1e-6);
    EXPECT_NEAR(got.focalPoint().y(), lat, 1e-6);
    EXPECT_NEAR(got.getHeading(), heading, 1e-6);
    EXPECT_NEAR(got.getPitch(), pitch, 1e-6);
    EXPECT_NEAR(got.getRange(), range, 1e-3);
}

// OSG returns radians with the latitude first. The result is in degrees with x as longitude and y
// as latitude, the order viewpoints use, and z as the height above the ellipsoid.
osg::Vec3d geodetic(const osg::Vec3d& world)
{
    osg::EllipsoidModel em;
    double lat, lon, h;
    em.convertXYZToLatLongHeight(world.x(), world.y(), world.z(), lat, lon, h);
    return osg::Vec3d(osg::RadiansToDegrees(lon), osg::RadiansToDegrees(lat), h);
}

} // namespace

// Compares viewpoints with the camera matrix in both directions. No terrain is loaded, so the
// ground is the bare ellipsoid.
TEST(EarthManipulator, ViewpointsMatricesAndBack)
{
    osg::ref_ptr<EarthManipulator> m = new EarthManipulator();
    m->setViewpoint(Viewpoint("", 116.4, 39.9, 0.0, 0.0, -90.0, 1000000.0));
    expectViewpoint(m->getViewpoint(), 116.4, 39.9, 0.0, -90.0, 1000000.0);
    // looking straight down: the eye is a million metres above the focal point
    osg::Vec3d eye = geodetic(m->getMatrix().getTrans());
    // At pitch -90 the eye stands on the vertical through the focal point, so longitude and
    // latitude are unchanged and the height equals the range.
    EXPECT_NEAR(eye.x(), 116.4, 1e-6);
    EXPECT_NEAR(eye.y(), 39.9, 1e-6);
    EXPECT_NEAR(eye.z(), 1000000.0, 0.05);

    // heading 90 looks east, so the eye stands west of the focal point
    m->setViewpoint(Viewpoint("", 116.4, 39.9, 0.0, 90.0, -45.0, 50000.0));
    eye = geodetic(m->getMatrix().getTrans());
    // At 45 degrees the eye rises about 50000 x 0.707 = 35355 m, plus a little for the curve of
    // the earth, hence the bound of 30000.
    EXPECT_LT(eye.x(), 116.4);
    EXPECT_NEAR(eye.y(), 39.9, 0.01);
    EXPECT_GT(eye.z(), 30000.0);

    // a matrix taken back gives the same viewpoint
    const osg::Matrixd matrix = m->getMatrix();
    // A new manipulator has no earlier viewpoint to fall back on. The matrix holds only the eye
    // and the view direction, so the range of 50000 must be recovered from the point where the
    // line of sight meets the ground.
    osg::ref_ptr<EarthManipulator> other = new EarthManipulator();
    other->setByMatrix(matrix);
    expectViewpoint(other->getViewpoint(), 116.4, 39.9, 90.0, -45.0, 50000.0);
    EXPECT_TRUE(other->getInverseMatrix() == osg::Matrixd::inverse(matrix) ||
                (other->getMatrix().getTrans() - matrix.getTrans()).length() < 1e-3);
}

TEST(EarthManipulator, TransitionsHomeRangeAndBindings)
{
    osg::ref_ptr<EarthManipulator> m = new EarthManipulator();
    Actions aa;
    // Sends a FRAME event with a time chosen by the test, so transitions advance without a real
    // clock or a viewer.
    auto frame = [&](double t) {
        osg::ref_ptr<GEA> ea = new GEA();
        ea->setEventType(GEA::FRAME);
        ea->setTime(t);
        m->handle(*ea, aa);
    };
    m->getSettings()->setArcViewpointTransitions(true);
    m->setViewpoint(Viewpoint("", 0.0, 0.0, 0.0, 0.0, -90.0, 1e6));
    // The second argument is the duration in seconds. The first frame event starts the clock at
    // 10.0, so 11.5 is the middle and 13.1 is just past the end at 13.0.
    m->setViewpoint(Viewpoint("", 100.0, 30.0, 0.0, 0.0, -90.0, 2e6), 3.0);
    EXPECT_TRUE(m->isSettingViewpoint());
    frame(10.0);
    frame(11.5);
    const Viewpoint mid = m->getViewpoint();
    EXPECT_GT(mid.focalPoint().x(), 1.0);
    EXPECT_LT(mid.focalPoint().x(), 99.0);
    EXPECT_GT(mid.getRange(), 2e6); // arced above both ends
    frame(13.1);
    EXPECT_FALSE(m->isSettingViewpoint());
    expectViewpoint(m->getViewpoint(), 100.0, 30.0, 0.0, -90.0, 2e6);

    // the distance range limits every viewpoint
    m->getSettings()->setMinMaxDistance(0.0, 66666666.0);
    // Asks for more than the maximum just set. The range must come back as exactly that limit, and
    // the viewpoint must not be rejected.
    m->setViewpoint(Viewpoint("", 100.0, 30.0, 0.0, 0.0, -90.0, 1e9));
    EXPECT_DOUBLE_EQ(m->getViewpoint().getRange(), 66666666.0);

    // home
    m->setHomeViewpoint(Viewpoint("", 109.0, 32.0, 10.0, 0.0, -90.0, 20928182.0), 0.0);
    // home() uses the viewpoint stored above with a duration of 0, so it applies at once and needs
    // no frame events. The 10.0 in that viewpoint is the focal height; the heading is 0.
    osg::ref_ptr<GEA> ea = new GEA();
    m->home(*ea, aa);
    expectViewpoint(m->getViewpoint(), 109.0, 32.0, 0.0, -90.0, 20928182.0);

    // bindings: the wheel zooms; a double click bound to nothing does nothing
    osg::ref_ptr<GEA> scroll = new GEA();
    scroll->setEventType(GEA::SCROLL);
    scroll->setScrollingMotion(GEA::SCROLL_UP);
    EXPECT_TRUE(m->handle(*scroll, aa));
    // One wheel step up multiplies the range by 0.8, which gives 16742545.6 m here.
    EXPECT_NEAR(m->getViewpoint().getRange(), 20928182.0 * 0.8, 1e-3);
    m->getSettings()->bindMouseDoubleClick(EarthManipulator::ACTION_NULL, GEA::LEFT_MOUSE_BUTTON);
    osg::ref_ptr<GEA> dbl = new GEA();
    dbl->setEventType(GEA::DOUBLECLICK);
    dbl->setButton(GEA::LEFT_MOUSE_BUTTON);
    // False leaves the event to other handlers, and the range below must be the same as before.
    EXPECT_FALSE(m->handle(*dbl, aa));
    EXPECT_NEAR(m->getViewpoint().getRange(), 20928182.0 * 0.8, 1e-3);
    // Binding the left button anew must not touch the right one, which still zooms out on a double
    // click.
    EXPECT_EQ(m->getSettings()->getAction(EarthManipulator::EVENT_MOUSE_DOUBLE_CLICK, GEA::RIGHT_MOUSE_BUTTON, 0),
              EarthManipulator::ACTION_ZOOM_OUT);
    // Pins the numeric value, so adding an action ahead of this one in the enumeration fails here.
    EXPECT_EQ(static_cast<int>(EarthManipulator::ACTION_EARTH_DRAG), 16);
}

// Plays the same gesture twice, first marked as handled by someone else and then not. The second
// pass proves that the gesture would move the view if nobody had taken it.
TEST(EarthManipulator, LeavesEventsAnotherHandlerTookAlone)
{
    osg::ref_ptr<EarthManipulator> m = new EarthManipulator();
    Actions aa;
    const Viewpoint start("", 110.0, 30.0, 0.0, 0.0, -60.0, 1e6);
    auto mouse = [&](GEA::EventType type, float x, float y, bool handled) {
        osg::ref_ptr<GEA> ea = new GEA();
        ea->setEventType(type);
        // With an input range of -1 to 1 the positions passed in are already normalised, and 0, 0
        // is the centre of the window.
        ea->setInputRange(-1, -1, 1, 1);
        ea->setX(x);
        ea->setY(y);
        ea->setButton(GEA::LEFT_MOUSE_BUTTON);
        // On release the button is already up, so the mask is empty, while push and drag carry the
        // left button.
        ea->setButtonMask(type == GEA::RELEASE ? 0 : GEA::LEFT_MOUSE_BUTTON);
        ea->setHandled(handled);
        return m->handle(*ea, aa);
    };
    auto scroll = [&](bool handled) {
        osg::ref_ptr<GEA> ea = new GEA();
        ea->setEventType(GEA::SCROLL);
        ea->setScrollingMotion(GEA::SCROLL_UP);
        ea->setHandled(handled);
        return m->handle(*ea, aa);
    };
    // a dragger took the press and the drag (buttons still down): no pan, no zoom
    for (const bool handled : {true, false}) {
        SCOPED_TRACE(handled ? "handled" : "not handled");
        m->setViewpoint(start);
        mouse(GEA::PUSH, 0.0f, 0.0f, handled);
        bool taken = false;
        // Four steps lead to 0.4, 0.2. The release follows at that same point and so adds no
        // movement of its own.
        for (int k = 1; k <= 4; ++k)
            taken |= mouse(GEA::DRAG, 0.1f * k, 0.05f * k, handled);
        mouse(GEA::RELEASE, 0.4f, 0.2f, handled);
        taken |= scroll(handled);
        const Viewpoint after = m->getViewpoint();
        // Adds up the changes in degrees and the change of range as a fraction of 1e6, so that
        // metres do not swamp the angles. A zoom from 1e6 to 800000 counts as 0.2.
        const double moved = std::fabs(after.focalPoint().x() - 110.0) + std::fabs(after.focalPoint().y() - 30.0) +
                             std::fabs(after.getHeading()) + std::fabs(after.getPitch() + 60.0) +
                             std::fabs(after.getRange() - 1e6) / 1e6;
        // When handled, all four drags and the scroll must return false. Otherwise at least one
        // must return true.
        EXPECT_EQ(taken, !handled);
        if (handled)
            expectViewpoint(after, 110.0, 30.0, 0.0, -60.0, 1e6);
        else
            EXPECT_GT(moved, 0.01);
    }
}

// Places two labels in an 800 x 600 canvas and checks the resulting positions, which are measured
// from the lower left corner.
TEST(Controls, LabelsLayOutByAlignmentSizeAndMargin)
{
    using namespace Util::Controls;
    osg::ref_ptr<ControlCanvas> canvas = new ControlCanvas();
    osg::ref_ptr<LabelControl> position = new LabelControl("", 18.0f, osg::Vec4f(1, 1, 1, 1));
    position->setHorizAlign(Control::ALIGN_RIGHT);
    position->setVertAlign(Control::ALIGN_BOTTOM);
    position->setSize(220, 10);
    position->setBackColor(osg::Vec4f(0, 0, 0.5f, 0));
    osg::ref_ptr<LabelControl> scale = new LabelControl("", 18.0f);
    scale->setHorizAlign(Control::ALIGN_LEFT);
    scale->setVertAlign(Control::ALIGN_BOTTOM);
    scale->setSize(10, 10);
    scale->setMargin(Control::SIDE_BOTTOM, 20);
    scale->setMargin(Control::SIDE_LEFT, 50);
    canvas->addControl(scale.get());
    canvas->addControl(position.get());
    // A null control is ignored, so the count stays at 2.
    canvas->addControl(nullptr);
    EXPECT_EQ(canvas->getNumControls(), 2u);
    canvas->setViewportSize(800, 600);
    // Aligned right, the 220 wide label starts at 800 - 220 = 580, with no margin below it. The
    // left label is moved by its margins alone, to 50, 20.
    EXPECT_EQ(position->position(), osg::Vec2f(580, 0));
    EXPECT_EQ(scale->position(), osg::Vec2f(50, 20));
    position->setText("B:30.000000  L:110.000000  H:12.00");
    EXPECT_EQ(position->text(), "B:30.000000  L:110.000000  H:12.00");
}

TEST(Fonts, WindowsCjkNamesFindDebiansFontAndMissingFontsAreLogged)
{
    using namespace Util::Controls;
    // Mixes file names in both cases, a Chinese and a Latin family name and a full Windows path,
    // all of which must lead to the same font file.
    const char* cjk[] = {"simhei.ttf", "微软雅黑", "YouYuan", "SIMSUN.TTC", "C:\\Windows\\Fonts\\msyh.ttf"};
    for (const char* name : cjk) {
        SCOPED_TRACE(name);
        // A new capture for each name, so that a message logged for one name cannot fail the next.
        earthtest::OsgLogCapture log;
        osg::ref_ptr<LabelControl> label = new LabelControl("中国", 18.0f);
        label->setFont(name);
        const osgText::Font* font = label->getTextDrawable()->getFont();
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->getFileName().find("wqy-microhei"), std::string::npos) << font->getFileName();
        EXPECT_FALSE(log.contains("not found"));
    }
    // plain osgText reads, as plug-ins make them, find the same font
    osg::ref_ptr<osgText::Font> direct = osgText::readRefFontFile("simhei.ttf");
    ASSERT_TRUE(direct.valid());
    EXPECT_NE(direct->getFileName().find("wqy-microhei"), std::string::npos) << direct->getFileName();

    // an installed family by its name
    osg::ref_ptr<LabelControl> label = new LabelControl("x");
    label->setFont("DejaVu Sans");
    ASSERT_NE(label->getTextDrawable()->getFont(), nullptr);
    EXPECT_NE(label->getTextDrawable()->getFont()->getFileName().find("DejaVuSans"), std::string::npos);

    // a font that is nowhere: one log line, and the font in use stays
    earthtest::OsgLogCapture log;
    // The label must keep this very font object, so the pointers are compared and not the file
    // names.
    const osgText::Font* before = label->getTextDrawable()->getFont();
    label->setFont("no-such-font.ttf");
    EXPECT_EQ(label->getTextDrawable()->getFont(), before);
    EXPECT_TRUE(log.contains("font \"no-such-font.ttf\" not found"));
}

// Compares the position at which the node is drawn with the world point computed from its
// geographic position. The altitude is absolute, so no terrain is needed.
TEST(PlaceNode, SitsAtItsGeographicPoint)
{
    Symbology::Style style;
    // getOrCreate() makes the symbol on this call and must return the same one on the next, so
    // size and font end up together.
    style.getOrCreate<Symbology::TextSymbol>()->size() = 16;
    style.getOrCreate<Symbology::TextSymbol>()->font() = "simhei.ttf";
    const SpatialReference* wgs = SpatialReference::get("wgs84");
    osg::ref_ptr<Annotation::PlaceNode> place =
        new Annotation::PlaceNode(GeoPoint(wgs, 114.14, 22.423, 0, ALTMODE_ABSOLUTE), "香港", style);
    EXPECT_EQ(place->getText(), "香港");
    osg::Vec3d world;
    ASSERT_TRUE(place->getPosition().toWorld(world));
    osg::Vec3d drawn;
    ASSERT_TRUE(place->getWorldPosition(drawn));
    EXPECT_NEAR((drawn - world).length(), 0.0, 1e-6);
    EXPECT_FLOAT_EQ(style.get<Symbology::TextSymbol>()->size(), 16.0f);
}

TEST(VirtualProgram, ComposesWithoutGL)
{
    using namespace ShaderComp;
    osg::ref_ptr<osg::StateSet> ss = new osg::StateSet();
    // get() only looks and gives null on an empty state set. getOrCreate() attaches a program, and
    // a second call must return the same object.
    EXPECT_EQ(VirtualProgram::get(ss.get()), nullptr);
    VirtualProgram* vp = VirtualProgram::getOrCreate(ss.get());
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(VirtualProgram::getOrCreate(ss.get()), vp);
    EXPECT_EQ(vp->getMask(), 0xffffffffu);

    std::vector<std::string> vertex, fragment;
    VirtualProgram::compose({vp}, vertex, fragment);
    EXPECT_TRUE(vertex.empty()); // no functions: fixed function
    EXPECT_TRUE(fragment.empty());

    earthtest::OsgLogCapture log;
    // This source brings its own #version line and the next one does not, so compose() has to cope
    // with it. GLSL allows the directive only ahead of all other code, hence the check that each
    // result has it once, at the very start.
    vp->setFunction("clipplane", "#version 330 compatibility\nvoid clipplane(inout vec4 v) {}\n", LOCATION_VERTEX_CLIP);
    vp->setFunction("tess", "void tess(inout vec4 v) {}\n", LOCATION_TESS_CONTROL);
    VirtualProgram::compose({vp}, vertex, fragment);
    ASSERT_EQ(vertex.size(), 2u); // main and clipplane
    ASSERT_EQ(fragment.size(), 1u);
    for (const auto* list : {&vertex, &fragment})
        for (const std::string& s : *list) {
            EXPECT_EQ(s.find("#version 330 compatibility\n"), 0u) << s;
            EXPECT_EQ(s.find("#version", 1), std::string::npos) << s;
        }
    // The generated main comes first in the list and calls the function by its name.
    EXPECT_NE(vertex[0].find("clipplane(vertex);"), std::string::npos);
    EXPECT_EQ(vertex[0].find("tess"), std::string::npos);
    EXPECT_TRUE(log.contains("\"tess\" at location 3 is not supported"));

    // The function at the unsupported location is left out of the composed shaders but stays
    // registered, so the first removal succeeds. The second finds nothing, and clipplane alone
    // remains.
    EXPECT_TRUE(vp->removeShader("tess"));
    EXPECT_FALSE(vp->removeShader("tess"));
    EXPECT_EQ(vp->getNumFunctions(), 1u);
    vp->setShaderLogging(false, "shadersff.txt");
    EXPECT_FALSE(vp->getShaderLogging());
}

TEST(GLUtils, GlobalDefaultsUndoWhatParentsSet)
{
    osg::ref_ptr<osg::StateSet> ss = new osg::StateSet();
    // Starts from values that differ from the defaults, so the test fails if they are left alone.
    // No point size is set, so that attribute has to be added by the call.
    ss->setAttributeAndModes(new osg::LineWidth(4.0f));
    ss->setMode(GL_LINE_STIPPLE, osg::StateAttribute::ON);
    GLUtils::setGlobalDefaults(ss.get());
    // A null state set must be accepted without effect.
    GLUtils::setGlobalDefaults(nullptr);
    auto* width = dynamic_cast<osg::LineWidth*>(ss->getAttribute(osg::StateAttribute::LINEWIDTH));
    auto* point = dynamic_cast<osg::Point*>(ss->getAttribute(osg::StateAttribute::POINT));
    ASSERT_NE(width, nullptr);
    ASSERT_NE(point, nullptr);
    EXPECT_FLOAT_EQ(width->getWidth(), 1.0f);
    EXPECT_FLOAT_EQ(point->getSize(), 1.0f);
    EXPECT_EQ(ss->getMode(GL_LINE_STIPPLE), osg::StateAttribute::OFF);
}
