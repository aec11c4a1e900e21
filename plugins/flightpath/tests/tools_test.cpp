// The flight tools on a viewer without a window: their identity after the
// entry ran, the flight area's polygon, editors and preview line, the track
// points' circles, icon and line, the demonstration track sent to the
// embedded globe, and the clearing of the map node's children by name.
#include "ClearTools.h"
#include "DoubleClickArea.h"
#include "EditPoint.h"
#include "EmbeddedGlobe.h"
#include "FindPoint.h"
#include "TrackArea.h"
#include "TrackLine.h"
#include "TrackWindow.h"
#include "TrackPoint.h"
#include "Tools.h"
#include "screenboxes.h"

#include <engine/MessageCenter.h>
#include <globe/CXViewer.h>

#include <earth/AnnotationEditor.h>
#include <earth/CircleNode.h>
#include <earth/Geometry.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/ObjectIndex.h>
#include <earth/PlaceNode.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <osgViewer/View>
#include <QPushButton>

#include <cctype>
#include <memory>

using namespace flightpath;
using earth::Annotation::FeatureNode;

namespace {

// Gives a test a new viewer with an empty map and no window. No test hands this viewer to a tool:
// the tools reach the map node by themselves, so the viewer has to exist before a tool gets a
// message that attaches its group.
class FlightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewer = new CXViewer(nullptr);
        viewer->m_mapNode = new earth::MapNode(new earth::Map());
    }
    // Runs after the test body has returned, when the tools made there as locals are already
    // destroyed. The fixture's reference to the viewer and its map therefore outlives them.
    void TearDown() override { viewer = nullptr; }
    earth::MapNode* map() { return viewer->m_mapNode.get(); }

    // Collects the direct children that cast to T, in child order; deeper nodes are not searched
    // and a null group gives an empty list. The pointers own nothing, so they hold good only while
    // the group keeps its children. That is why the tests fetch the list again after a change.
    template <typename T> static std::vector<T*> children(osg::Group* group)
    {
        std::vector<T*> out;
        for (unsigned i = 0; group && i < group->getNumChildren(); ++i)
            if (auto* c = dynamic_cast<T*>(group->getChild(i)))
                out.push_back(c);
        return out;
    }
    // Copies the node's points so they can be compared with ==. The comparison is exact, without a
    // tolerance, which works because a tool has to keep the very values it was given. The node
    // must already have a geometry: it is not checked for null.
    static std::vector<osg::Vec3d> vertices(FeatureNode* node)
    {
        const earth::Symbology::Geometry* g = node->getFeature()->getGeometry();
        return std::vector<osg::Vec3d>(g->begin(), g->end());
    }

    osg::ref_ptr<CXViewer> viewer;
};

// Longitude, latitude and height. A, B and C form a right triangle with legs of one degree, and P
// lies inside it (0.2° up where the slanting side is 0.5° up). P equals no corner, so it can be
// told apart wherever it turns up in a preview.
const osg::Vec3d A(110, 30, 0), B(111, 30, 0), C(111, 31, 0), P(110.5, 30.2, 0);

} // namespace

// Needs no fixture: filing the tools works without a viewer or a map. The key has to match in
// full, as the last check shows, where one trailing blank finds nothing.
TEST(FlightEntry, FilesTheToolsUnderTheirKeysInTheFlightGroup)
{
    createTools();
    struct Row
    {
        const char* key;
        const char* name;
        const char* tip;
    } rows[] = {
        {"901 draw_track_area", "绘制航域", "绘制无人机航域"},
        {"902 delete_airtrack_area", "航域清空", "清除无人机飞行的航域"},
        {"904 delete_airtrack_line", "清空航线", "清除绘制的航线"},
        {"905 draw_track_point", "航迹点显示", "标记航迹点"},
        {"906 delete_airtrack_point", "航迹点清除", "清除航迹点"},
        {"907 find_airpoint", "定位点", "输入点，连接成线"},
        {"908 delete_find_airpoint", "定位点清除", "清除所有定位点"},
        {"909 edit_track_airpoint", "编辑航迹点", "选择航迹点是否高亮"},
    };
    // Tool 903 is left out of these rows and checked below, because it has the pointing hand where
    // these eight have the arrow.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        e3d::ICommand* tool = e3d::MessageCenter::getCommandFromName(row.key);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->Name(), row.name);
        EXPECT_EQ(tool->ToolTip(), row.tip);
        EXPECT_EQ(tool->CommandType(), "无人机航飞");
        EXPECT_FALSE(tool->GetIcon().isNull());
        EXPECT_EQ(tool->GetCursor().shape(), Qt::ArrowCursor);
    }
    e3d::ICommand* line = e3d::MessageCenter::getCommandFromName("903 draw_track_line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Name(), "航迹跟踪");
    EXPECT_EQ(line->GetCursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(e3d::MessageCenter::getCommandFromName("905 draw_track_point "), nullptr);
}

TEST_F(FlightTest, FlightAreaKeepsOnePolygonWithOneLiveEditor)
{
    Cairtrack_area area;
    area.newGroup();
    // Text in the wrong case must leave the group off the map. Only the exact "drawPolygon"
    // attaches it, so this check has to come before the right message.
    area.OnMessage("drawpolygon");  // letter case counts
    EXPECT_FALSE(map()->containsNode(area.areaGroup()));
    area.OnMessage("drawPolygon");
    ASSERT_TRUE(map()->containsNode(area.areaGroup()));
    EXPECT_EQ(area.areaGroup()->getName(), "Trackarea");

    area.MovePoint(P);  // no vertex: nothing drawn
    EXPECT_TRUE(children<FeatureNode>(area.areaGroup()).empty());
    for (const osg::Vec3d& p : {A, B, C})
        area.AddPoint(p);
    // Three clicks grow one polygon node but add three editors. The two earlier editors stay in
    // the group with their children taken out, and only the third still has handles, those of the
    // complete polygon.
    auto nodes = children<FeatureNode>(area.areaGroup());
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(vertices(nodes[0]), (std::vector<osg::Vec3d>{A, B, C}));
    auto editors = children<earth::Annotation::FeatureEditor>(area.areaGroup());
    ASSERT_EQ(editors.size(), 3u);
    EXPECT_EQ(editors[0]->getNumChildren(), 0u);
    EXPECT_EQ(editors[1]->getNumChildren(), 0u);
    EXPECT_GT(editors[2]->getNumChildren(), 0u);

    // Ending the drawing does not touch the finished polygon. It makes the next point start a new
    // one: nodes[0] keeps A, B, C and nodes[1] holds P alone.
    area.EndDraw();
    area.AddPoint(P);
    nodes = children<FeatureNode>(area.areaGroup());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(vertices(nodes[0]), (std::vector<osg::Vec3d>{A, B, C}));
    EXPECT_EQ(vertices(nodes[1]), (std::vector<osg::Vec3d>{P}));
}

TEST_F(FlightTest, FlightAreaPreviewClosesThroughTheMovingPoint)
{
    // The preview runs from the first corner through the moving point to the last corner. With A,
    // B, C placed that is A, P, C, without B; with A alone the first and last corner are the same,
    // so it is A, P, A.
    struct Case
    {
        std::vector<osg::Vec3d> corners;
        std::vector<osg::Vec3d> preview;
    } cases[] = {
        {{A}, {A, P, A}},
        {{A, B}, {A, P, B}},
        {{A, B, C}, {A, P, C}},
    };
    for (const Case& c : cases) {
        Cairtrack_area area;
        area.newGroup();
        for (const osg::Vec3d& p : c.corners)
            area.AddPoint(p);
        area.MovePoint(P);
        auto nodes = children<FeatureNode>(area.areaGroup());
        // The polygon was added by the first corner and the preview by the move, so index 1 is the
        // preview. No message was sent, so the tool draws into its group even while that is not on
        // the map.
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(vertices(nodes[1]), c.preview);
    }
}

TEST_F(FlightTest, ThreeTrackPointsGiveThreeCirclesTheNewestIconAndOneLine)
{
    Cairtrack_point tool;
    tool.newGroup();
    tool.OnMessage("drawtrackpoint");
    ASSERT_TRUE(map()->containsNode(tool.trackGroup()));
    EXPECT_EQ(tool.trackGroup()->getName(), "Trackpoint");
    for (const osg::Vec3d& p : {A, B, C})
        tool.addTrackPoint(p);
    // Circles pile up, one for each point, while the icon is replaced: after three points only one
    // place mark is left. The line is a single node that gains a vertex with each point.
    EXPECT_EQ(children<earth::Annotation::CircleNode>(tool.trackGroup()).size(), 3u);
    auto marks = children<earth::Annotation::PlaceNode>(tool.trackGroup());
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->getName(), "01");
    ASSERT_NE(tool.trackNode(), nullptr);
    EXPECT_EQ(vertices(tool.trackNode()), (std::vector<osg::Vec3d>{A, B, C}));
    // The circles are in the object index, under groups the editor paints.
    auto circles = children<earth::Annotation::CircleNode>(tool.trackGroup());
    EXPECT_NE(earth::Registry::objectIndex()->getObjectID(circles[0]), -1);
}

TEST_F(FlightTest, DemonstrationTrackSendsFiveRecordsOfTrack00001)
{
    std::vector<std::string> sent, shown;
    // The tools call the embedded globe through this set of functions, so a test can record the
    // calls without a globe. The set is shared by all tools; each test that expects calls installs
    // its own before it runs the tool.
    EmbeddedGlobe calls;
    calls.drawMapPoint = [&](const std::string& id, const std::string& record, const std::string&) {
        sent.push_back(id + " " + record);
    };
    setEmbeddedGlobe(calls);
    Cairtrack_point tool;
    // Takes the place of the boxes that a person would have to answer one by one. It also records
    // the text, which must be the record itself, in the order of sending.
    tool.confirm = [&](const QString& text) { shown.push_back(text.toStdString()); };
    tool.Active();
    const std::vector<std::string> records = {"100,35,01", "100.5,35.5,01", "101,36,01", "101.5,36.5,01", "102,37,01"};
    EXPECT_EQ(shown, records);
    ASSERT_EQ(sent.size(), 5u);
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(sent[i], "00001 " + records[i]);
}

TEST_F(FlightTest, ClearingRemovesOnlyDirectChildrenOfItsName)
{
    struct Case
    {
        ClearTool* tool;
        const char* text;
        const char* name;
    } cases[] = {
        {new Cdelete_airtrackarea, "deletetrackarea", "Trackarea"},
        {new Cdelete_airtrackline, "deletetrackline", "Trackline"},
        {new Cdelete_airtrackpoint, "deletetrackpoint", "Trackpoint"},
        {new Cdelete_findtrackpoint, "deletefindpoint", "find_point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table holds plain pointers from new; from here the row's tool has an owner and is
        // deleted at the end of the pass.
        std::unique_ptr<ClearTool> tool(c.tool);
        auto named = [](const std::string& n) {
            osg::ref_ptr<osg::Group> g = new osg::Group;
            g->setName(n);
            return g;
        };
        // All rows share one map, and a row leaves two children behind. Without this the count of
        // five below would be wrong from the second row on.
        map()->removeChildren(0, map()->getNumChildren());
        osg::ref_ptr<osg::Group> holder = named("holder");
        holder->addChild(named(c.name));
        // Three neighbours of the same name: a loop that moved on after each removal would take
        // the first and the third and skip the second.
        for (int i = 0; i < 3; ++i)
            map()->addChild(named(c.name));
        std::string otherCase = c.name;
        // Flips the case of the first letter, giving "trackarea" or "Find_point", so that a
        // comparison that ignores case would remove one child too many.
        otherCase[0] = std::islower(otherCase[0]) ? std::toupper(otherCase[0]) : std::tolower(otherCase[0]);
        map()->addChild(named(otherCase));
        map()->addChild(holder);
        // A trailing blank makes it another text, so nothing goes: three named children, the one
        // in the other case and the holder make five. The exact text then leaves the last two,
        // with the holder moved to index 1 and its own child of that name untouched.
        tool->OnMessage(std::string(c.text) + " ");
        EXPECT_EQ(map()->getNumChildren(), 5u);
        tool->OnMessage(c.text);
        ASSERT_EQ(map()->getNumChildren(), 2u);
        EXPECT_EQ(map()->getChild(1), holder.get());
        EXPECT_EQ(holder->getNumChildren(), 1u);
    }
}

TEST(FindPointEntry, PositionsOnlyWithinTheGlobe)
{
    struct Case
    {
        const char* lon;
        const char* lat;
        bool ok;
        double value = 0;  // the longitude read, where it is not the text itself
    } cases[] = {
        {"116.39", "39.9", true}, {"-180", "-90", true}, {" 180 ", "90", true},
        {"abc", "39.9", false},   {"200", "40", false},   {"116", "90.5", false},
        {"", "40", false},        {"nan", "40", false},   {"200abc", "40", false},
        // a field counts by the number it starts with
        {"12abc", "40", true, 12}, {"116.5°", "40", true, 116.5}, {" -1.5e1x", "40", true, -15},
        {".5", "40", true, 0.5},
    };
    // The limits themselves are accepted: 180 and -180, 90 and -90. Text after the number is
    // ignored, so " -1.5e1x" reads as -15, but the range still applies to what was read: "200abc"
    // gives 200 and is refused.
    for (const Case& c : cases) {
        // The -1 shows whether a refusal writes to the longitude: it must still be there
        // afterwards. An error text has to be set exactly when the position is refused.
        double lon = -1, lat = -1;
        QString error;
        EXPECT_EQ(readPosition(QString::fromUtf8(c.lon), c.lat, lon, lat, error), c.ok) << c.lon << " " << c.lat;
        EXPECT_EQ(error.isEmpty(), c.ok);
        if (!c.ok)
            EXPECT_EQ(lon, -1);
        else if (c.value != 0)
            EXPECT_DOUBLE_EQ(lon, c.value) << c.lon;
    }
}

TEST_F(FlightTest, PointSearchPlacesOneMarkPerEntryInTheFrameLoop)
{
    screenboxes::Clicker refused; // the refusals' boxes, read and answered on the screen
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    Cfind_airpoint tool;
    tool.createselfUI(&bar, layout);
    tool.Active();
    find_airpoint_dlg* dialog = tool.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    tool.OnMessage("find_point");
    ASSERT_TRUE(map()->containsNode(tool.pointGroup()));
    EXPECT_EQ(tool.pointGroup()->getName(), "find_point");
    auto marks = [&] { return children<earth::Annotation::PlaceNode>(tool.pointGroup()); };

    // Plays one entry from start to end: fill in the fields, press the button found by its object
    // name, then deliver the message by hand, since no hub runs here. The message follows a
    // refused entry too, and must then place nothing.
    auto enter = [&](const char* lon, const char* lat, const char* button) {
        dialog->lineEdit_longitude->setText(lon);
        dialog->lineEdit_latitude->setText(lat);
        dialog->findChild<QPushButton*>(button)->click();
        tool.OnMessage("find_point");  // the hub delivers the pushed text
    };
    enter("116.39", "39.9", "pushButton_in");
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_EQ(marks()[0]->getName(), "ROIPoint");
    EXPECT_EQ(marks()[0]->getText(), "标记点");
    EXPECT_NEAR(marks()[0]->getPosition().x(), 116.39, 1e-9);
    EXPECT_TRUE(dialog->lineEdit_longitude->text().isEmpty());
    EXPECT_TRUE(dialog->isVisible());

    // The first entry is no number and the second is out of range. Each brings one box, adds no
    // mark and leaves the window open, even though the second was given with the button that
    // closes it on success.
    enter("abc", "40", "pushButton_in");
    enter("200", "40", "pushButton_ok");
    EXPECT_EQ(marks().size(), 1u);
    EXPECT_EQ(refused.texts().size(), 2);
    EXPECT_TRUE(dialog->isVisible());

    enter("117", "40", "pushButton_ok");
    ASSERT_EQ(marks().size(), 2u);  // one mark for the entry, not one per listed point
    EXPECT_NEAR(marks()[1]->getPosition().y(), 40, 1e-9);
    EXPECT_FALSE(dialog->isVisible());
    // The list keeps both points, yet the last message added just one mark, so a message handles
    // the new entry and does not go through the whole list again.
    EXPECT_EQ(tool.points().size(), 2u);
    EXPECT_TRUE(tool.button()->isChecked());

    // A second click switches the tool off: no window, no new group.
    tool.button()->setChecked(false);
    osg::Group* first = tool.pointGroup();
    tool.Deactive();
    tool.Active();
    EXPECT_EQ(tool.state(), 2);
    EXPECT_EQ(tool.pointGroup(), first);
}

namespace {

// A tagged group whose third child is the part the editor paints.
struct Paintable
{
    osg::ref_ptr<osg::Group> group = new osg::Group;
    osg::ref_ptr<osg::Group> part = new osg::Group;
    int id;
    Paintable()
    {
        // Two fillers put the part at index 2, the place of the child that gets painted.
        group->addChild(new osg::Group);
        group->addChild(new osg::Group);
        group->addChild(part);
        // The index returns the id under which the group can be found again. The test hands this
        // id to the pick callback in place of a real pick.
        id = earth::Registry::objectIndex()->tagNode(group.get(), group.get());
    }
    // "yellow", "green" or "none".
    std::string colour() const
    {
        // Asks only for what is already there, so looking at the colour does not create a state
        // set. A missing state set, a missing uniform or one of another type all count as "none".
        const osg::StateSet* s = part->getStateSet();
        const osg::Uniform* u = s ? s->getUniform("oe_anno_highlight_color") : nullptr;
        osg::Vec4f c;
        if (!u || !u->get(c))
            return "none";
        return c == osg::Vec4f(1, 1, 0, 1) ? "yellow" : c == osg::Vec4f(0, 1, 0, 1) ? "green" : "other";
    }
};

// Builds an event by hand, with only the values the handlers under test are given here. The result
// is counted by reference: used as *event(...) inside a call, it lives until that call has
// returned.
osg::ref_ptr<osgGA::GUIEventAdapter> event(osgGA::GUIEventAdapter::EventType type, float x, float y,
                                           int button = osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
{
    osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
    ea->setEventType(type);
    ea->setX(x);
    ea->setY(y);
    ea->setButton(button);
    return ea;
}

} // namespace

TEST_F(FlightTest, PointEditorPaintsPickedPartsAndPaintsTheLastBack)
{
    using E = osgGA::GUIEventAdapter;
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    Cedit_airpoint tool;
    tool.createselfUI(&bar, layout);
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    // The picker is added to this view's event handlers by "addpick", so the view has to be set
    // before that message.
    tool.setView(view.get());
    auto pickers = [&] {
        int n = 0;
        for (auto& h : view->getEventHandlers())
            n += dynamic_cast<earth::Util::RTTPicker*>(h.get()) != nullptr;
        return n;
    };
    tool.Active();
    tool.OnMessage("addpick");
    tool.OnMessage("addpick");
    EXPECT_EQ(pickers(), 1);  // the earlier picker goes first
    ASSERT_NE(tool.pickCallback(), nullptr);

    Paintable a, b;
    // Stands in for the picker's result, which would otherwise need a drawn frame. It has to come
    // before the mouse event, because the tool acts on the last hit or miss reported.
    auto at = [&](const Paintable* p) {
        if (p)
            tool.pickCallback()->onHit(p->id);
        else
            tool.pickCallback()->onMiss();
    };
    auto send = [&](E::EventType type, float x, float y, int button = E::LEFT_MOUSE_BUTTON) {
        tool.handle(*event(type, x, y, button), *view);
    };
    at(&a);
    send(E::RELEASE, 10, 10);
    at(&b);
    send(E::RELEASE, 20, 20);
    EXPECT_EQ(a.colour(), "yellow");
    EXPECT_EQ(b.colour(), "yellow");
    at(nullptr);
    send(E::RELEASE, 30, 30, E::RIGHT_MOUSE_BUTTON);
    EXPECT_EQ(b.colour(), "yellow");
    // A left release on empty ground paints back only the part painted last: b turns green and a,
    // painted before it, stays yellow. The right release just before changed nothing.
    send(E::RELEASE, 30, 30);
    EXPECT_EQ(a.colour(), "yellow");
    EXPECT_EQ(b.colour(), "green");

    // A double click is measured from the last move, at 100,100, on each axis by itself. (3, -3)
    // is over four pixels away in a straight line and still paints, while (0, 4) does not.
    struct Case
    {
        float dx, dy;
        bool paints;
    } doubleClicks[] = {{0, 4, false}, {0, -4, false}, {4, 0, false}, {3, -3, true}};
    for (const Case& c : doubleClicks) {
        Paintable p;
        at(&p);
        send(E::MOVE, 100, 100);
        send(E::DOUBLECLICK, 100 + c.dx, 100 + c.dy);
        EXPECT_EQ(p.colour(), c.paints ? "yellow" : "none") << c.dx << "," << c.dy;
    }

    // A second click on the button switches editing off.
    tool.button()->setChecked(false);
    tool.Deactive();
    tool.Active();
    EXPECT_EQ(tool.editState(), 2);
    Paintable off;
    at(&off);
    send(E::RELEASE, 10, 10);
    EXPECT_EQ(off.colour(), "none");
    // Switching off makes the tool ignore clicks but leaves the picker in the view, which is why a
    // hit could still be reported above. This message takes it out.
    tool.OnMessage("removePick");
    EXPECT_EQ(pickers(), 0);
}

TEST_F(FlightTest, TrackLineReshowsOneWindowAndDrawsItsLine)
{
    std::vector<std::string> starts;
    EmbeddedGlobe globe;
    globe.start = [&](unsigned long window, int width, int height, const std::string& folder) {
        starts.push_back(std::to_string(window) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
                         folder);
    };
    setEmbeddedGlobe(globe);
    Cairtrack_line tool;
    tool.Active();
    TrackWindow* window = TrackWindow::instance();
    // The embedded globe starts on the track window, with the data folder.
    const std::string started = std::to_string(window->winId()) + " 500x500 " +
                                dataFolder().toLocal8Bit().toStdString();
    // Compared before the window is closed, because closing destroys the X window and the id
    // belongs to that one. The single entry also shows that the first activation starts the globe
    // just once.
    EXPECT_EQ(starts, std::vector<std::string>{started});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "current widget");
    EXPECT_EQ(window->size(), QSize(500, 500));
    EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose)); // the main window's closing ends the program
    window->close();
    tool.Deactive();
    tool.Active();
    EXPECT_EQ(TrackWindow::instance(), window);  // one window, shown again
    EXPECT_TRUE(window->isVisible());

    tool.OnMessage("drawLine");
    EXPECT_FALSE(map()->containsNode(tool.drawGroup()));
    tool.OnMessage("drawairline");
    ASSERT_TRUE(map()->containsNode(tool.drawGroup()));
    EXPECT_EQ(tool.drawGroup()->getName(), "Trackline");
    // One point makes no line yet; the second creates the node.
    tool.AddPoint(A);
    EXPECT_TRUE(children<FeatureNode>(tool.drawGroup()).empty());
    tool.AddPoint(B);
    tool.MovePoint(P);
    auto nodes = children<FeatureNode>(tool.drawGroup());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(vertices(nodes[0]), (std::vector<osg::Vec3d>{A, B}));
    // The preview goes from the last vertex to the moving point, here B to P, and does not lead
    // back to the first vertex as the flight area's does.
    EXPECT_EQ(vertices(nodes[1]), (std::vector<osg::Vec3d>{B, P}));
    // The window belongs to the process and not to this test, so it would otherwise stay on the
    // screen during the tests that follow.
    window->close();
}

TEST_F(FlightTest, ClearingToolsCallTheEmbeddedGlobe)
{
    std::vector<std::string> calls;
    EmbeddedGlobe globe;
    globe.removeTrack = [&](const std::string& id) { calls.push_back("remove " + id); };
    globe.hideSpliceLayer = [&](const std::string& id, double, double, double) { calls.push_back("hide " + id); };
    setEmbeddedGlobe(globe);
    Cdelete_airtrackarea area;
    Cdelete_airtrackline line;
    area.Active();
    line.Active();
    // The calls come from activation alone, without any message. Each tool clears two ids, and the
    // one list also fixes their order.
    EXPECT_EQ(calls, (std::vector<std::string>{"remove 00001", "remove 00002", "hide 001", "hide 002"}));
}

TEST_F(FlightTest, DoubleClickAreaGrowsOneDrapedTriangle)
{
    CEventHanler_test handler;
    // This corner must be dropped and not saved for later: once the parent is set, the same A is
    // added again and the area has three vertices, not four.
    handler.addCorner(A);  // no parent group: nothing shown, nothing kept
    EXPECT_EQ(handler.areaNode(), nullptr);
    osg::ref_ptr<osg::Group> parent = new osg::Group;
    handler.setParentGroup(parent.get());
    for (const osg::Vec3d& p : {A, B, C})
        handler.addCorner(p);
    ASSERT_EQ(parent->getNumChildren(), 1u);
    ASSERT_NE(handler.areaNode(), nullptr);
    EXPECT_EQ(vertices(handler.areaNode()), (std::vector<osg::Vec3d>{A, B, C}));

    using namespace earth::Symbology;
    // Draping projects the area onto the terrain, so corners given at height 0 do not sink below
    // hills.
    const Style style = CEventHanler_test::areaStyle();
    EXPECT_EQ(style.get<PolygonSymbol>()->fill()->color(), Color(1, 1, 0, 0.55f));
    EXPECT_EQ(style.get<AltitudeSymbol>()->clamping().get(), AltitudeSymbol::CLAMP_TO_TERRAIN);
    EXPECT_EQ(style.get<AltitudeSymbol>()->technique().get(), AltitudeSymbol::TECHNIQUE_DRAPE);
    EXPECT_FALSE(style.get<RenderSymbol>()->depthTest().get());
    const Stroke& stroke = style.get<LineSymbol>()->stroke().get();
    EXPECT_EQ(stroke.color(), Color(0, 1, 1, 0.6f));
    EXPECT_EQ(stroke.width().get(), 1.0f);

    // Single clicks and moves add nothing; the handler consumes nothing.
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    for (auto type : {osgGA::GUIEventAdapter::PUSH, osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::MOVE})
        EXPECT_FALSE(handler.handle(*event(type, 5, 5), *view));
    EXPECT_EQ(vertices(handler.areaNode()).size(), 3u);
}

// Each axis is judged alone and three pixels still count: (3, -3) is a click, (4, 0) is not. The
// press lies between whole pixels, so the rule has to work on the difference and not on fixed
// positions.
TEST(FlightClicks, AReleaseCountsOnlyWithinThreePixelsOfThePress)
{
    struct Case
    {
        double dx, dy;
        bool click;
    } cases[] = {{0, 0, true}, {3, -3, true}, {-3, 3, true}, {4, 0, false}, {0, -4, false}, {10, 10, false}};
    for (const Case& c : cases) {
        ClickRule rule;
        rule.press(200.4, 100.2);
        EXPECT_EQ(rule.isClick(200.4 + c.dx, 100.2 + c.dy), c.click) << c.dx << "," << c.dy;
    }
    EXPECT_FALSE(ClickRule().isClick(0, 0));  // a release without a press
}

TEST_F(FlightTest, TheDataFolderIsASetting)
{
    std::string folder;
    EmbeddedGlobe calls;
    calls.drawMapPoint = [&](const std::string&, const std::string&, const std::string& f) { folder = f; };
    setEmbeddedGlobe(calls);
    // The blank in the path shows that the folder reaches the globe as one piece.
    qputenv("FLIGHTPATH_DATA", "/srv/flight data");
    Cairtrack_point tool;
    tool.confirm = [](const QString&) {};
    tool.Active();
    // The variable holds for the whole process, so it is removed before other tests ask for the
    // folder. The last check depends on this too: the setting is read at each call, and without it
    // the program's own folder is used.
    qunsetenv("FLIGHTPATH_DATA");
    EXPECT_EQ(folder, "/srv/flight data");
    EXPECT_EQ(dataFolder(), QCoreApplication::applicationDirPath());
}
