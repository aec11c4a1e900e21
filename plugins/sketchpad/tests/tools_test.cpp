// The tools on a viewer without a window: what each click leaves in the
// activation's group, repeated points and double clicks in every plot
// tool, the measure labels and the clearing of "DRAW" groups.
#include "BasicTools.h"
#include "MeasureTools.h"
#include "PlotTools.h"

#include <engine/MessageCenter.h>
#include <globe/CXViewer.h>

#include <earth/Geometry.h>
#include <earth/Map.h>
#include <earth/MapNode.h>

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

#include <cmath>
#include <functional>
#include <memory>

using namespace sketchpad;
using earth::Annotation::FeatureNode;

namespace {

// Fixture that gives each test its own viewer and an empty map node. Tools are created with new
// inside the tests and driven by direct calls, so what a test sees is just what the tool left
// under the map node or in its own group.
class ToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewer = new CXViewer(nullptr);
        // The viewer gets its map node by hand. The groups of the tools appear as children of this
        // node, which is where the clearing tests look for them.
        viewer->m_mapNode = new earth::MapNode(new earth::Map());
    }
    void TearDown() override
    {
        // The commands go first, while the viewer they worked on still exists; only then does the
        // fixture drop its reference.
        e3d::MessageCenter::DestroyAllCommands();
        viewer = nullptr;
    }
    earth::MapNode* map() { return viewer->m_mapNode.get(); }
    // Activates the tool and delivers its pushed word as the hub does.
    void activate(DrawTool* tool, const std::string& word)
    {
        // Active() comes before the word, and tests keep this order. Each call leaves one more
        // group under the map node, even for a tool that is already active, and drawGroup() then
        // returns the newest, so earlier figures are no longer found through it.
        tool->Active();
        tool->OnMessage(word);
    }
    static std::vector<FeatureNode*> features(osg::Group* group)
    {
        std::vector<FeatureNode*> out;
        // Looks at direct children only and keeps their order, so index 0 is the node added first.
        // A null group gives an empty list.
        for (unsigned i = 0; group && i < group->getNumChildren(); ++i)
            if (auto* f = dynamic_cast<FeatureNode*>(group->getChild(i)))
                out.push_back(f);
        return out;
    }
    static bool finite(FeatureNode* node)
    {
        // Walks all parts of the geometry. A direction taken from two equal points has length
        // zero, and dividing by it gives NaN or infinity, which isfinite() catches. Height is not
        // looked at, and a geometry without points passes, so callers check the vertex count as
        // well.
        earth::Symbology::GeometryIterator parts(node->getFeature()->getGeometry());
        bool ok = true;
        while (parts.hasMore())
            for (const osg::Vec3d& p : *parts.next())
                ok = ok && std::isfinite(p.x()) && std::isfinite(p.y());
        return ok;
    }
    static int vertices(FeatureNode* node) { return node->getFeature()->getGeometry()->getTotalPointCount(); }

    osg::ref_ptr<CXViewer> viewer;
};

osg::Vec3d at(double x, double y)
{
    return osg::Vec3d(x, y, 0);
}

} // namespace

// Plays each plot tool with points that coincide, both between clicks and between a click and the
// cursor, the two ways a figure gets a side of length zero.
TEST_F(ToolsTest, PlotToolsTakeRepeatedPointsWithoutBrokenVertices)
{
    struct Case
    {
        // A factory rather than a tool, so each tool comes into being only when its own case runs.
        std::function<PlotTool*()> make;
        const char* word;
        std::vector<osg::Vec3d> clicks;  // with double clicks
        int nodes;                       // feature nodes in the group
        bool done;                       // the figure ended with its last click
    } cases[] = {
        {[] { return new DrawStraightArrow; }, "drawstraightarrow",
         {at(110, 30), at(110, 30), at(111, 30), at(111, 30), at(111, 31)}, 1, false},
        {[] { return new DrawDiagonalArrow; }, "drawdiagonalarrow",
         {at(110, 30), at(110, 30), at(111, 30), at(111, 30), at(111, 31)}, 1, false},
        {[] { return new DrawDoubleArrow; }, "drawdoublearrow",
         {at(110, 30), at(110.4, 30), at(110.4, 30), at(110.5, 30.6)}, 1, false},
        {[] { return new DrawGatherPlace; }, "drawgatheringplace", {at(110, 30), at(110, 30), at(111, 30)}, 1, true},
        {[] { return new DrawGeolune; }, "drawgeolune", {at(110, 30), at(112, 30), at(112, 30), at(111, 31)}, 1, true},
        {[] { return new ParallelSearch; }, "drawparallesearch",
         {at(110, 30), at(110, 30), at(112, 30), at(112.5, 31), at(112.5, 31)}, 1, false},
        {[] { return new SectorSearch; }, "drawsectorsearch", {at(110, 30), at(110, 30), at(111, 30)}, 1, true},
    };
    for (const Case& c : cases) {
        PlotTool* tool = c.make();
        activate(tool, c.word);
        for (const osg::Vec3d& p : c.clicks) {
            // For cases that end with their last click, the movePoint() after that click reaches a
            // tool with no open figure and must not start one.
            tool->addPoint(p);
            tool->movePoint(p);  // the cursor on the point just clicked
        }
        const std::vector<FeatureNode*> nodes = features(tool->drawGroup());
        ASSERT_EQ(int(nodes.size()), c.nodes) << c.word;
        for (FeatureNode* node : nodes) {
            EXPECT_TRUE(finite(node)) << c.word;
            // Guards against an empty or collapsed figure, which the finite() check alone would
            // let through.
            EXPECT_GT(vertices(node), 2) << c.word;
        }
        // This also shows that a repeated click is not counted. The gathering place ends at its
        // second point: with clicks at 110, 110 and 111, counting the repeat would end it at the
        // second click and the third would open a new figure, leaving a control point behind.
        EXPECT_EQ(tool->controlPoints().empty(), c.done) << c.word;
        // finish() also runs on figures that have already ended, and must leave the tool in state
        // 0, ready for the next one.
        tool->finish();
        EXPECT_TRUE(tool->controlPoints().empty());
        EXPECT_EQ(tool->state(), 0);
    }
}

TEST_F(ToolsTest, FiguresHaveTheirOutlines)
{
    auto* arrow = new DrawStraightArrow;
    activate(arrow, "drawstraightarrow");
    arrow->addPoint(at(0, 0));
    // One clicked point and the cursor are enough for a preview, so the node exists before the
    // second click.
    arrow->movePoint(at(10, 0));
    ASSERT_EQ(features(arrow->drawGroup()).size(), 1u);
    EXPECT_EQ(vertices(arrow->currentNode()), 7);  // the two-point preview
    auto* gather = new DrawGatherPlace;
    activate(gather, "drawgatheringplace");
    gather->addPoint(at(110, 30));
    gather->addPoint(at(111, 30));
    ASSERT_EQ(features(gather->drawGroup()).size(), 1u);
    // 6 anchors with 21 points from each to the next make 126, and the repeated first point closes
    // the ring at 127.
    EXPECT_EQ(vertices(features(gather->drawGroup())[0]), 6 * 21 + 1);
    // The second click ended the figure: the tool lets go of the node, but the node stays in the
    // group.
    EXPECT_EQ(gather->currentNode(), nullptr);
    auto* twin = new DrawDoubleArrow;
    activate(twin, "drawdoublearrow");
    for (const osg::Vec3d& p : {at(0, 0), at(4, 0), at(5, 6), at(-1, 6)})
        twin->addPoint(p);
    // Four points do not end this figure, so its node is still the current one.
    EXPECT_EQ(vertices(twin->currentNode()), 93);
}

TEST_F(ToolsTest, MeasuresLabelTheirPoints)
{
    auto* ground = new CMeasureGroundLine;
    activate(ground, "cmeasuregroundline");
    for (const osg::Vec3d& p : {at(110, 30), at(110.01, 30), at(110.01, 30.01)})
        ground->addPoint(p);
    std::vector<std::string> labels;
    for (unsigned i = 0; i < ground->drawGroup()->getNumChildren(); ++i)
        if (auto* l = dynamic_cast<earth::Annotation::PlaceNode*>(ground->drawGroup()->getChild(i)))
            labels.push_back(l->getText());
    // Three points give two labels, as the first has no distance. The second label is the running
    // total: 964.055 m along the parallel plus about 1113 m along the meridian is 2.077 km. The
    // unit changes from metres to kilometres between them.
    EXPECT_EQ(labels, (std::vector<std::string>{"964.055 米", "2.077 千米"}));
    EXPECT_EQ(ground->drawGroup()->getName(), "MEASURE");

    // Derived from the tool so the test can make the three calls of a right click in their order.
    struct AngleProbe : CMeasureAngle
    {
        // What the frame does on a right click while measuring.
        void rightClick(const osg::Vec3d& p)
        {
            addPoint(p);
            appendAgain(p);
            finish();
        }
        int labels()
        {
            int n = 0;
            for (unsigned i = 0; i < drawGroup()->getNumChildren(); ++i)
                n += dynamic_cast<earth::Annotation::PlaceNode*>(drawGroup()->getChild(i)) ? 1 : 0;
            return n;
        }
    };
    auto* angle = new AngleProbe;
    activate(angle, "measureangle");
    angle->addPoint(at(110.01, 30));
    angle->addPoint(at(110, 30));
    angle->addPoint(at(109, 29));  // a third left click counts for nothing
    angle->rightClick(at(110, 30.01));
    ASSERT_EQ(angle->labels(), 1);
    // A right click after one left click: the vertex is the arm's end, no angle, no label.
    angle->addPoint(at(110.01, 30));
    angle->rightClick(at(110, 30));
    // The one label is still that of the first angle; both runs share a group because the tool was
    // not activated again.
    EXPECT_EQ(angle->labels(), 1);
}

TEST_F(ToolsTest, ClearingRemovesEveryDrawGroupOnly)
{
    auto* line = new CDrawLine;
    auto* ground = new CMeasureGroundLine;
    activate(line, "drawLine");
    activate(ground, "cmeasuregroundline");
    activate(line, "drawLine");
    // Activating twice in a row puts two DRAW groups side by side. A forward walk that removes
    // children as it goes would step over the second of such a pair.
    activate(line, "drawLine");
    osg::ref_ptr<osg::Group> other = new osg::Group;
    other->setName("OTHER");
    map()->addChild(other.get());
    // Joins the names in child order and skips unnamed children, so other nodes of the map node do
    // not disturb the comparison.
    auto names = [&] {
        std::string s;
        for (unsigned i = 0; i < map()->getNumChildren(); ++i)
            if (!map()->getChild(i)->getName().empty())
                s += map()->getChild(i)->getName() + " ";
        return s;
    };
    EXPECT_EQ(names(), "DRAW MEASURE DRAW DRAW OTHER ");
    auto* clear = new DrawRemove;
    // The word alone does the clearing; the tool is not activated first.
    clear->OnMessage("drawRemove");
    EXPECT_EQ(names(), "MEASURE OTHER ");
}

TEST_F(ToolsTest, ButtonsSwitchToolsOnAndOff)
{
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    auto* line = new CDrawLine;
    auto* arrow = new DrawStraightArrow;
    auto* clear = new DrawRemove;
    for (e3d::ICommand* c : std::initializer_list<e3d::ICommand*>{line, arrow, clear})
        c->createselfUI(&bar, layout);
    // The buttons come back in the order they were created, which ties each index to its tool. The
    // count is asserted before they are indexed.
    const QList<QToolButton*> buttons = bar.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3);
    QToolButton *lineButton = buttons[0], *arrowButton = buttons[1], *clearButton = buttons[2];
    // Tool and button must agree: state 0 with the button checked is on, state 2 with it unchecked
    // is off. Testing only one of them would miss a button that no longer follows its tool.
    auto on = [](DrawTool* t, QToolButton* b) { return t->state() == 0 && b->isChecked(); };
    auto off = [](DrawTool* t, QToolButton* b) { return t->state() == 2 && !b->isChecked(); };
    lineButton->click();
    EXPECT_TRUE(on(line, lineButton));
    lineButton->click();  // its own button again: off
    EXPECT_TRUE(off(line, lineButton));
    lineButton->click();
    EXPECT_TRUE(on(line, lineButton));
    arrowButton->click();  // another tool: this one off, the next click brings it back
    EXPECT_TRUE(off(line, lineButton));
    EXPECT_TRUE(on(arrow, arrowButton));
    lineButton->click();
    EXPECT_TRUE(on(line, lineButton));
    lineButton->click();
    arrowButton->click();  // switched off by its own button, then left: two clicks
    lineButton->click();
    EXPECT_TRUE(off(line, lineButton));
    lineButton->click();
    EXPECT_TRUE(on(line, lineButton));
    clearButton->click();  // the clearing tool never stays checked
    EXPECT_FALSE(clearButton->isChecked());
    // Pressing the clearing button counts as going to another tool, so the line tool goes off too.
    EXPECT_TRUE(off(line, lineButton));
}

TEST_F(ToolsTest, PointLineCirclePolygonAndHeightLeaveTheirNodes)
{
    // Points: one point set per activation, each run after a placeholder;
    // the ocean layer comes once.
    auto* point = new DrawPoint;
    // Counted before the first activation, so the check after the second one can tell one added
    // layer from two.
    const unsigned layers = map()->getMap()->getNumLayers();
    activate(point, "DrawPoint");
    point->addPoint(at(110.5, 30.5));
    point->addPoint(at(110.6, 30.5));
    point->finish();
    point->addPoint(at(110.7, 30.5));
    ASSERT_NE(point->pointNode(), nullptr);
    const earth::Symbology::Geometry& set = *point->pointNode()->getFeature()->getGeometry();
    // Traced: placeholder, 110.5, 110.6, then after finish() a second placeholder and 110.7. The
    // second run appends to the same set, so the placeholders sit at 0 and 3.
    ASSERT_EQ(set.size(), 5u);
    EXPECT_EQ(set[0], osg::Vec3d(0, 0, -10000));
    EXPECT_EQ(set[3], osg::Vec3d(0, 0, -10000));
    EXPECT_EQ(set[4], at(110.7, 30.5));
    activate(point, "DrawPoint");
    EXPECT_EQ(map()->getMap()->getNumLayers(), layers + 1);

    // Polyline: the first click draws nothing, the second the line.
    auto* line = new CDrawLine;
    activate(line, "drawLine");
    line->addPoint(at(110, 30));
    EXPECT_TRUE(features(line->drawGroup()).empty());
    line->addPoint(at(110.1, 30));
    ASSERT_EQ(features(line->drawGroup()).size(), 1u);
    EXPECT_EQ(vertices(features(line->drawGroup())[0]), 2);

    // Circles: radius from the centre to the last point; the editor leaves at the end.
    auto* circle = new DrawCircle;
    activate(circle, "drawCircle");
    circle->addPoint(at(110, 30));
    circle->movePoint(at(110.01, 30));
    circle->finish();
    // A centre with no cursor movement still leaves a circle, with radius 0.
    circle->addPoint(at(111, 30));
    circle->finish();
    std::vector<earth::Annotation::CircleNode*> circles;
    for (unsigned i = 0; i < circle->drawGroup()->getNumChildren(); ++i)
        if (auto* c = dynamic_cast<earth::Annotation::CircleNode*>(circle->drawGroup()->getChild(i)))
            circles.push_back(c);
    ASSERT_EQ(circles.size(), 2u);
    // Two children for two circles means no editor is left in the group.
    EXPECT_EQ(circle->drawGroup()->getNumChildren(), 2u);
    // 0.01° of longitude at 30° N; the 5 m tolerance leaves room for the way the distance is
    // computed.
    EXPECT_NEAR(circles[0]->getRadius().as(earth::Units::METERS), 964.7, 5);  // on the ellipsoid
    EXPECT_EQ(circles[1]->getRadius().as(earth::Units::METERS), 0);

    // Polygon: every click redraws it; the end takes its editor away.
    auto* polygon = new DrawPolygon;
    activate(polygon, "drawPolygon");
    for (const osg::Vec3d& p : {at(110, 30), at(110.1, 30), at(110.1, 30.1)})
        polygon->addPoint(p);
    polygon->movePoint(at(110, 30.1));
    ASSERT_EQ(features(polygon->drawGroup()).size(), 2u);  // polygon and outline
    // Still three vertices after movePoint(): the cursor position is not part of the polygon node.
    EXPECT_EQ(vertices(features(polygon->drawGroup())[0]), 3);
    polygon->finish();
    // Counts only editors that still have children, so an emptied editor left in the group is
    // accepted.
    int editors = 0;
    for (unsigned i = 0; i < polygon->drawGroup()->getNumChildren(); ++i)
        editors += dynamic_cast<earth::Annotation::FeatureEditor*>(polygon->drawGroup()->getChild(i)) &&
                           polygon->drawGroup()->getChild(i)->asGroup()->getNumChildren() > 0
                       ? 1
                       : 0;
    EXPECT_EQ(editors, 0);

    // Height difference: one label at the second point.
    auto* height = new CMeasureHeight;
    activate(height, "measureheight");
    height->addPoint(osg::Vec3d(110, 30, 100));
    height->addPoint(osg::Vec3d(110.01, 30, -1400));
    std::vector<std::string> labels;
    for (unsigned i = 0; i < height->drawGroup()->getNumChildren(); ++i)
        if (auto* l = dynamic_cast<earth::Annotation::PlaceNode*>(height->drawGroup()->getChild(i)))
            labels.push_back(l->getText());
    // Second height minus first: -1400 - 100 = -1500. The sign is kept, the horizontal distance
    // plays no part, and the value stays in metres even beyond 1000.
    EXPECT_EQ(labels, std::vector<std::string>{"高差:-1500.000 米"});
}

namespace {

std::vector<std::string> labelTexts(osg::Group* group)
{
    std::vector<std::string> out;
    for (unsigned i = 0; group && i < group->getNumChildren(); ++i)
        if (auto* l = dynamic_cast<earth::Annotation::PlaceNode*>(group->getChild(i)))
            out.push_back(l->getText());
    return out;
}

// What the frame does on a right click while a polygon is collected.
struct AreaProbe : CMeasurePolygon
{
    void rightClick(const osg::Vec3d& p)
    {
        // The state goes to 2 before the point is added, so both addPoint() and finish() run with
        // the measurement marked as ending. finish() brings it back to 0.
        m_state = 2;
        addPoint(p);
        finish();
    }
    // A right click on the sky: no vertex.
    void rightClickOnSky()
    {
        m_state = 2;
        finish();
    }
    earth::Symbology::Color rubberColour() const
    {
        // The style must hold a line symbol with a stroke, as both are used without a check.
        return rubberStyle().get<earth::Symbology::LineSymbol>()->stroke()->color();
    }
};

} // namespace

TEST_F(ToolsTest, DistanceToolsLabelEveryPointAndTheEndTwice)
{
    auto* line = new CMeasureLine;
    activate(line, "measureline");
    for (const osg::Vec3d& p : {at(117, 39), at(117.5, 39.2), at(117.5, 39.3)})
        line->addPoint(p);
    line->finish();  // the right click's point is the last one added
    const std::vector<std::string> labels = labelTexts(line->drawGroup());
    // Three points give two distance labels, and finish() adds a copy of the last total, hence
    // three with the last two equal.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0], "48.599 千米");
    EXPECT_EQ(labels[1], labels[2]);
    EXPECT_NE(labels[1], labels[0]);
    ASSERT_EQ(features(line->drawGroup()).size(), 1u);
    FeatureNode* drawn = features(line->drawGroup())[0];
    EXPECT_EQ(vertices(drawn), 3);
    // The mode value can carry override and protect bits besides ON, so only the ON bit is
    // compared.
    EXPECT_EQ(drawn->getOrCreateStateSet()->getMode(GL_DEPTH_TEST) & osg::StateAttribute::ON, 0u);
    EXPECT_EQ(line->state(), 0);
    EXPECT_TRUE(line->points().empty());

    // A new measurement of the same activation draws a new line.
    line->addPoint(at(110, 30));
    line->addPoint(at(110, 30.001));
    EXPECT_EQ(features(line->drawGroup()).size(), 2u);

    struct
    {
        DrawTool* tool;
        const char* word;
        const char* label;
    } cases[] = {
        {new CMeasureSpaceLine, "measurespaceline", "100.000 米"},
        {new CMeasureLine, "measureline", "0.000 米"},
    };
    // Both cases measure straight up, from height 0 to 100 at one position. The space line counts
    // the height and gives 100 m; the plain line ignores it and gives 0. Each text appears twice,
    // once for the second point and once for the end.
    for (const auto& c : cases) {
        activate(c.tool, c.word);
        c.tool->addPoint(osg::Vec3d(117, 39, 0));
        c.tool->addPoint(osg::Vec3d(117, 39, 100));
        c.tool->finish();
        EXPECT_EQ(labelTexts(c.tool->drawGroup()), (std::vector<std::string>{c.label, c.label})) << c.word;
        EXPECT_EQ(c.tool->drawGroup()->getName(), "MEASURE");
    }
}

TEST_F(ToolsTest, AreaToolLabelsTheLastVertexAndTurnsItsRubberRed)
{
    auto* area = new AreaProbe;
    activate(area, "measurepoly");
    EXPECT_EQ(area->rubberColour(), earth::Symbology::Color(0, 1, 0, 0.8f));
    area->addPoint(at(116.39, 39.90));
    ASSERT_NE(area->polygonNode(), nullptr);  // drawn from its first vertex
    area->movePoint(at(116.40, 39.905));
    ASSERT_NE(area->rubberNode(), nullptr);
    // With a single vertex, first and last are the same point, yet the rubber still has three
    // vertices.
    EXPECT_EQ(vertices(area->rubberNode()), 3);  // first, cursor, last
    area->addPoint(at(116.40, 39.90));
    area->addPoint(at(116.40, 39.91));
    area->rightClick(at(116.39, 39.91));
    // Three left clicks and the right click's point form a rectangle of 0.01° by 0.01°, so the
    // right click does add a vertex here.
    EXPECT_EQ(labelTexts(area->drawGroup()), std::vector<std::string>{"面积:0.949 平方千米"});
    EXPECT_EQ(area->polygonNode(), nullptr);
    EXPECT_EQ(area->state(), 0);
    EXPECT_EQ(area->rubberColour(), earth::Symbology::Color(1, 0, 0, 1));

    // One click and a right click: two vertices, no area.
    area->addPoint(at(116.39, 39.90));
    area->rightClick(at(116.40, 39.90));
    // The group still holds the first measurement's label, so the newest is read from the back.
    EXPECT_EQ(labelTexts(area->drawGroup()).back(), "面积:0.000 平方米");

    activate(area, "measurepoly");
    EXPECT_EQ(area->rubberColour(), earth::Symbology::Color(0, 1, 0, 0.8f));
    // Ended on the sky: the three vertices keep their area, the rubber turns red.
    for (const osg::Vec3d& p : {at(116.39, 39.90), at(116.40, 39.90), at(116.40, 39.91)})
        area->addPoint(p);
    area->rightClickOnSky();
    // The same rectangle without its fourth corner is a triangle of half the area, 0.949 / 2, or
    // about 0.474. The single label shows that the new activation started an empty group.
    EXPECT_EQ(labelTexts(area->drawGroup()), std::vector<std::string>{"面积:0.474 平方千米"});
    EXPECT_EQ(area->rubberColour(), earth::Symbology::Color(1, 0, 0, 1));
}

TEST_F(ToolsTest, MeasureClearingRemovesEveryMeasureGroupOnly)
{
    auto* line = new CMeasureLine;
    auto* area = new CMeasurePolygon;
    auto* ground = new CMeasureGroundLine;
    auto* drawing = new CDrawLine;
    activate(line, "measureline");
    activate(drawing, "drawLine");
    activate(area, "measurepoly");
    activate(line, "measureline");
    activate(ground, "cmeasuregroundline");
    osg::ref_ptr<osg::Group> other = new osg::Group;
    other->setName("measure");  // the name is compared exactly
    map()->addChild(other.get());
    auto names = [&] {
        std::string s;
        for (unsigned i = 0; i < map()->getNumChildren(); ++i)
            if (!map()->getChild(i)->getName().empty())
                s += map()->getChild(i)->getName() + " ";
        return s;
    };
    // One group per activation, in order of activation. Three MEASURE groups stand next to each
    // other, so removal has to cope with neighbours.
    EXPECT_EQ(names(), "MEASURE DRAW MEASURE MEASURE MEASURE measure ");
    auto* clear = new MeasureRemove;
    clear->OnMessage("measureremove");  // the hub name is not the word
    EXPECT_EQ(names(), "MEASURE DRAW MEASURE MEASURE MEASURE measure ");
    clear->OnMessage("measureRemove");
    EXPECT_EQ(names(), "DRAW measure ");
    clear->OnMessage("measureRemove");  // nothing left to clear
    EXPECT_EQ(names(), "DRAW measure ");

    // Measuring again shows in a new group.
    activate(line, "measureline");
    line->addPoint(at(110, 30));
    line->addPoint(at(110.01, 30));
    EXPECT_EQ(names(), "DRAW measure MEASURE ");
    EXPECT_EQ(labelTexts(line->drawGroup()).size(), 1u);
}
