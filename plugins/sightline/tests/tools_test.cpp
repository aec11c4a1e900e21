// The cut-and-fill and flood tools with their windows (Qt offscreen) on a
// viewer whose map holds a DEM made by GDAL: the fields after a
// computation, the reference elevation, the flood simulation's steps, and
// the messages for a DEM hole and a two-point polygon; the tools' texts.
#include "screenboxes.h"
#include "sightlinetest.h"
#include "windowlook.h"

#include "tools/CBuffer.h"
#include "tools/CTerrainProfile.h"
#include "tools/HeightControlAnalysis.h"
#include "tools/SightScopeAnalysis.h"
#include "tools/TianWaFangHandler.h"
#include "tools/VisibilityAnalysis.h"
#include "tools/WaterCoverHandler.h"

#include <engine/MessageCenter.h>
#include <globe/CXViewer.h>

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QRadioButton>

#include <qcustomplot.h>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace sightline;
using sightlinetest::geoAtOffset;

namespace {

// The vertices carry the plane's heights, 87.5 m in the west and 112.5 m in the east. Their mean
// of 100 m is what the cut-and-fill window must offer as its reference elevation.
std::vector<osg::Vec3d> square500()
{
    std::vector<osg::Vec3d> v;
    for (const auto& c : {std::make_pair(-250.0, -250.0), std::make_pair(250.0, -250.0), std::make_pair(250.0, 250.0),
                          std::make_pair(-250.0, 250.0)})
        v.push_back(geoAtOffset(c.first, c.second, 100.0 + 0.05 * c.first));
    return v;
}

// A viewer without a window whose map node holds a DEM, and the messages
// the tools show.
class ToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewer = new CXViewer(nullptr);
        viewer->m_mapNode = sightlinetest::demMap("plane");
    }
    // The tests create their tools with new and do not delete them; the commands are destroyed
    // here first, while the viewer is still held, and only then is the viewer let go.
    void TearDown() override
    {
        e3d::MessageCenter::DestroyAllCommands();
        viewer = nullptr;
    }
    // Swaps the DEM under tools that are already running, so a test can follow a good computation
    // with a refused one in the same window.
    void useDem(const QString& kind) { viewer->m_mapNode = sightlinetest::demMap(kind); }

    osg::ref_ptr<CXViewer> viewer;
    // The boxes shown, read and answered "确定" on the screen (the tools'
    // boxes do not wait for their answer: waitFor() gives them the time).
    screenboxes::Clicker clicker;
    // The texts accumulate in the order the boxes appeared, so a later check counts the earlier
    // boxes too.
    QStringList messages() const { return clicker.texts(); }
};

} // namespace

TEST_F(ToolsTest, CutAndFillWindowShowsVolumesAndRefusesHolesAndTwoPoints)
{
    auto* tool = new TianWaFangHandler;
    // The window exists only after InitInstance() and Active(), in that order, which is why it is
    // fetched afterwards.
    tool->InitInstance();
    tool->Active();
    TianWaFangDialog* dialog = tool->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->SpinBoxEle->minimum(), -99999);
    ASSERT_TRUE(tool->computeFromGeo(square500()));
    // The computation itself sets the reference to the mean altitude of the polygon's vertices;
    // the test has not entered any value yet.
    EXPECT_NEAR(dialog->SpinBoxEle->value(), 100.0, 1e-6);
    EXPECT_NEAR(dialog->lineEdit_TFL->text().toDouble(), 781250, 7812.5);
    EXPECT_NEAR(dialog->lineEdit_WFL->text().toDouble(), 781250, 7812.5);
    // The user raises the reference by 5 m: net (cut - fill) -1,250,000.
    dialog->SpinBoxEle->setValue(105.0);
    EXPECT_NEAR(dialog->lineEdit_JTWFL->text().toDouble(), -1250000, 12500);
    // The field shows the number in exponent form with few digits, so the comparison above needs
    // its tolerance for more than the terrain grid.
    EXPECT_TRUE(dialog->lineEdit_JTWFL->text().contains("e+06")) << dialog->lineEdit_JTWFL->text().toStdString();
    EXPECT_TRUE(messages().isEmpty());

    // A DEM hole under the polygon: a message, the fields keep their values.
    const QString before = dialog->lineEdit_JTWFL->text();
    useDem("hole");
    EXPECT_FALSE(tool->computeFromGeo({geoAtOffset(-100, -100), geoAtOffset(100, -100), geoAtOffset(0, 100)}));
    ASSERT_TRUE(clicker.waitFor(1)); // the box does not wait for its answer
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0], QString::fromUtf8(kNoDataMessage));
    EXPECT_EQ(dialog->lineEdit_JTWFL->text(), before);
    // A changed reference computes nothing over the refused surface.
    dialog->SpinBoxEle->setValue(90.0);
    EXPECT_EQ(dialog->lineEdit_JTWFL->text(), before);
    // Two points.
    useDem("plane");
    EXPECT_FALSE(tool->computeFromGeo({geoAtOffset(-100, -100), geoAtOffset(100, -100)}));
    // The argument is the total since the test began, not the number of new boxes: the hole gave
    // the first, the two points give the second.
    ASSERT_TRUE(clicker.waitFor(2)); // the box does not wait for its answer
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages()[1], QString::fromUtf8(kBadPolygonMessage));

    // OK closes the window once and leaves the tool inert.
    dialog->okBtn->click();
    // The events are run once before the tool is asked, so that whatever the click left in the
    // queue has been handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(tool->dialog(), nullptr);
}

TEST_F(ToolsTest, FloodAreasAndTheSimulationSteps)
{
    auto* tool = new WaterCoverHandler;
    tool->InitInstance();
    tool->Active();
    waterCoverDlg* dialog = tool->dialog();
    ASSERT_NE(dialog, nullptr);
    // There is nothing to simulate before a surface exists, so the button opens up only after a
    // successful computation.
    EXPECT_FALSE(dialog->bt_Start->isEnabled());
    ASSERT_TRUE(tool->computeFromGeo(square500()));
    EXPECT_TRUE(dialog->bt_Start->isEnabled());
    EXPECT_NEAR(tool->totalArea(), 250000, 1250);
    EXPECT_NEAR(dialog->lineEditTotalArea->text().toDouble(), 250000, 1250);
    const double low = tool->surface().minElevation, high = tool->surface().maxElevation;
    EXPECT_EQ(dialog->lineMinEle->text(), QString::number(low, 'f', 2));
    // Sets the water level directly: 10 m of rise on a slope of 0.05 floods 200 m of the 500 m
    // square, or 100000 m2.
    tool->slotOnEleChange(low + 10);
    EXPECT_NEAR(tool->floodedArea(), 100000, 1000);

    // 0.2 m a step from the lowest level: after 125 steps the highest.
    dialog->dsb_height->setValue(0); // any earlier level
    // Created after the level was set to 0, so that change is not recorded and the spy's count is
    // that of the simulation alone.
    QSignalSpy levels(dialog, &waterCoverDlg::heightChanged);
    dialog->bt_Start->click();
    EXPECT_EQ(dialog->bt_Start->text(), QStringLiteral("停止模拟"));
    EXPECT_EQ(dialog->m_timer->interval(), 50);
    // The tolerance leaves room for a starting level rounded to two decimals, which is off by at
    // most 0.005.
    EXPECT_NEAR(dialog->m_level, low, 0.006);
    dialog->m_timer->stop(); // the steps are driven here, not by the clock
    const double height = high - dialog->m_level;
    // The count is rounded up because a last, shorter step is still a step. The 1e-9 keeps
    // rounding noise from adding one: 25 / 0.2 could come out a hair above 125 and would then give
    // 126.
    const int steps = int(std::ceil(height / 0.2 - 1e-9));
    for (int i = 0; i < steps; ++i)
        QMetaObject::invokeMethod(dialog, "emitChangeHeight");
    ASSERT_EQ(levels.size(), steps);
    EXPECT_NEAR(steps, 125, 1);
    // The last level is the highest elevation exactly, so the final step is cut short instead of
    // passing it. With a top of 112.43 m, for example, a step from 112.3 m ends at 112.43 m and
    // not at 112.5 m.
    EXPECT_EQ(levels.last().at(0).toDouble(), high);
    // Reaching the top ends the simulation by itself; the button offers a new start without
    // another click.
    EXPECT_EQ(dialog->bt_Start->text(), QStringLiteral("开始模拟"));
    EXPECT_NEAR(tool->floodedArea(), 250000, 1250);

    // At least 0.1 steps a second (no division by 0), levels below 0 allowed.
    dialog->dsb_interval->setValue(0);
    // The box raises the 0 to its own minimum, so the code that divides by this value does not
    // have to handle zero.
    EXPECT_EQ(dialog->dsb_interval->value(), 0.1);
    EXPECT_LT(dialog->dsb_height->minimum(), -1000);

    // A DEM hole: a message, the start button stays as it was.
    useDem("hole");
    EXPECT_FALSE(tool->computeFromGeo({geoAtOffset(-100, -100), geoAtOffset(100, -100), geoAtOffset(0, 100)}));
    ASSERT_TRUE(clicker.waitFor(1)); // the box does not wait for its answer
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0], QString::fromUtf8(kNoDataMessage));
}

// Every window of the analyses as the user meets it (the results of a
// computation in the cut/fill and flood windows, a curve in the chart):
// each text shows whole.
TEST_F(ToolsTest, WindowsShowTheirTextsWhole)
{
    CBufferDialog buffer;
    CSightScopeHeightDialog eye;
    terrainProfilePlot chart;
    // Heights with decimals make the axis labels of the chart longer than whole numbers would.
    QVector<double> d{0, 500, 1000}, e{75.25, 100, 125.5};
    chart.getProfile(&d, &e);
    auto* cutFill = new TianWaFangHandler;
    cutFill->InitInstance();
    cutFill->Active();
    ASSERT_TRUE(cutFill->computeFromGeo(square500()));
    // A long negative number with many decimals, to put the window's fields under more strain than
    // an ordinary elevation does.
    cutFill->dialog()->SpinBoxEle->setValue(-12345.123456);
    auto* flood = new WaterCoverHandler;
    flood->InitInstance();
    flood->Active();
    ASSERT_TRUE(flood->computeFromGeo(square500()));
    flood->slotOnEleChange(flood->surface().minElevation + 10);
    flood->OnMessage("water");
    const std::vector<std::pair<QWidget*, QString>> windows = {{&buffer, "buffer"},
                                                               {&eye, "sightscope-eye"},
                                                               {&chart, "profile"},
                                                               {cutFill->dialog(), "cutfill"},
                                                               {flood->dialog(), "flood"}};
    for (const auto& w : windows) {
        w.first->show();
        // The texts are measured only once the window is exposed, because the layout has its final
        // sizes only after it is shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.first)) << w.second.toStdString();
        EXPECT_EQ(windowlook::clippedTexts(w.first), QStringList()) << w.second.toStdString();
        windowlook::shot(w.first, w.second);
        w.first->hide();
    }
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ToolsTest, BufferVertexWhereNoTerrainIsKeepsItsHeight)
{
    // No terrain tile is loaded here: the vertical line meets nothing, and
    // the vertex keeps the height it came with (not the earth's centre).
    const osg::Vec3d geo(116.40, 39.90, 123.0);
    const osg::Vec3d clamped = CBuffer::clampToTerrain(geo);
    EXPECT_NEAR(clamped.x(), geo.x(), 1e-12);
    EXPECT_NEAR(clamped.y(), geo.y(), 1e-12);
    // The height must be the very same number, whereas the position is given a tiny tolerance in
    // degrees.
    EXPECT_EQ(clamped.z(), 123.0);
}

TEST(ToolTexts, LabelsReportsAndGathering)
{
    // Numbers use the short general form, so 2500000 becomes 2.5e+06, and each is followed by a
    // comma, the last one included.
    EXPECT_EQ(VisibilityAnalysis::reportText(12.5, 2500000.0), "12.5,2.5e+06,");
    EXPECT_EQ(HeightControlAnalysis::heightText(35.5), "35.500 米");
    // The sign is dropped: a point 35.5 m below reads like one 35.5 m above.
    EXPECT_EQ(HeightControlAnalysis::heightText(-35.5), "35.500 米");
    EXPECT_EQ(SightScopeAnalysis::radiusText(125), "125.000 米");
    // Gathering radius after each area radius: (area radius, gathers, within).
    struct Step
    {
        double radius;
        bool gathers;
        double within;
    };
    // The same variable is handed to every step and not set by the loop, so the rows form one
    // sequence and their order matters. Among the gathering rows, 200 gives 1000, while those from
    // 1000 upwards give the radius plus 100: 1050 gives 1150, which still covers 1120 but not
    // 1160.
    double last = 0;
    for (const Step& s : std::vector<Step>{{200, true, 1000},
                                          {500, false, 0},
                                          {1050, true, 1150},
                                          {1120, false, 0},
                                          {1160, true, 1260},
                                          {900, false, 0},
                                          {1000, true, 1100}}) {
        double within = 0;
        EXPECT_EQ(HeightControlAnalysis::shouldGather(last, s.radius, within), s.gathers) << s.radius;
        if (s.gathers)
            EXPECT_EQ(within, s.within) << s.radius;
    }
}

TEST(ToolDialogs, DefaultsAndTheProfileChart)
{
    CBufferDialog buffer;
    EXPECT_EQ(buffer.m_nGeometryType, 1);
    EXPECT_EQ(buffer.m_bufferColor, QColor(255, 255, 0, 255));
    EXPECT_EQ(buffer.dsb_radius->value(), 1.0);
    EXPECT_EQ(buffer.dsb_radius->maximum(), 7000.0);
    // Choosing the radio button must change the geometry type at once, before the window is
    // confirmed.
    buffer.rbt_polygon->setChecked(true);
    EXPECT_EQ(buffer.m_nGeometryType, 3);
    buffer.dsb_radius->setValue(0.1);
    // The button is looked up by its object name, so renaming it in the form makes this lookup
    // return null.
    buffer.findChild<QPushButton*>("bt_ok")->click();
    EXPECT_TRUE(buffer.m_bAccepted);
    EXPECT_EQ(buffer.m_dBufferRadius, 0.1);

    CSightScopeHeightDialog eye;
    EXPECT_EQ(eye.eyeHeight(), 2.5);
    auto* spin = eye.findChild<QDoubleSpinBox*>();
    ASSERT_NE(spin, nullptr);
    // The box lifts the value to its minimum, so the eye height read after OK is 1.0 and not the
    // 0.5 entered.
    spin->setValue(0.5); // below the minimum of 1
    eye.findChild<QPushButton*>("bt_ok")->click();
    EXPECT_EQ(eye.eyeHeight(), 1.0);

    // The chart holds a profile that dips below sea level.
    terrainProfilePlot chart;
    // The vertical axis is expected at twice the extremes: the lowest point -40 gives -80 and the
    // highest 20 gives 40. The horizontal axis ends at the last distance, 200.
    QVector<double> d{0, 100, 200}, e{-40, 10, 20};
    chart.getProfile(&d, &e);
    EXPECT_TRUE(chart.isVisible());
    EXPECT_EQ(chart.plot()->yAxis->range().lower, -80.0);
    EXPECT_EQ(chart.plot()->yAxis->range().upper, 40.0);
    EXPECT_EQ(chart.plot()->xAxis->range().upper, 200.0);
    EXPECT_EQ(chart.plot()->graphCount(), 1);
    // An empty profile keeps the curve.
    QVector<double> none;
    chart.getProfile(&none, &none);
    EXPECT_EQ(chart.plot()->graphCount(), 1);
}

#include "tools/CLocationByModelName.h"
#include "tools/CLocationDialog.h"
#include "tools/HideAll.h"

#include <globe/ObjManager.h>
#include <objectdb/DBManage.h>

#include <osgGA/EventQueue>

TEST(ModelTools, LocatesByNameAndClearsHighlights)
{
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    ASSERT_TRUE(db->CreateSQLiteDBFile((sightlinetest::tmpDir() + "/objects.db").toStdString()));
    for (int id : {7, 9}) {
        osg::ref_ptr<DBManage::ShowObjProperty> record = new DBManage::ShowObjProperty;
        record->m_ID = id;
        // The comma in the first name is deliberate: the message's text after the colon must be
        // taken whole and not cut at the comma.
        record->m_Name = id == 7 ? "楼,A" : "楼B";
        record->m_Radius = 12.0;
        record->m_X = 116.4;
        record->m_Y = 39.9;
        ASSERT_TRUE(db->ShowObjUpdateInfo(record.get()));
    }
    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    // The object manager is shared by the tests in this program, so highlights left by an earlier
    // one have to go before the lists are compared.
    manager->ClearHighLightObjList();
    manager->AddHighLightObj(3); // another tool's highlight

    CLocationByModelName tool;
    QSignalSpy warnings(&tool, &CLocationByModelName::signalWarning);
    std::vector<long long> lit;
    tool.OnMessage("三维模型名称定位:楼,A");
    EXPECT_EQ(tool.locatedId(), 7);
    tool.OnMessage("三维模型名称定位:楼B");
    EXPECT_EQ(tool.locatedId(), 9);
    manager->GetHightLightObj(lit);
    EXPECT_EQ(lit, (std::vector<long long>{3, 9})); // A's highlight went when B came

    // A name of blanks only gives a warning and leaves the located object as it was.
    tool.OnMessage("三维模型名称定位: ");
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(tool.locatedId(), 9);

    osg::ref_ptr<osgGA::GUIEventAdapter> right = new osgGA::GUIEventAdapter;
    right->setEventType(osgGA::GUIEventAdapter::RELEASE);
    right->setButton(osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON);
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    // A right click ends the locating. It takes away the tool's own highlight on 9 but leaves 3,
    // which the tool did not set.
    tool.handle(*right, *view);
    EXPECT_EQ(tool.locatedId(), -1);
    manager->GetHightLightObj(lit);
    EXPECT_EQ(lit, (std::vector<long long>{3}));

    tool.OnMessage("三维模型名称定位:楼B");
    // The clearing command works differently from the right click: it removes every highlight, the
    // foreign 3 included, and ignores the text after its colon.
    tool.OnMessage("清除高亮:trailing");
    manager->GetHightLightObj(lit);
    EXPECT_TRUE(lit.empty());
    EXPECT_EQ(tool.locatedId(), -1);
    db->Close();
}

TEST(ModelTools, PickDemolitionStopsOnARightClick)
{
    HideAll tool;
    osg::ref_ptr<osgGA::GUIEventAdapter> right = new osgGA::GUIEventAdapter;
    right->setEventType(osgGA::GUIEventAdapter::RELEASE);
    right->setButton(osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON);
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    // The handler returns false, so the right click is not marked as handled and stays available
    // to other event handlers. The stop flag remains set until InitInstance() prepares the tool
    // for a new run.
    EXPECT_FALSE(tool.handle(*right, *view));
    EXPECT_EQ(tool.stopFlag(), 1);
    tool.InitInstance();
    EXPECT_EQ(tool.stopFlag(), 0);
}

TEST(ModelTools, CoordinateDialogKeepsToTheGlobe)
{
    CLocationDialog dialog;
    EXPECT_DOUBLE_EQ(dialog.spb_Lon->value(), 115.25);
    EXPECT_DOUBLE_EQ(dialog.spb_Lat->value(), 39.26);
    EXPECT_DOUBLE_EQ(dialog.spb_Sight->value(), 200.0);
    // Letters typed into a coordinate are refused: the value stays.
    const std::pair<const char*, double> typing[] = {{"abc", 115.25}, {"1x2", 12.0}, {"e5", 5.0}};
    for (const auto& t : typing) {
        // With the old text selected, the first accepted digit replaces it instead of being added
        // to it.
        dialog.spb_Lon->selectAll();
        QTest::keyClicks(dialog.spb_Lon, t.first);
        QTest::keyClick(dialog.spb_Lon, Qt::Key_Enter);
        EXPECT_DOUBLE_EQ(dialog.spb_Lon->value(), t.second) << t.first;
        dialog.spb_Lon->setValue(115.25);
    }
    // Values beyond the globe are pulled to the nearest limit, not wrapped round: 300 becomes 180
    // and not -60, and -95 becomes -90.
    dialog.spb_Lon->setValue(300);
    dialog.spb_Lat->setValue(-95);
    EXPECT_FALSE(dialog.accepted());
    dialog.bt_ok->click();
    EXPECT_TRUE(dialog.accepted());
    EXPECT_DOUBLE_EQ(dialog.longitude(), 180.0);
    EXPECT_DOUBLE_EQ(dialog.latitude(), -90.0);
    // The name must belong to the dialog itself and not to a widget nested inside it, or style
    // rules and lookups by that name would meet the wrong widget.
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("LocationDialog")), nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("LocationDialog"));
}

#include "tools/CQueryModelInfo.h"

#include <QFile>
#include <QTableWidget>

TEST(ModelTools, QueryListsThePositionNameAndRow)
{
    const QString db = sightlinetest::tmpDir() + "/query_modelAttr.db";
    QFile::remove(db);
    bool ok = false;
    // The id is 2^32 + 7. Cut to 32 bits anywhere on its way it would become 7, and the row would
    // not be found.
    sightlinetest::run("sqlite3", {db, "create table objAttribute(id integer, kind text);"
                                       "insert into objAttribute values(4294967303, '住宅');"},
                       &ok);
    ASSERT_TRUE(ok);
    CQueryModelInfo::setAttributePath(db);
    CQueryModelInfo tool;
    tool.Active();
    ASSERT_NE(tool.dialog(), nullptr);
    QTableWidget* table = tool.dialog()->queryModelTabel;
    // Joins the table into one string, so a single comparison checks the rows, their order and
    // their number together.
    auto cells = [table] {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << table->item(r, 0)->text() + "=" + table->item(r, 1)->text();
        return out.join(";");
    };
    // The name comes last and may hold commas itself, so only the first four commas separate
    // fields. Position digits must also appear as they were sent, without rounding.
    tool.OnMessage("QueryModelInfo:4294967303,116.3974289,39.90869305,52.5,楼,A");
    // The table is read only after the pending events have run, so the test does not rely on
    // OnMessage() filling it before it returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(cells(), QStringLiteral("ID=4294967303;Name=楼,A;PosX=116.3974289;PosY=39.90869305;PosZ=52.5;"
                                      "id=4294967303;kind=住宅"));
    // Without the file: the fixed rows only, and the file is not made.
    CQueryModelInfo::setAttributePath(db + ".missing");
    tool.OnMessage("QueryModelInfo:4294967303,1,2,3,x");
    QCoreApplication::processEvents();
    // The five rows are the id, the name and the three coordinates, which come from the message
    // and need no database.
    EXPECT_EQ(table->rowCount(), 5);
    // SQLite creates a missing file when it is opened in the default way, so a mere look-up could
    // leave an empty database behind.
    EXPECT_FALSE(QFile::exists(db + ".missing"));
    tool.Deactive();
    EXPECT_EQ(tool.dialog(), nullptr);
    tool.OnMessage("QueryModelInfo:1,1,2,3,x"); // dropped
    QCoreApplication::processEvents();
}

#include "bookmarks/WindowCaptureCallback.h"

#include <QImage>
#include <osgViewer/Viewer>

TEST(BookmarkCapture, GrabsTheWholeWindowOnceArmed)
{
    const QString file = sightlinetest::tmpDir() + "/grab.bmp";
    QFile::remove(file);
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->width = 96;
    traits->height = 64;
    // An offscreen, single-buffered surface: the picture is drawn straight into the front buffer,
    // which is the one the callback is told to read.
    traits->pbuffer = true;
    traits->doubleBuffer = false;
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!gc.valid())
        GTEST_SKIP() << "no GL context here";
    osgViewer::Viewer viewer;
    // With a single thread, frame() returns only after drawing, so the final draw callback has
    // already run when the checks follow.
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer.getCamera()->setGraphicsContext(gc.get());
    viewer.getCamera()->setViewport(0, 0, 96, 64);
    viewer.getCamera()->setClearColor(osg::Vec4(1, 0, 0, 1));
    viewer.setSceneData(new osg::Group);
    osg::ref_ptr<sightline::WindowCaptureCallback> grab =
        new sightline::WindowCaptureCallback(GL_FRONT, file.toStdString());
    viewer.getCamera()->setFinalDrawCallback(grab.get());
    viewer.realize();
    viewer.frame();
    EXPECT_FALSE(QFile::exists(file)) << "not armed: no grab";
    grab->arm();
    // Arming only prepares the grab. With no frame drawn in between, the wait must run out after
    // 20 ms and report false rather than hang.
    EXPECT_FALSE(grab->waitGrabbed(20)) << "no frame drawn yet";
    viewer.frame();
    EXPECT_TRUE(grab->waitGrabbed(2000));
    // One frame uses the arming up; later frames write nothing until arm() is called again.
    EXPECT_FALSE(grab->armed());
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(96, 64));
    // The scene is empty, so the centre pixel shows the clear colour. Full red proves that
    // rendered content was read and not just a file of the right size.
    EXPECT_EQ(image.pixelColor(48, 32).red(), 255);
}

#include "tools/CModelAdjustment.h"

TEST(ModelTools, AdjustmentWindowGoesWithTheTool)
{
    // One window however often the tool starts; none left once the tool is
    // gone (a window left open keeps the program from ending).
    auto* tool = new CModelAdjustment;
    tool->Active();
    // A QPointer turns null when its object is deleted, so it shows that the window is really gone
    // and not merely hidden.
    QPointer<ModelAdjustmentDialog> first = tool->dialog();
    ASSERT_FALSE(first.isNull());
    tool->Active();
    QPointer<ModelAdjustmentDialog> second = tool->dialog();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    tool->Destroy();
    EXPECT_TRUE(second.isNull());
}

TEST(ModelTools, AdjustmentTextsChangeTheEditedPlacement)
{
    // From 0 upwards the factor is the position plus one, so 9 gives 10. Below 0 each step takes
    // off a tenth: -1 gives 0.9 and -9 gives 0.1, so the factor never reaches 0 in this range.
    for (const auto& c : std::vector<std::pair<int, QString>>{{-9, "0.1"}, {-1, "0.9"}, {0, "1"}, {9, "10"}})
        EXPECT_EQ(factorText(c.first), c.second) << c.first;

    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    manager->ClearHighLightObjList();
    CModelAdjustment tool;
    tool.InitInstance();
    // Before an object is being edited, a command must be ignored; the manager then holds no
    // edited placement for 42.
    tool.OnMessage("ModelAdjust:LeftMove"); // nothing picked
    OBJManage::modeData out;
    EXPECT_FALSE(manager->GetEditModelData(42, out));

    OBJManage::modeData placed;
    placed.id = 42;
    placed.scale = osg::Vec3d(2, 2, 2);
    placed.position = osg::Vec3d(116, 39, 10);
    placed.attitude = osg::Vec3d(30, 1, 2);
    // Starts the editing directly from a placement, so that no click on a model in a scene is
    // needed.
    tool.beginEdit(placed);
    EXPECT_EQ(tool.state(), 1);
    for (int i = 0; i < 3; ++i)
        tool.OnMessage("ModelAdjust:UpMove");
    tool.OnMessage("ModelAdjust:RightMove");
    // Height changes replace each other: both count from the saved 10 m, so -50 followed by 5 ends
    // at 15 and not at -35.
    tool.OnMessage("ModelAdjust:ChangeHeightValue;-50");
    tool.OnMessage("ModelAdjust:ChangeHeightValue;5"); // from the saved height
    tool.OnMessage("ModelAdjust:ChangeAngle;20");
    tool.OnMessage("ModelAdjust:ChangeLength;2.5");
    tool.OnMessage("ModelAdjust:ChangeWidth;3");
    // The part before the colon must match, so this message changes nothing and the width stays at
    // 3.
    tool.OnMessage("Other:ChangeWidth;9");
    ASSERT_TRUE(manager->GetEditModelData(42, out));
    // A move is 10 m, turned into degrees at 111000 m per degree: three moves give 30 / 111000.
    // Longitude uses the same divisor, without regard to the latitude.
    EXPECT_DOUBLE_EQ(out.position.y(), 39 + 30 / 111000.0);
    EXPECT_DOUBLE_EQ(out.position.x(), 116 + 10 / 111000.0);
    EXPECT_DOUBLE_EQ(out.position.z(), 15);
    // The angle is added to the saved first component, 30 + 20 = 50, whereas length and width
    // replace the x and y scale outright and leave z at 2.
    EXPECT_EQ(out.attitude, osg::Vec3d(50, 1, 2));
    EXPECT_EQ(out.scale, osg::Vec3d(2.5, 3, 2));
    tool.OnMessage("ModelAdjust:ChangeLengthAndWidth;0.1");
    ASSERT_TRUE(manager->GetEditModelData(42, out));
    EXPECT_EQ(out.scale.x(), double(0.1f)); // kept in single precision
    std::vector<long long> lit;
    manager->GetHightLightObj(lit);
    EXPECT_EQ(lit, std::vector<long long>{42});

    // Cancelling drops the edited placement and the highlight together and puts the tool in state
    // 3, where further commands do nothing until InitInstance().
    tool.OnMessage("ModelAdjust:Cancel");
    EXPECT_EQ(tool.state(), 3);
    EXPECT_FALSE(manager->ObjIsEdit(42));
    manager->GetHightLightObj(lit);
    EXPECT_TRUE(lit.empty());
    tool.OnMessage("ModelAdjust:LeftMove"); // finished: nothing
    EXPECT_FALSE(manager->ObjIsEdit(42));

    tool.InitInstance();
    tool.beginEdit(placed);
    // Saving ends the editing in the same state as cancelling, even when there is no model in the
    // scene to receive the change.
    tool.OnMessage("ModelAdjust:SaveChange;"); // the model is not in the scene
    EXPECT_EQ(tool.state(), 3);
}

#include "tools/DelModel.h"

TEST(ModelTools, DeletionTakesOnlyKindZeroByItsFullId)
{
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    ASSERT_TRUE(db->CreateSQLiteDBFile((sightlinetest::tmpDir() + "/delete.db").toStdString()));
    for (int id : {5, 6}) {
        osg::ref_ptr<DBManage::ShowObjProperty> record = new DBManage::ShowObjProperty;
        record->m_ID = id;
        record->m_Name = "m";
        // Object 5 gets kind 0, which may be deleted, and object 6 gets kind 1, which may not;
        // they differ in nothing else but the id.
        record->m_LodType = id == 5 ? 0 : 1;
        ASSERT_TRUE(db->ShowObjUpdateInfo(record.get()));
    }
    osg::ref_ptr<osg::Group> building = new osg::Group;
    // Cut to 32 bits this id would be 5, and the wrong record would be deleted. The check that
    // follows makes sure that object 5 is still there.
    EXPECT_FALSE(DelModel::deleteModelById(5 + (1LL << 32), building.get())); // not object 5
    EXPECT_TRUE(db->ShowObjQueryInfo(5).valid());
    EXPECT_FALSE(DelModel::deleteModelById(6, building.get()));
    EXPECT_TRUE(db->ShowObjQueryInfo(6).valid());
    // Without a scene group the deletion is refused before the database is touched, as the
    // successful deletion of the same record on the next line shows.
    EXPECT_FALSE(DelModel::deleteModelById(5, nullptr));
    // The group is empty, so success here means that the record was removed; a matching node in
    // the scene is not required.
    EXPECT_TRUE(DelModel::deleteModelById(5, building.get()));
    EXPECT_FALSE(db->ShowObjQueryInfo(5).valid());
    // A second deletion finds no record and reports false.
    EXPECT_FALSE(DelModel::deleteModelById(5, building.get()));
    db->Close();
}
