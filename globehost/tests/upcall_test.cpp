// The host's answers to what plug-ins ask of it: up-calls posted through the
// scene hub's player manager as a scene handler posts them, the menu rows
// that start hub names, and the point-cloud tables behind the main window.
#include "hostpointclouds.h"
#include "hostupcalls.h"
#include "screenfiles.h"
#include "testsupport.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/PointCloudTables.h>
#include <engine/SceneHubLink.h>

#include <earth/SpatialReference.h>
#include <scenehub/Scenehub.h>
#include <terrastage/Terrastage.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osgDB/WriteFile>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

namespace {

struct RecordingHub : e3d::ISceneHubLink
{
    RecordingHub() { e3d::SceneHubLink::Install(this); }
    ~RecordingHub() override { e3d::SceneHubLink::Install(nullptr); }
    void Cmd(const std::string& name) override { calls << "cmd " + QString::fromStdString(name); }
    void Push(const std::string& text) override { calls << "push " + QString::fromStdString(text); }
    QStringList calls;
};

// One step of input; the window takes it before the next.
void xdotool(const QStringList& args)
{
    QProcess::execute(QStringLiteral("xdotool"), args);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

QStringList at(QWidget* w)
{
    const QPoint p = w->mapToGlobal(w->rect().center());
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

// Answers the host's number dialogs on the screen as a person does: each
// field clicked, its text replaced by the value typed, then "确定" (or
// "取消") clicked; records the dialogs' titles.
struct Answers
{
    explicit Answers(QList<double> values, bool accept = true) : values(values), accept(accept)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { look(); });
        timer.start(50);
    }
    void look()
    {
        if (busy)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog == answered || dialog->findChildren<QDoubleSpinBox*>().isEmpty())
                continue;
            if (dialog != shown) {  // read first: a click in its first moments can go unseen
                shown = dialog;
                since.start();
                continue;
            }
            if (since.elapsed() < 400)
                continue;
            busy = true;
            answered = dialog;
            titles << dialog->windowTitle();
            xdotool({"windowraise", QString::number(dialog->winId())});
            const QList<QDoubleSpinBox*> fields = dialog->findChildren<QDoubleSpinBox*>();
            for (int i = 0; i < fields.size() && i < values.size(); ++i) {
                xdotool(at(fields[i]) + QStringList{"click", "1"});  // focus first, then the keys
                xdotool({"key", "ctrl+a", "type", "--delay", "5", QString::number(values[i])});
            }
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == (accept ? "确定" : "取消"))
                    xdotool(at(b) + QStringList{"click", "1"});
            busy = false;
        }
    }
    QList<double> values;
    bool accept;
    QStringList titles;
    QTimer timer;
    QPointer<QDialog> shown, answered;
    QElapsedTimer since;
    bool busy = false;
};

QStringList consoleSince(const QStringList& all, int from)
{
    return all.mid(from);
}

// Posts like a scene handler in the frame loop, then lets the frame end.
void postFromHandler(const std::string& command, const std::string& argument)
{
    g_playerManager.OnCallback(command, argument, nullptr);
    g_playerManager.drain();
    QCoreApplication::processEvents();
}

struct ConsoleLines : QObject
{
    ConsoleLines()
    {
        for (auto s : {&e3d::Console::prompt, &e3d::Console::warning, &e3d::Console::error})
            connect(e3d::Console::Instance(), s, this, [this](const QString& l) { lines << l; });
    }
    QStringList lines;
};

} // namespace

TEST(Upcalls, PipeToolsQuestionsAreAnsweredThroughTheHub)
{
    g_playerManager.addCallback(&HostUpcalls::hubCallback);
    RecordingHub hub;
    ConsoleLines console;
    struct Case
    {
        std::string command, argument;
        QList<double> answers;
        bool accept;
        QStringList pushed;
        QString title;
    };
    const Case cases[] = {
        // a line picked with its moving end on the last click: the corridor
        // is 2 m wide, the dig 2.5 m deep
        {"沿线开挖", "0,0,10,0,10,0,", {2.5, 2}, true, {"push DigByLine:2.5,0,1,0,-1,10,1,10,-1"}, "沿线开挖"},
        {"区域开挖", "0,0,5,0,5,5,0,5,", {3}, true, {"push DigByRegion:3"}, "区域开挖"},
        {"SetUpTunnel", "0,0,2500000,12.5,", {4, 3, 10}, true, {"push SetUpTunnel:4,3,10,0,0,2500000,12.5"}, "创建隧道"},
        {"沿线开挖", "0,0,10,0,", {2.5, 2}, false, {}, "沿线开挖"}, // cancelled: no answer
        {"沿线开挖", "3,4,3,4,", {1, 1}, true, {}, "沿线开挖"},   // one place only: nothing to dig
    };
    for (const Case& c : cases) {
        hub.calls.clear();
        Answers answers(c.answers, c.accept);
        postFromHandler(c.command, c.argument);
        EXPECT_EQ(hub.calls, c.pushed) << c.command << " " << c.argument;
        EXPECT_EQ(answers.titles, QStringList{c.title}) << c.command;
    }
    EXPECT_TRUE(console.lines.contains("警告：沿线开挖：至少需要两个不同的点")) << console.lines.join("\n").toStdString();

    // bad texts: told, nothing asked, nothing pushed
    hub.calls.clear();
    Answers unused({1});
    const int from = console.lines.size();
    postFromHandler("SetUpTunnel", "1,2,x,4,");
    postFromHandler("区域开挖", "1,2,3,");
    postFromHandler("区域开挖", "0,0,1,1,");
    postFromHandler("不存在的请求", "");
    EXPECT_TRUE(unused.titles.isEmpty());
    EXPECT_TRUE(hub.calls.isEmpty());
    EXPECT_EQ(consoleSince(console.lines, from),
              QStringList({"错误：创建隧道：坐标无法识别：1,2,x,4,", "错误：区域开挖：坐标无法识别：1,2,3,",
                           "警告：区域开挖：点数不足", "警告：主程序不处理的请求：不存在的请求"}));
    g_playerManager.removeCallback(&HostUpcalls::hubCallback);
}

// The embedded globe serves its own requests: once its library is loaded the
// host passes every name the library gives by without a word; before, and
// for any other name, it says it does not handle them.
TEST(Upcalls, TheEmbeddedGlobesOwnRequestsPassOnceItIsLoaded)
{
    g_playerManager.addCallback(&HostUpcalls::hubCallback);
    ConsoleLines console;
    postFromHandler("flyto", "");
    EXPECT_EQ(console.lines.join(" | ").toStdString(), "警告：主程序不处理的请求：flyto");

    const QString path = qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/libTerrastage.so";
    void* library = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    const auto names =
        reinterpret_cast<decltype(&terrastageRequestNames)>(dlsym(library, "terrastageRequestNames"));
    ASSERT_TRUE(names);
    QStringList served;
    for (const char* const* name = names(); *name; ++name) {
        served << *name;
        postFromHandler(*name, "");
    }
    EXPECT_TRUE(served.contains("flyto") && served.contains("AirLinePointaddchild") && served.contains("addeh_area"))
        << served.join(' ').toStdString();
    postFromHandler("flyto2", "");
    EXPECT_EQ(console.lines.join(" | ").toStdString(), "警告：主程序不处理的请求：flyto | 警告：主程序不处理的请求：flyto2");
    g_playerManager.removeCallback(&HostUpcalls::hubCallback);
}

TEST(Upcalls, APlugInsRowAnswersItsOwnQuestion)
{
    // A plug-in issue adds a row; the hub hands its request to it.
    std::string seen;
    void* object = nullptr;
    HostUpcalls::instance().setRow("测试问题", [&](const std::string& argument, void* o) {
        seen = argument;
        object = o;
        e3d::SceneHubLink::Push("测试回答:" + argument);
    });
    RecordingHub hub;
    g_playerManager.addCallback(&HostUpcalls::hubCallback);
    int token = 0;
    g_playerManager.OnCallback("测试问题", "42", &token);
    EXPECT_TRUE(hub.calls.isEmpty()); // not before the frame loop hands it over
    EXPECT_EQ(g_playerManager.drain(), 1);
    EXPECT_EQ(seen, "42");
    EXPECT_EQ(object, &token);
    EXPECT_EQ(hub.calls, QStringList({"push 测试回答:42"}));
    g_playerManager.removeCallback(&HostUpcalls::hubCallback);
}

// The parameter dialog's label switch reaches the labels of each anomaly
// group (overlays, labels, extras) and nothing else.
TEST(Upcalls, AnomalyLabelsFollowTheLabelSwitch)
{
    g_playerManager.addCallback(&HostUpcalls::hubCallback);
    osg::ref_ptr<osg::Group> group = new osg::Group;
    for (int i = 0; i < 3; ++i)
        group->addChild(new osg::Group);
    group->getChild(1)->setNodeMask(0);
    g_playerManager.OnCallback("ShowDiffLable", "", group.get());
    g_playerManager.drain();
    EXPECT_EQ(group->getChild(1)->getNodeMask(), ~0u);
    EXPECT_EQ(group->getChild(0)->getNodeMask(), ~0u);
    g_playerManager.OnCallback("HideDiffLable", "", group.get());
    g_playerManager.drain();
    EXPECT_EQ(group->getChild(1)->getNodeMask(), 0u);
    EXPECT_EQ(group->getChild(0)->getNodeMask(), ~0u);
    EXPECT_EQ(group->getChild(2)->getNodeMask(), ~0u);
    // a group without labels and no group at all change nothing
    osg::ref_ptr<osg::Group> bare = new osg::Group;
    g_playerManager.OnCallback("HideDiffLable", "", bare.get());
    g_playerManager.OnCallback("HideDiffLable", "", nullptr);
    EXPECT_EQ(g_playerManager.drain(), 2);
    g_playerManager.removeCallback(&HostUpcalls::hubCallback);
}

TEST(Upcalls, CorridorsKeepTheirWidthAlongTheLine)
{
    using Points = std::vector<std::pair<double, double>>;
    struct Case
    {
        Points line;
        double width;
        Points sides;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}}, 2, {{0, 1}, {0, -1}, {10, 1}, {10, -1}}},
        {{{0, 0}, {0, 0}, {10, 0}, {10, 0}}, 2, {{0, 1}, {0, -1}, {10, 1}, {10, -1}}}, // repeats count once
        // a right-angle turn: the corner is mitred, both legs keep 1 m
        {{{0, 0}, {10, 0}, {10, 10}}, 2, {{0, 1}, {0, -1}, {9, 1}, {11, -1}, {9, 10}, {11, 10}}},
        {{{5, 5}}, 2, {}},
        {{{5, 5}, {5, 5}}, 2, {}},
        {{{0, 0}, {10, 0}}, 0, {}},
    };
    for (const Case& c : cases) {
        const Points got = upcalltext::corridor(c.line, c.width);
        ASSERT_EQ(got.size(), c.sides.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.sides[i].first, 1e-9) << i;
            EXPECT_NEAR(got[i].second, c.sides[i].second, 1e-9) << i;
        }
    }
    EXPECT_EQ(upcalltext::join({2.5, 1e-7, 123456789012.0, -0.0}), "2.5,1e-07,123456789012,0");
}

TEST(Upcalls, MenuRowsStartHubNamesAndPushTexts)
{
    QMainWindow window;
    HostUpcalls::instance().buildMenus(window.menuBar());
    QMap<QString, QAction*> actions;
    for (QAction* top : window.menuBar()->actions())
        for (QAction* a : top->menu()->actions())
            actions[top->text() + "/" + a->text()] = a;
    // the pipe analyses that no tool button starts, and the load-time handlers
    for (const char* name : {"创建隧道", "测试开挖", "横断面", "地下浏览", "地上浏览", "高亮显示", "沿线开挖", "区域开挖",
                             "管线图层管理", "显示流向", "取消流向"})
        EXPECT_TRUE(actions.contains(QString("管线分析/") + name)) << name;
    for (const char* name : {"拆除现状", "按范围拆除现状", "按规划条件拆除现状"})
        EXPECT_TRUE(actions.contains(QString("场景分析/") + name)) << name;

    RecordingHub hub;
    Answers answers({35});
    actions["管线分析/沿线开挖"]->trigger();
    actions["管线分析/删除沿线开挖"]->trigger();
    actions["管线分析/地表透明度…"]->trigger();
    actions["场景分析/通视：从终点观察"]->trigger();
    EXPECT_EQ(hub.calls, QStringList({"cmd 沿线开挖", "push 删除沿线开挖", "push Opacity:35", "push ViewFromTwo:"}));
}

namespace {

bool writePoints(const QString& path, int count)
{
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    for (int i = 0; i < count; ++i)
        v->push_back(osg::Vec3(float(i), 0.f, 1.f));
    g->setVertexArray(v);
    g->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, count));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(g);
    return osgDB::writeNodeFile(*geode, path.toStdString());
}

int pointsOf(osg::Node* layer)
{
    osg::Group* inner = layer->asGroup()->getChild(0)->asGroup();
    auto* geode = dynamic_cast<osg::Geode*>(inner->getChild(0));
    auto* g = geode ? geode->getDrawable(0)->asGeometry() : nullptr;
    return g ? int(g->getVertexArray()->getNumElements()) : -1;
}

} // namespace

TEST(PointClouds, AddLiDARFileShowsALayerAndFilesItInTheTables)
{
    e3d::IEngineContext::InitContext();
    osg::ref_ptr<earth::SpatialReference> wgs84 = earth::SpatialReference::create("wgs84");
    e3d::IEngineContext::Instance()->SetMapSRS(wgs84);
    const QString dir = suitetest::freshDir("clouds");
    const QString a = dir + "/甲.osgt", b = dir + "/b.osgt", text = dir + "/text.osgt";
    ASSERT_TRUE(writePoints(a, 5));
    ASSERT_TRUE(writePoints(b, 3));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a scene\n");
    f.close();

    QMainWindow window;
    osg::ref_ptr<osg::Group> lidar = new osg::Group;
    ConsoleLines console;
    {
        HostPointClouds clouds(&window);
        e3d::PointCloudTables* tables = e3d::PointCloudTables::Of(&window);
        ASSERT_EQ(tables, &clouds.tables());

        EXPECT_FALSE(clouds.addLiDARFile(a)); // no LiDAR group yet
        clouds.setLidarGroup(lidar);
        const osg::Vec3d origin(500000, 4000000, 12);
        tables->offsets[b.toStdString()] = origin; // a tool knew it before
        ASSERT_TRUE(clouds.addLiDARFile(a));
        ASSERT_TRUE(clouds.addLiDARFile(b));
        ASSERT_EQ(lidar->getNumChildren(), 2u);
        EXPECT_EQ(lidar->getChild(0)->getName(), "甲.osgt");
        EXPECT_EQ(pointsOf(lidar->getChild(0)), 5);
        EXPECT_EQ(tables->layers[a.toStdString()], lidar->getChild(0));
        EXPECT_EQ(tables->layers[b.toStdString()], lidar->getChild(1));
        EXPECT_EQ(tables->offsets[a.toStdString()], osg::Vec3d());
        EXPECT_EQ(tables->offsets[b.toStdString()], origin);
        EXPECT_EQ(tables->references[a.toStdString()], wgs84);

        // the same file again, now with more points: the layer keeps its place
        osg::Node* layer = lidar->getChild(0);
        ASSERT_TRUE(writePoints(a, 7));
        ASSERT_TRUE(clouds.addLiDARFile(QString(a)));
        ASSERT_EQ(lidar->getNumChildren(), 2u);
        EXPECT_EQ(lidar->getChild(0), layer);
        EXPECT_EQ(pointsOf(layer), 7);
        EXPECT_EQ(tables->layers.size(), 2u);

        // bad input changes nothing
        const int from = console.lines.size();
        EXPECT_FALSE(clouds.addLiDARFile(dir + "/missing.osgt"));
        EXPECT_FALSE(clouds.addLiDARFile(text));
        EXPECT_FALSE(clouds.addLiDARFile(""));
        EXPECT_EQ(lidar->getNumChildren(), 2u);
        EXPECT_EQ(tables->layers.size(), 2u);
        EXPECT_EQ(consoleSince(console.lines, from),
                  QStringList({"错误：点云文件不存在：" + dir + "/missing.osgt", "错误：无法读取点云：" + text,
                               "错误：点云文件不存在："}));
    }
    EXPECT_EQ(e3d::PointCloudTables::Of(&window), nullptr);
    e3d::IEngineContext::Instance()->Release();
}

// A pipe line file chosen in the pipe analyses' menu goes to the control
// the hub knows as "Ductnet", with the depth asked for; a name with a comma
// (the control's field separator) is refused.
TEST(Upcalls, PipeLineFileGoesToThePipeControl)
{
    struct Recorder : CXControl
    {
        void setUp() override {}
        bool DoPipeLineThings(std::string text) override
        {
            texts.push_back(text);
            return true;
        }
        std::vector<std::string> texts;
    };
    static Recorder recorder;
    recorder.m_name = "Ductnet";
    g_playerManager.RegisterCtrl(&recorder);
    QMainWindow window;
    HostUpcalls::instance().buildMenus(window.menuBar());
    QAction* open = nullptr;
    for (QAction* top : window.menuBar()->actions())
        for (QAction* a : top->menu()->actions())
            if (top->text() == "管线分析" && a->text() == "打开管线文件…")
                open = a;
    ASSERT_TRUE(open);
    // The files exist (a chooser takes no missing name); it is answered on
    // the screen.
    const QString dir = suitetest::freshDir("pipelines");
    for (const char* name : {"lines.geojson", "a,b.geojson"}) {
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {}, "geometry": )"
                R"({"type": "LineString", "coordinates": [[116.3912, 39.9061], [116.3975, 39.9089]]}}]})");
    }
    screenfiles::Chooser files;
    for (const QString& chosen : {dir + "/lines.geojson", dir + "/a,b.geojson", QString()}) {
        files.answer(chosen);
        Answers answers({2.5});
        open->trigger();
    }
    ASSERT_EQ(files.asked().size(), 3);
    EXPECT_EQ(files.asked()[0].title, "打开管线文件");
    EXPECT_EQ(files.asked()[0].filters, QStringList({"线文件 (*.shp *.geojson *.json *.kml *.gpkg)", "所有文件 (*)"}));
    EXPECT_FALSE(files.asked()[0].save);
    EXPECT_EQ(recorder.texts, std::vector<std::string>{"OpenLine:" + dir.toStdString() + "/lines.geojson,2.5,1,0.5,0,1"});
    recorder.m_name = "gone";
}
