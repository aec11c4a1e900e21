// Sightline in globehost, as its own process under Xvfb: the plug-in loads,
// its eight analysis buttons stand in two tool bars (地形分析: 水淹计算, 填挖方计算,
// 缓冲区分析, 剖面线; 方案分析: 通视分析, 视域分析, 定点观察, 控高分析), the
// model and bookmark tools' in 模型管理 and 书签 around them, a
// button starts its tool, and two clicks on the globe with the visibility
// tool report both heights to the host. Everything is done with clicks and
// keys on the host's windows; the read-only test plug-in SightlineDriver
// tells where the 3D view is, where the eye is and what the bookmark docks
// show.
#include "sightlinee2e.h"

#include <gtest/gtest.h>

#include <objectdb/DBManage.h>

#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osgDB/WriteFile>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <functional>

using globehosttest::Globehost;
using sightlinee2e::locate;
using sightlinee2e::startTool;

namespace {

// The buttons' captions, in the tool bars' order (keys in order).
const std::vector<std::pair<QString, QString>> kButtons = {
    {"水淹计算", "命令：657 WATERCOVERHANDLER 水淹计算"},
    {"填挖方计算", "命令：699 TIANWAFANG 填挖方计算"},
    {"缓冲区分析", "命令：878 p_BUFFER 缓冲区分析"},
    {"剖面线", "命令：879 p_CTerrainProfile 剖面线"},
    {"通视分析", "命令：880 A_VisibilityAnalysis 通视分析"},
    {"视域分析", "命令：881 A_SightScopeAnalysis 视域分析"},
    {"定点观察", "命令：882 A_FixedPointView 定点观察"},
    {"控高分析", "命令：883 A_HeightControlAnalysis 控高分析"},
};

// The model tools' buttons: 模型管理 (点选拆除, 显示模型, 模型调整, 模型查询,
// 名称定位) before the analyses' bars, 书签 (书签列表, 添加三维书签, 书签管理,
// 视点定位) after them.
const std::vector<std::pair<QString, QString>> kModelButtons = {
    {"点选拆除", "命令：607 A_HideModel 点选拆除"},
    {"显示模型", "命令：608 A_UnhideModel 显示模型"},
    {"模型调整", "命令：743 p_ModelAdjustment 模型调整"},
    {"模型查询", "命令：745 p_QueryModelInfo 模型查询"},
    {"名称定位", "命令：902 p_LocationByModelName 名称定位"},
    {"书签列表", "命令：903 p_ViewportBookmark 书签列表"},
    {"添加三维书签", "命令：905 p_Add3DViewportBookmark 添加三维书签"},
    {"书签管理", "命令：906 p_BookmarkManager 书签管理"},
    {"视点定位", "命令：907 p_Location 视点定位"},
};
const QString kDriver = "/lib/sightlinedriver/libSightlineDriver.so";

// The space between two neighbouring buttons of a row: a few pixels inside
// a tool bar, more between two tool bars (their grip lies there).
int spaceBetween(const QRect& left, const QRect& right)
{
    return right.left() - left.right() - 1;
}

} // namespace

TEST(SightlineEndToEnd, ButtonsInTheirGroupsAndTheVisibilityReport)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Sightline", qEnvironmentVariable("SUITE_BINARY_DIR") + kDriver}))
        << host.why().toStdString();
    host.set("hotkeys/F4", "965 drv_view");
    host.set("hotkeys/F6", "967 drv_manip");
    // The tool the library builds but its entry does not create.
    host.set("hotkeys/F8", "741 p_DeleteModel");
    host.useToolbarReport();
    ASSERT_TRUE(host.start(QSize(1100, 520))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLineContaining("已加载插件 ")) << host.output().toStdString();

    // The eight buttons: one row, in key order, a tool bar's gap between the
    // fourth and the fifth.
    std::vector<QRect> boxes;
    for (const auto& b : kButtons) {
        const QRect box = host.toolButton(b.first);
        ASSERT_FALSE(box.isEmpty()) << b.second.toStdString() << " " << host.why().toStdString();
        boxes.push_back(box);
    }
    host.screenshot("toolbars");
    std::vector<int> spaces;
    for (size_t i = 1; i < boxes.size(); ++i) {
        EXPECT_NEAR(boxes[i].center().y(), boxes[0].center().y(), 2) << i;
        EXPECT_GT(boxes[i].left(), boxes[i - 1].right()) << kButtons[i].second.toStdString();
        spaces.push_back(spaceBetween(boxes[i - 1], boxes[i]));
    }
    for (int i : {0, 1, 2, 4, 5, 6}) {
        EXPECT_GE(spaces[i], 0) << "buttons " << i << " and " << i + 1;
        EXPECT_LT(spaces[i], 10) << "one tool bar: buttons " << i << " and " << i + 1;
    }
    EXPECT_GT(spaces[3], 12) << "two tool bars: 剖面线 and 通视分析";

    std::vector<QRect> models;
    for (const auto& b : kModelButtons) {
        const QRect box = host.toolButton(b.first);
        ASSERT_FALSE(box.isEmpty()) << b.second.toStdString() << " " << host.why().toStdString();
        EXPECT_NEAR(box.center().y(), boxes[0].center().y(), 2) << b.second.toStdString();
        models.push_back(box);
    }
    for (int i = 1; i < int(models.size()); ++i) {
        EXPECT_LT(models[i - 1].right(), models[i].left()) << i;
        if (i != 5)
            EXPECT_LT(spaceBetween(models[i - 1], models[i]), 10) << "one tool bar " << i;
    }
    EXPECT_GT(spaceBetween(models[4], boxes[0]), 12) << "模型管理, then 地形分析";
    EXPECT_GT(spaceBetween(boxes.back(), models[5]), 12) << "方案分析, then 书签";
    // The key reaches the pick demolition that Create made (its command line).
    ASSERT_TRUE(host.click(models[0].center()));
    EXPECT_TRUE(host.waitForLine(kModelButtons[0].second)) << host.output().toStdString();

    // The model deletion tool is made by no entry: its key is unknown.
    ASSERT_TRUE(host.key("F8"));
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.hasLineContaining("无效的命令 \"741 p_DeleteModel\""); }, 10000))
        << host.output().toStdString();

    // A button starts its tool (the profile's window shows only with a
    // profile).
    ASSERT_TRUE(host.click(boxes[3].center()));
    EXPECT_TRUE(host.waitForLine(kButtons[3].second)) << host.output().toStdString();

    // Visibility: two clicks on the globe (the whole globe, as the host
    // starts), the host is told both heights.
    const QRect viewRect = host.viewRect("F4");
    ASSERT_FALSE(viewRect.isEmpty()) << host.why().toStdString() << host.output().toStdString();
    const QPoint centre = viewRect.topLeft() + QPoint(viewRect.width() / 2, viewRect.height() / 2);
    ASSERT_TRUE(host.click(boxes[4].center())) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine(kButtons[4].second)) << host.output().toStdString();
    // Clicks on the sky pick nothing: no point, no report.
    host.click(viewRect.topLeft() + QPoint(6, 6));
    host.click(viewRect.topLeft() + QPoint(12, 6));
    QString report;
    suitetest::waitUntil([&] {
        host.click(centre);
        suitetest::spin(200);
        host.click(centre + QPoint(30, 20));
        suitetest::spin(300);
        report = host.lines().filter("通视分析：起点、终点高程 ").value(0);
        return !report.isEmpty();
    }, 40000);
    ASSERT_FALSE(report.isEmpty()) << host.output().toStdString();
    EXPECT_TRUE(QRegularExpression("高程 -?[\\d.e+-]+,-?[\\d.e+-]+,$").match(report).hasMatch())
        << report.toStdString();
    EXPECT_FALSE(report.contains("e+07")) << "a sky click counted: " << report.toStdString();
    host.screenshot("sightline");

    auto background = [&](const QImage& image) {
        const QRgb sky = image.pixel(viewRect.topLeft() + QPoint(3, 3));
        int n = 0;
        for (int y = viewRect.top(); y < viewRect.bottom(); y += 4)
            for (int x = viewRect.left(); x < viewRect.right(); x += 4)
                n += image.pixel(x, y) == sky ? 1 : 0;
        return n * 16.0 / (viewRect.width() * viewRect.height());
    };
    const double farSky = background(host.screenshot());
    EXPECT_GT(farSky, 0.6);

    // The host's menu 场景分析 > 通视：从起点观察 posts "ViewFromOne:": the
    // camera stands at the start point looking at the end point. The next
    // tool ends the visibility tool and the globe's manipulator is back with
    // the whole globe.
    ASSERT_TRUE(host.click(QPoint(222, 10)));
    suitetest::spin(500);
    QProcess::execute("xdotool", {"key", "Down", "Down", "Down", "Down", "Return"});
    const QImage fromStart = host.waitForScreen([&](const QImage& image) { return background(image) < farSky - 0.2; });
    EXPECT_FALSE(fromStart.isNull()) << "no view from the start point";
    host.screenshot("fromstart");
    ASSERT_TRUE(host.click(boxes[6].center())) << host.why().toStdString();
    EXPECT_FALSE(host.waitForScreen([&](const QImage& image) { return background(image) > farSky - 0.05; }).isNull())
        << "the globe's manipulator did not come back after the visibility tool";

    // Fixed-point view (started by the click above): observer, target,
    // right click: the view holds the observation's manipulator (what it
    // shows from two points some 1,000 km apart on the whole globe, the
    // camera below their chord, depends on the tiles drawn). Another tool
    // ends it, and the globe's own manipulator is back: the whole-globe view
    // shows the globe again.
    ASSERT_TRUE(host.waitForLine(kButtons[6].second)) << host.output().toStdString();
    auto manipulator = [&] {
        host.key("F6");
        return host.waitForLineStartingWith("操纵器 ", 10000);
    };
    suitetest::spin(300);
    host.click(centre);
    suitetest::spin(300);
    host.click(centre + QPoint(40, 0));
    suitetest::spin(300);
    host.click(centre, 3);
    QString held;
    EXPECT_TRUE(suitetest::waitUntil([&] { return (held = manipulator()) == "操纵器 CameraManipulator other"; }, 20000))
        << "no observation: " << held.toStdString();
    host.screenshot("observing");
    ASSERT_TRUE(host.click(boxes[4].center())) << host.why().toStdString();
    const QImage back = host.waitForScreen([&](const QImage& image) { return background(image) > farSky - 0.05; });
    EXPECT_FALSE(back.isNull()) << "the globe's manipulator did not come back";
    EXPECT_EQ(manipulator().toStdString(), "操纵器 EarthManipulator globe");
    host.screenshot("back");

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

namespace {

// Three boxes in the object database of the data folder, each in a building
// enterprise of its own (so each is one paged tile under the building
// group), 60 m square and 80 m tall, about 190 m apart along 30° N.
struct Box {
    int id;
    const char* name;
    double lon;
    osg::Vec4 colour;
    std::function<bool(QRgb)> is;
};
const double kLat = 30.0, kHeight = 1500.0, kRadius = 40.0;
bool near(int v, int to) { return std::abs(v - to) < 40; }
const Box kBoxes[] = {
    {1, "BoxM", 110.000, {1, 0, 1, 1}, [](QRgb c) { return near(qRed(c), 255) && near(qGreen(c), 0) && near(qBlue(c), 255); }},
    {2, "BoxY", 110.002, {1, 1, 0, 1}, [](QRgb c) { return near(qRed(c), 255) && near(qGreen(c), 255) && near(qBlue(c), 0); }},
    {3, "BoxC", 110.004, {0, 1, 1, 1}, [](QRgb c) { return near(qRed(c), 0) && near(qGreen(c), 255) && near(qBlue(c), 255); }},
};

bool writeObjects(const QString& data)
{
    if (!QDir().mkpath(data + "/models"))
        return false;
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    if (!db->CreateSQLiteDBFile((data + "/model.db").toStdString()))
        return false;
    for (const Box& b : kBoxes) {
        osg::ref_ptr<osg::ShapeDrawable> shape = new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 40), 60, 60, 80));
        shape->setColor(b.colour);
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(shape.get());
        geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        const std::string file = "box" + std::to_string(b.id) + "_crude.osgt";
        if (!osgDB::writeNodeFile(*geode, (data + "/models/").toStdString() + file))
            return false;
        osg::ref_ptr<DBManage::EnterProperty> e = new DBManage::EnterProperty;
        e->m_ID = e->m_RootTileID = b.id;
        e->m_Name = b.name;
        osg::ref_ptr<DBManage::QuadTreeProperty> q = new DBManage::QuadTreeProperty;
        q->m_ID = q->m_EnterID = b.id;
        q->m_Center = std::to_string(b.lon) + ",30,1500";
        q->m_Width = q->m_Height = 0.01;
        q->m_Range = 1e7;
        q->m_ObjIDs = std::to_string(b.id);
        osg::ref_ptr<DBManage::ShowObjProperty> o = new DBManage::ShowObjProperty;
        o->m_ID = b.id;
        o->m_EnterID = b.id;
        o->m_Name = b.name;
        o->m_Attribute = "<模型 文件名=\"/" + file + "\"/>";
        o->m_Radius = kRadius;
        o->m_X = b.lon;
        o->m_Y = kLat;
        o->m_Z = kHeight;
        if (!db->EnterUpdateInfo(e.get()) || !db->QuadTreeUpdateInfo(q.get()) || !db->ShowObjUpdateInfo(o.get()))
            return false;
    }
    return true;
}

// The pixels of a box's colour inside the 3D view, and their bounding box.
int pixels(const QImage& image, const QRect& view, const Box& b, QRect* box = nullptr)
{
    int n = 0;
    QRect r;
    for (int y = view.top(); y <= view.bottom(); ++y)
        for (int x = view.left(); x <= view.right(); ++x)
            if (b.is(image.pixel(x, y))) {
                ++n;
                r |= QRect(x, y, 1, 1);
            }
    if (box)
        *box = r;
    return n;
}

// Distance in metres between two geographic points (degrees, metres), fine
// over a few hundred metres.
double metresApart(double lon1, double lat1, double h1, double lon2, double lat2, double h2)
{
    const double r = 6371000.0, rad = M_PI / 180.0;
    const double east = (lon2 - lon1) * rad * r * std::cos(lat1 * rad);
    const double north = (lat2 - lat1) * rad * r;
    return std::sqrt(east * east + north * north + (h2 - h1) * (h2 - h1));
}

// The host's eye, asked until `test` passes or 20 s went by; the last reply.
QStringList eyeUntil(Globehost& host, const std::function<bool(double, double, double)>& test)
{
    QStringList eye;
    suitetest::waitUntil([&] {
        if (!host.key("F3"))
            return false;
        eye = host.waitForLineStartingWith("眼 ", 10000).split(' ');
        return eye.size() == 4 && test(eye[1].toDouble(), eye[2].toDouble(), eye[3].toDouble());
    }, 20000);
    return eye;
}

// The part of the bookmark's button that shows on the screen, in window
// coordinates, once it shows whole (its 128 px picture) in the one bookmark
// dock; `docks` the number of bookmark docks shown at that time.
QRect dockButton(Globehost& host, const QString& name, int* docks = nullptr)
{
    QRect found;
    suitetest::waitUntil([&] {
        if (!host.key("F11"))
            return false;
        const QStringList items = host.waitForLineStartingWith("驱动 书签列表", 10000).split(' ');
        found = QRect();
        if (docks)
            *docks = items.value(2).toInt();
        for (const QString& item : items) {
            const QStringList parts = item.split('@');
            const QStringList g = parts.value(1).split(',');
            if (parts.value(0) == name && g.size() == 4 && g[2].toInt() >= 128 && g[3].toInt() >= 128) {
                const QRect window = host.windowRect();
                found = QRect(g[0].toInt() - window.left(), g[1].toInt() - window.top(), g[2].toInt(), g[3].toInt());
            }
        }
        return !found.isEmpty() && items.value(2) == "1";
    }, 20000);
    return found;
}

// The text of a line edit of the host's windows, by its object name, from
// the widget report ("文 <window> <name> <text>"); empty when not shown.
QString fieldText(Globehost& host, const QString& name)
{
    if (!host.key("F9") || host.waitForLineStartingWith("部件 完", 10000).isNull())
        return QString();
    QString text;
    const QRegularExpression line("^文 \\S* " + name + " (.*)$");
    for (const QString& l : host.lines())
        if (const QRegularExpressionMatch m = line.match(l); m.hasMatch())
            text = m.captured(1);  // the latest report's
    return text;
}

// Where a widget of the host's other windows is, in the main window's frame
// ("部件 <window> <name> <x> <y> <width> <height>" on the screen).
QRect widgetPlace(Globehost& host, const QString& name)
{
    if (!host.key("F9") || host.waitForLineStartingWith("部件 完", 10000).isNull())
        return QRect();
    QRect place;
    const QRegularExpression line("^部件 \\S* " + name + " (-?\\d+) (-?\\d+) (\\d+) (\\d+)$");
    for (const QString& l : host.lines())
        if (const QRegularExpressionMatch m = line.match(l); m.hasMatch())
            place = QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    return place.translated(-host.windowRect().topLeft());
}

// The thumbnail a bookmark leaves beside the program, removed at the end.
struct Thumbnail {
    QString path;
    ~Thumbnail() { QFile::remove(path); }
};

} // namespace

// Buildings, models and bookmarks in globehost, each step done with the
// host's own buttons, menus and dialogs: three boxes of the object
// database, looked at from above (视点定位); a click hides one (点选拆除), a
// polygon clicked after 场景分析 › 按范围拆除现状 two, 显示模型 brings back the
// clicked one (area hides stay: they are no object manager's hides);
// locating by name (its dialog) puts the eye above the model; a move and a
// turn in the adjustment dialog, saved, are read back by sqlite3; a bookmark
// is captured (its name typed into the dialog, the box that says it was
// saved clicked away; row and window-sized BMP), listed in the dock, moves
// the view back when clicked after the mouse moved it, and is still listed
// after a restart.
TEST(SightlineEndToEnd, BuildingsModelsAndBookmarks)
{
    globehosttest::TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    const QString mark = "Mark" + QString::number(QDateTime::currentMSecsSinceEpoch());
    Thumbnail thumbnail{qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/bookmarkImage/" + mark + ".bmp"};
    QString bookmarkRow;

    auto setUp = [&](Globehost& host, const QSize& size) {
        if (!host.useDemoData() || !writeObjects(host.base + "/data") ||
            !host.usePlugins({"Sightline", qEnvironmentVariable("SUITE_BINARY_DIR") + kDriver,
                              qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/widgetplugins/libTestWidgets.so"}))
            return false;
        host.useDatabase(db);
        host.set("paths/models", host.base + "/data/models");
        host.set("hotkeys/F3", "961 drv_eye");
        host.set("hotkeys/F4", "965 drv_view");
        host.set("hotkeys/F9", "992 widget_report");
        host.set("hotkeys/F11", "964 drv_docks");
        host.useToolbarReport();
        return host.start(size) && host.waitForLine("提示：就绪");
    };
    // A widget of a dialog clicked where the widget report places it.
    auto clickWidget = [](Globehost& host, const QString& name) {
        QRect place;
        suitetest::waitUntil([&] { return !(place = widgetPlace(host, name)).isEmpty(); }, 20000);
        return !place.isEmpty() && host.click(place.center());
    };

    {
        Globehost host("first");
        ASSERT_TRUE(setUp(host, QSize(1600, 900))) << host.why().toStdString() << host.output().toStdString();
        const QRect view = host.viewRect("F4");
        ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
        QRect at[3];
        auto boxesShown = [&](const QImage& image) {
            bool ok = true;
            for (int i = 0; i < 3; ++i)
                ok = pixels(image, view, kBoxes[i], &at[i]) > 80 && ok;
            return ok;
        };
        // Flown again if the boxes do not come into view (a distance typed
        // on a loaded machine can be lost, and the eye then lands at the
        // ground), as a person flies again.
        QImage all;
        for (int attempt = 0; attempt < 2 && all.isNull(); ++attempt) {
            ASSERT_TRUE(locate(host, "110.002", "30", "1.5", "F3")) << host.why().toStdString()
                                                                    << host.output().toStdString();
            all = host.waitForScreen(boxesShown, 40000);
        }
        host.screenshot("boxes");
        ASSERT_FALSE(all.isNull()) << "the three boxes never showed";

        // A click hides the first.
        ASSERT_TRUE(startTool(host, "点选拆除", "命令：607 A_HideModel 点选拆除")) << host.output().toStdString();
        ASSERT_TRUE(host.click(at[0].center()));
        EXPECT_FALSE(host.waitForScreen([&](const QImage& image) {
            return pixels(image, view, kBoxes[0]) == 0 && pixels(image, view, kBoxes[1]) > 80;
        }).isNull()) << "the clicked box stayed";

        // A polygon drawn around the other two hides both.
        ASSERT_TRUE(host.chooseFromMenu("F9", "场景分析", 1, [] {
            suitetest::spin(500); // the menu closes
            return true;
        })) << host.why().toStdString();
        const QRect area = (at[1] | at[2]).adjusted(-14, -14, 14, 14);
        ASSERT_FALSE(area.intersects(at[0]));
        for (const QPoint& p : {area.topLeft(), area.topRight(), area.bottomRight(), area.bottomLeft()}) {
            ASSERT_TRUE(host.click(p));
            suitetest::spin(150);
        }
        ASSERT_TRUE(host.click(area.bottomLeft(), 3));
        EXPECT_FALSE(host.waitForScreen([&](const QImage& image) {
            return pixels(image, view, kBoxes[1]) == 0 && pixels(image, view, kBoxes[2]) == 0;
        }).isNull()) << "the polygon hid nothing";
        host.screenshot("polygon");

        // 显示模型 shows the clicked box again; the area's stay hidden.
        ASSERT_TRUE(startTool(host, "显示模型", "命令：608 A_UnhideModel 显示模型")) << host.output().toStdString();
        const QImage shown = host.waitForScreen([&](const QImage& image) { return pixels(image, view, kBoxes[0]) > 80; });
        EXPECT_FALSE(shown.isNull()) << "the clicked box did not come back";
        if (!shown.isNull())
            EXPECT_EQ(pixels(shown, view, kBoxes[1]) + pixels(shown, view, kBoxes[2]), 0);

        // Located by name (typed into 名称定位's dialog, 定位): the eye stands
        // straight above the model, ten radii up.
        ASSERT_TRUE(startTool(host, "名称定位", "命令：902 p_LocationByModelName 名称定位")) << host.output().toStdString();
        ASSERT_FALSE(host.waitForWindow("三维模型名称定位").isEmpty()) << host.output().toStdString();
        ASSERT_TRUE(clickWidget(host, "modelNameLE")) << host.output().toStdString();
        QProcess::execute("xdotool", {"type", "BoxM"});
        ASSERT_TRUE(clickWidget(host, "locationBtn")) << host.output().toStdString();
        const QStringList eye = eyeUntil(host, [](double lon, double lat, double h) {
            return metresApart(lon, lat, h, 110.0, kLat, kHeight + 10 * kRadius) < 1.0;
        });
        ASSERT_EQ(eye.size(), 4) << host.output().toStdString();
        EXPECT_LT(metresApart(eye[1].toDouble(), eye[2].toDouble(), eye[3].toDouble(), 110.0, kLat,
                              kHeight + 10 * kRadius), 1.0) << eye.join(' ').toStdString();
        ASSERT_TRUE(clickWidget(host, "cancelBtn")) << host.output().toStdString();
        ASSERT_TRUE(suitetest::waitUntil([&] { return host.waitForWindow("三维模型名称定位", 100).isEmpty(); }, 10000));

        // Adjusted: picked, moved 10 m east (the dialog's right arrow), turned
        // about a quarter (its 方位 slider dragged), saved (保存调整).
        ASSERT_TRUE(startTool(host, "模型调整", "命令：743 p_ModelAdjustment 模型调整")) << host.output().toStdString();
        // The model where the tool's dialog leaves it in sight.
        QRect model;
        ASSERT_FALSE(host.waitForScreen([&](const QImage& image) {
            return pixels(image, view, kBoxes[0], &model) > 400;
        }).isNull());
        ASSERT_TRUE(host.click(QPoint(model.center().x(), model.top() + 8)));
        suitetest::spin(300);
        ASSERT_TRUE(clickWidget(host, "rightBtn")) << host.output().toStdString();
        suitetest::spin(300);
        const QRect slider = widgetPlace(host, "orientationSlider");
        ASSERT_FALSE(slider.isEmpty()) << host.output().toStdString();
        // -179 .. 180 along the groove: 0 a little right of the middle, 90
        // a quarter of the groove further.
        const QPoint zero(slider.left() + slider.width() * 179 / 359, slider.center().y());
        ASSERT_TRUE(host.drag(zero, zero + QPoint(slider.width() / 4, 0)));
        QString turned;
        suitetest::waitUntil([&] { return (turned = fieldText(host, "orientationLE")).toInt() > 45; }, 10000);
        EXPECT_NEAR(turned.toInt(), 90, 30) << turned.toStdString();
        ASSERT_TRUE(clickWidget(host, "saveBtn")) << host.output().toStdString();
        auto sqlite = [&](const QString& sql) {
            QProcess p;
            p.start("sqlite3", {"-cmd", ".timeout 5000", host.base + "/data/model.db", sql});
            p.waitForFinished(10000);
            return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        };
        QString saved;
        suitetest::waitUntil([&] {
            saved = sqlite("select printf('%.9f',X) from ShowObjProperty where ID=1");
            return !saved.isEmpty() && saved != "110.000000000";
        }, 20000);
        EXPECT_NEAR(saved.toDouble(), 110.0 + 10.0 / 111000.0, 1e-9) << saved.toStdString();
        const QString attribute = sqlite("select Attribute from ShowObjProperty where ID=1");
        const QRegularExpression points("x=\"(-?[\\d.]+)\" y=\"(-?[\\d.]+)\" z=\"(-?[\\d.]+)\"");
        auto it = points.globalMatch(attribute);
        QStringList xs;
        while (it.hasNext())
            xs << it.next().captured(1);
        ASSERT_EQ(xs.size(), 3) << attribute.toStdString();
        EXPECT_EQ(xs[1], QString::number(turned.toInt()) + ".000000") << "the turn: " << attribute.toStdString();
        EXPECT_EQ(sqlite("select X from ShowObjProperty where ID=2"), "110.002");

        // A bookmark of this view: its name typed into the dialog, 确定, and
        // the box that says so clicked away; its row, and a grab as big as
        // the view.
        ASSERT_TRUE(startTool(host, "添加三维书签", "命令：905 p_Add3DViewportBookmark 添加三维书签"))
            << host.output().toStdString();
        // The dialog is modal (the widget report's key cannot reach the
        // host): its name field, under the title bar across the dialog, is
        // clicked, the name typed and 确定 clicked (left of 取消 at the
        // bottom right, as the dialog lays them out).
        const QString nameDialog = host.waitForWindow("视点名称");
        ASSERT_FALSE(nameDialog.isEmpty()) << host.output().toStdString();
        suitetest::spin(300);
        const QRect nameRect = host.rectOf(nameDialog);
        ASSERT_TRUE(host.clickIn(nameDialog, QPoint(nameRect.width() * 2 / 3, 30 + 22)));
        QProcess::execute("xdotool", {"type", mark});
        host.screenshot("name");
        ASSERT_TRUE(host.clickIn(nameDialog, QPoint(nameRect.width() - 138, nameRect.height() - 29)));
        ASSERT_FALSE(host.waitForBox("保存书签").isEmpty()) << host.output().toStdString();
        EXPECT_TRUE(suitetest::waitUntil([&] { return host.hasLineContaining("书签保存成功！"); }, 10000))
            << host.output().toStdString();
        host.screenshot("saved");
        ASSERT_TRUE(host.clickBox("保存书签", 0)) << host.why().toStdString();
        bookmarkRow = db.query("select name,x,y,z,scale,rotation,angle,showstate from bookmark").join('|');
        const QStringList row = bookmarkRow.split('\t');
        ASSERT_EQ(row.size(), 8) << bookmarkRow.toStdString();
        EXPECT_EQ(row[0], mark);
        EXPECT_EQ(row[5], "-1.570796") << bookmarkRow.toStdString();
        EXPECT_EQ(row[7], "1");
        const QImage grab(thumbnail.path);
        EXPECT_EQ(grab.size(), view.size()) << thumbnail.path.toStdString();

        // Listed in the dock; the view dragged and wheeled away, then a
        // click on the bookmark: back there.
        ASSERT_TRUE(startTool(host, "书签列表", "命令：903 p_ViewportBookmark 书签列表")) << host.output().toStdString();
        // One dock (the add tool's refresh built it, the activation refills
        // it), its button whole.
        int docks = 0;
        const QRect button = dockButton(host, mark, &docks);
        host.screenshot("dock-1600x900");
        EXPECT_EQ(docks, 1);
        ASSERT_FALSE(button.isEmpty()) << "no whole bookmark button in the dock: " << host.output().toStdString();
        ASSERT_TRUE(host.drag(view.center(), view.center() + QPoint(200, 120)));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(host.click(view.center(), 5));
            suitetest::spin(200);
        }
        const QStringList away = eyeUntil(host, [&](double lon, double lat, double h) {
            return metresApart(lon, lat, h, eye[1].toDouble(), eye[2].toDouble(), eye[3].toDouble()) > 100;
        });
        ASSERT_EQ(away.size(), 4) << host.output().toStdString();
        ASSERT_GT(metresApart(away[1].toDouble(), away[2].toDouble(), away[3].toDouble(), eye[1].toDouble(),
                              eye[2].toDouble(), eye[3].toDouble()), 100)
            << "the mouse did not move the view: " << away.join(' ').toStdString();
        ASSERT_TRUE(host.click(button.center()));
        const double x = row[1].toDouble(), y = row[2].toDouble(), z = row[3].toDouble(), range = row[4].toDouble();
        const QStringList back = eyeUntil(host, [&](double lon, double lat, double h) {
            return metresApart(lon, lat, h, x, y, z + range) < 1.0;
        });
        ASSERT_EQ(back.size(), 4);
        EXPECT_LT(metresApart(back[1].toDouble(), back[2].toDouble(), back[3].toDouble(), x, y, z + range), 1.0)
            << back.join(' ').toStdString() << " " << bookmarkRow.toStdString();
        EXPECT_TRUE(host.quit()) << host.output().toStdString();
    }

    // After a restart the bookmark is still there and listed.
    Globehost again("again");
    ASSERT_TRUE(setUp(again, QSize(1920, 1080))) << again.why().toStdString() << again.output().toStdString();
    ASSERT_TRUE(startTool(again, "书签列表", "命令：903 p_ViewportBookmark 书签列表")) << again.output().toStdString();
    EXPECT_FALSE(dockButton(again, mark).isEmpty()) << "the bookmark went with the restart";
    again.screenshot("dock-1920x1080");
    EXPECT_EQ(db.query("select name,x,y,z,scale,rotation,angle,showstate from bookmark").join('|'), bookmarkRow);
    EXPECT_TRUE(again.quit()) << again.output().toStdString();
}

// The polygon analyses on the demo globe as a person runs them. Its ground
// is the plane 100 (lon - 100) + 50 (lat - 20) m. Three clicks and a right
// click with 水淹计算 show the lowest and highest ground of the triangle
// (about 1500 m at 110 E, 30 N) and its area. The same clicks with 填挖方计算
// give the volumes; typed references below and above all the ground give
// only cut, then only fill, and the two nets give the area and the
// ground's mean height (the plane's at the centroid, between the lowest
// and the highest) whatever the clicked points' heights on the globe's mesh.
TEST(SightlineEndToEnd, CutFillAndFloodWindowsAfterClicksOnTheGlobe)
{
    Globehost host("polygons");
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Sightline", qEnvironmentVariable("SUITE_BINARY_DIR") + kDriver,
                                 qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    host.set("hotkeys/F3", "961 drv_eye");
    host.set("hotkeys/F4", "965 drv_view");
    host.set("hotkeys/F7", "966 drv_load");
    host.set("hotkeys/F9", "992 widget_report");
    host.useToolbarReport();
    ASSERT_TRUE(host.start(QSize(1600, 900))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    const QRect view = host.viewRect("F4");
    ASSERT_FALSE(view.isEmpty()) << host.why().toStdString() << host.output().toStdString();
    ASSERT_TRUE(locate(host, "110", "30", "3", "F3")) << host.why().toStdString() << host.output().toStdString();
    const QPoint centre = view.center();
    // the ground (the demo picture is blue there) fills the view
    ASSERT_FALSE(host.waitForScreen([&](const QImage& image) {
        for (const QPoint& p : {centre, centre + QPoint(-250, -200), centre + QPoint(250, 200)})
            if (qBlue(image.pixel(p)) < 150 || qRed(image.pixel(p)) > 80)
                return false;
        return true;
    }, 60000).isNull()) << host.output().toStdString();
    // No tile is still loading (asked three times in a row): both analyses
    // then pick the same finest ground.
    int quiet = 0;
    ASSERT_TRUE(suitetest::waitUntil([&] {
        if (!host.key("F7"))
            return false;
        quiet = host.waitForLineStartingWith("待载 ", 10000) == "待载 0" ? quiet + 1 : 0;
        suitetest::spin(300);
        return quiet == 3;
    }, 60000)) << "tiles kept loading: " << host.output().toStdString();
    const QPoint corners[] = {centre + QPoint(-200, 120), centre + QPoint(220, 100), centre + QPoint(-20, -180)};

    auto drawTriangle = [&] {
        for (const QPoint& p : corners) {
            ASSERT_TRUE(host.click(p));
            suitetest::spin(300);
        }
        ASSERT_TRUE(host.click(corners[2], 3));
    };
    // A field's text once the report shows `wanted` (any text when empty).
    auto field = [&](const QString& name, const QString& wanted = QString()) {
        QString text;
        suitetest::waitUntil([&] {
            text = fieldText(host, name);
            return wanted.isEmpty() ? !text.isEmpty() : text == wanted;
        }, 20000);
        return text;
    };

    ASSERT_TRUE(startTool(host, "水淹计算", "命令：657 WATERCOVERHANDLER 水淹计算")) << host.output().toStdString();
    drawTriangle();
    const double low = field("lineMinEle").toDouble(), high = field("lineEditMaxEle").toDouble();
    const double total = field("lineEditTotalArea").toDouble();
    host.screenshot("flood");
    EXPECT_NEAR(low, 1500.0, 100.0);
    EXPECT_GT(high, low);
    EXPECT_LT(high, 1600.0);
    EXPECT_GT(total, 1000.0);

    ASSERT_TRUE(startTool(host, "填挖方计算", "命令：699 TIANWAFANG 填挖方计算")) << host.output().toStdString();
    drawTriangle();
    ASSERT_FALSE(field("lineEdit_JTWFL").isEmpty()) << host.output().toStdString();
    host.screenshot("cutfill");
    // Typed into the reference box: (fill, cut, net) there.
    // Typed again if the box does not show it, as a person types again
    // (on a loaded machine the first keys can come before the box has the
    // keyboard).
    auto at = [&](int reference) {
        const QRect box = widgetPlace(host, "SpinBoxEle");
        EXPECT_FALSE(box.isEmpty()) << host.output().toStdString();
        const QString shown = QString::number(reference) + ".000000";
        bool typed = false;
        for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
            host.click(box.center());
            suitetest::spin(200);
            globehosttest::focusUnderPointer();
            QProcess::execute("xdotool", {"key", "ctrl+a"});
            QProcess::execute("xdotool", {"type", "--delay", "30", QString::number(reference)});
            typed = suitetest::waitUntil([&] { return fieldText(host, "qt_spinbox_lineedit") == shown; }, 8000);
        }
        EXPECT_TRUE(typed) << shown.toStdString();
        return std::array<double, 3>{field("lineEdit_TFL").toDouble(), field("lineEdit_WFL").toDouble(),
                                     field("lineEdit_JTWFL").toDouble()};
    };
    const std::array<double, 3> below = at(1400), above = at(1600);
    host.screenshot("cutfill-above");
    EXPECT_EQ(below[0], 0.0);
    EXPECT_EQ(below[1], below[2]);
    EXPECT_EQ(above[1], 0.0);
    EXPECT_EQ(above[0], -above[2]);
    const double area = (below[2] - above[2]) / 200.0, mean = 1400.0 + below[2] / area;
    EXPECT_NEAR(area, total, 0.1 * total);
    EXPECT_GE(mean, low - 0.2);
    EXPECT_LE(mean, high + 0.2);
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
