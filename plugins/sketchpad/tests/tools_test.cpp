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

class ToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewer = new CXViewer(nullptr);
        viewer->m_mapNode = new earth::MapNode(new earth::Map());
    }
    void TearDown() override
    {
        e3d::MessageCenter::DestroyAllCommands();
        viewer = nullptr;
    }
    earth::MapNode* map() { return viewer->m_mapNode.get(); }
    // Activates the tool and delivers its pushed word as the hub does.
    void activate(DrawTool* tool, const std::string& word)
    {
        tool->Active();
        tool->OnMessage(word);
    }
    static std::vector<FeatureNode*> features(osg::Group* group)
    {
        std::vector<FeatureNode*> out;
        for (unsigned i = 0; group && i < group->getNumChildren(); ++i)
            if (auto* f = dynamic_cast<FeatureNode*>(group->getChild(i)))
                out.push_back(f);
        return out;
    }
    static bool finite(FeatureNode* node)
    {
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

TEST_F(ToolsTest, PlotToolsTakeRepeatedPointsWithoutBrokenVertices)
{
    struct Case
    {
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
            tool->addPoint(p);
            tool->movePoint(p);  // the cursor on the point just clicked
        }
        const std::vector<FeatureNode*> nodes = features(tool->drawGroup());
        ASSERT_EQ(int(nodes.size()), c.nodes) << c.word;
        for (FeatureNode* node : nodes) {
            EXPECT_TRUE(finite(node)) << c.word;
            EXPECT_GT(vertices(node), 2) << c.word;
        }
        EXPECT_EQ(tool->controlPoints().empty(), c.done) << c.word;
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
    arrow->movePoint(at(10, 0));
    ASSERT_EQ(features(arrow->drawGroup()).size(), 1u);
    EXPECT_EQ(vertices(arrow->currentNode()), 7);  // the two-point preview
    auto* gather = new DrawGatherPlace;
    activate(gather, "drawgatheringplace");
    gather->addPoint(at(110, 30));
    gather->addPoint(at(111, 30));
    ASSERT_EQ(features(gather->drawGroup()).size(), 1u);
    EXPECT_EQ(vertices(features(gather->drawGroup())[0]), 6 * 21 + 1);
    EXPECT_EQ(gather->currentNode(), nullptr);
    auto* twin = new DrawDoubleArrow;
    activate(twin, "drawdoublearrow");
    for (const osg::Vec3d& p : {at(0, 0), at(4, 0), at(5, 6), at(-1, 6)})
        twin->addPoint(p);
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
    EXPECT_EQ(labels, (std::vector<std::string>{"964.055 米", "2.077 千米"}));
    EXPECT_EQ(ground->drawGroup()->getName(), "MEASURE");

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
    EXPECT_EQ(angle->labels(), 1);
}

TEST_F(ToolsTest, ClearingRemovesEveryDrawGroupOnly)
{
    auto* line = new CDrawLine;
    auto* ground = new CMeasureGroundLine;
    activate(line, "drawLine");
    activate(ground, "cmeasuregroundline");
    activate(line, "drawLine");
    activate(line, "drawLine");
    osg::ref_ptr<osg::Group> other = new osg::Group;
    other->setName("OTHER");
    map()->addChild(other.get());
    auto names = [&] {
        std::string s;
        for (unsigned i = 0; i < map()->getNumChildren(); ++i)
            if (!map()->getChild(i)->getName().empty())
                s += map()->getChild(i)->getName() + " ";
        return s;
    };
    EXPECT_EQ(names(), "DRAW MEASURE DRAW DRAW OTHER ");
    auto* clear = new DrawRemove;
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
    const QList<QToolButton*> buttons = bar.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3);
    QToolButton *lineButton = buttons[0], *arrowButton = buttons[1], *clearButton = buttons[2];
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
    EXPECT_TRUE(off(line, lineButton));
}
