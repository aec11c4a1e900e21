// Test plug-in for the Patroltools end-to-end test (group "巡检驱动"): it
// only reads what globehost holds and says what the test cannot see on the
// screen (console lines, prefix "提示："); the test itself clicks, drags
// and types, and flies the view with 视点定位 as a person does.
//   "990 pt_report": "巡检工具按钮 <n>" (buttons of the tool bar
//       "巡检工具", each first as "按钮 <name> <x> <y>", its centre on the
//       screen), then "视图 x y w h" (the 3D window on the screen);
//   "992 pt_pick": "拾取 <lon> <lat>" of the ground under the last button
//       press in the 3D window since "990 pt_report" (10 decimals), or
//       "拾取 无";
//   "998 pt_sync": waits for a flight's end and three frames; "已同步";
//   "993 pt_view": "视点 <heading> <pitch> <range> <angle>", angle (degrees)
//       between the camera's look and the local down at the camera;
//   "989 pt_scene": per anomaly overlay "异常 <name> <x> <y> <lit>" (its
//       centre on the screen, 1 when highlighted), "标注 <text>" (the last
//       place mark without a name under the map node, the dZ label; "无"),
//       "表选中 <areas of the rows of the anomaly table with a selected cell,
//       sorted, joined by |>", "图像窗口 <1 when shown> <its pages>"; "场景完";
//   "987 pt_features": per special-feature group under the map node
//       "特征 <group name> <label text> <1 when the scene dataset maps it>",
//       then "特征数 <polygons> <areas> <points>" of the scene dataset;
//   "996 pt_state": see State below;
// and by itself, whenever a progress window shows, "进度窗口 <its text>";
// whenever a menu pops up, "菜单项 <x> <y> <w> <h> <text>" per entry (its
// place on the screen) and then "菜单项完"; whenever another top-level
// window shows (a dialog, modal ones too), "窗口部件 <window> <widget> <x>
// <y> <w> <h>" per visible widget with an object name and then
// "窗口部件完 <window>".
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>

#include <globe/CXViewer.h>
#include <scenehub/CommandHandler.h>

#include <earth/EarthManipulator.h>
#include <earth/ElevationQuery.h>
#include <earth/ImageOverlay.h>
#include <earth/PlaceNode.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>
#include <earth/Viewpoint.h>

#include <osg/CoordinateSystemNode>
#include <osgGA/EventQueue>
#include <osgViewer/View>

#include <patrolcore/AVWindow.h>
#include <patrolcore/IPTRLContext.h>
#include <patrolcore/KoImageWindow.h>
#include <patrolcore/KoTreeWindow.h>
#include <patrolcore/ko_showimgwgt.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/ParaSet.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QSet>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <cstdio>

namespace {

void say(const std::string& text)
{
    e3d::Console::Instance()->Prompt(text);
}

class DriverCommand : public e3d::CommandPlugin
{
public:
    DriverCommand(const std::string& key, const std::string& display) : CommandPlugin(key)
    {
        name = display;
        commandType = "巡检驱动";
    }
};

// Keeps the main view's last button press, so that the ground under it can
// be picked again exactly as the tools picked it.
class LastPress : public osgGA::GUIEventHandler
{
public:
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&) override
    {
        if (ea.getEventType() == osgGA::GUIEventAdapter::PUSH)
            m_event = new osgGA::GUIEventAdapter(ea);
        return false;
    }
    osg::ref_ptr<osgGA::GUIEventAdapter> m_event;
};
osg::ref_ptr<LastPress> g_lastPress;

class Report : public DriverCommand
{
public:
    Report() : DriverCommand("990 pt_report", "报告") {}
    void Execute() override
    {
        QWidget* main = e3d::IEngineContext::Instance()->GetMainWindow();
        int buttons = 0;
        if (auto* bar = main->findChild<QToolBar*>("tools:巡检工具"))
            for (QToolButton* button : bar->findChildren<QToolButton*>()) {
                if (button->objectName().isEmpty() || button->objectName().startsWith("qt_"))
                    continue;  // the bar's own extension button
                ++buttons;
                const QPoint c = button->mapToGlobal(button->rect().center());
                say("按钮 " + button->objectName().toStdString() + " " + std::to_string(c.x()) + " " +
                    std::to_string(c.y()));
            }
        say("巡检工具按钮 " + std::to_string(buttons));
        if (!g_lastPress && g_pCXviewer && g_pCXviewer->getViewer()) {
            g_lastPress = new LastPress;
            g_pCXviewer->getViewer()->addEventHandler(g_lastPress.get());
        }
        QWidget* window = e3d::IEngineContext::Instance()->GetOsgWindow();
        const QPoint corner = window->mapToGlobal(QPoint(0, 0));
        say("视图 " + std::to_string(corner.x()) + " " + std::to_string(corner.y()) + " " +
            std::to_string(window->width()) + " " + std::to_string(window->height()));
    }
};

// "996 pt_state": "撤销菜单 <entries joined by |>" (the undo button's menu,
// "--" for the separator), "异常属性 <attributes of the anomaly table's
// rows joined by |>", "正射影像 <n>" and "异常图层 <n>" (ticked orthophoto
// layers with a file and ticked anomaly layers in the long-pipeline tree)
// and "强制选择 <1 or 0>" (the parameters' forced selection mode).
class State : public DriverCommand
{
public:
    State() : DriverCommand("996 pt_state", "状态") {}
    void Execute() override
    {
        QWidget* main = e3d::IEngineContext::Instance()->GetMainWindow();
        QStringList entries;
        for (QToolButton* button : main->findChildren<QToolButton*>("撤销"))
            if (button->menu())
                for (QAction* a : button->menu()->actions())
                    entries << (a->isSeparator() ? QString("--") : a->text());
        say("撤销菜单 " + entries.join('|').toStdString());
        QStringList attributes;
        IPTRLContext* context = IPTRLContext::Instance();
        auto* table = context ? dynamic_cast<AVWindow*>(context->GetAVWindow()) : nullptr;
        QTableWidget* widget = table ? table->table() : nullptr;
        for (int c = 0; widget && c < widget->columnCount(); ++c)
            if (widget->horizontalHeaderItem(c) && widget->horizontalHeaderItem(c)->text() == "属性")
                for (int r = 0; r < widget->rowCount(); ++r)
                    attributes << (widget->item(r, c) ? widget->item(r, c)->text() : QString());
        say("异常属性 " + attributes.join('|').toStdString());
        QWidget* window = context ? dynamic_cast<QWidget*>(context->GetStationWindow()) : nullptr;
        QTreeWidget* tree = window ? window->findChild<QTreeWidget*>() : nullptr;
        int orthophotos = 0, anomalies = 0;
        for (QTreeWidgetItemIterator it(tree); tree && *it; ++it)
            if ((*it)->checkState(0) == Qt::Checked) {
                orthophotos += (*it)->type() == KindDom && !(*it)->text(1).isEmpty();
                anomalies += (*it)->type() == KindDiff;
            }
        say("正射影像 " + std::to_string(orthophotos));
        say("异常图层 " + std::to_string(anomalies));
        const ParaSet* para = ParaSet::Current();
        say(std::string("强制选择 ") + (para && para->para.selectStyle ? "1" : "0"));
    }
};

// "998 pt_sync": lets the globe draw until a flight to a viewpoint has
// ended and at least three more frames have run (so that the tool chosen
// last is the hub's current handler); "已同步".
class Sync : public DriverCommand
{
public:
    Sync() : DriverCommand("998 pt_sync", "同步") {}
    void Execute() override
    {
        auto frame = [] {
            osgViewer::View* view = g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
            return view && view->getFrameStamp() ? view->getFrameStamp()->getFrameNumber() : 0u;
        };
        const unsigned start = frame();
        QEventLoop loop;
        QTimer timer;
        QElapsedTimer since;
        since.start();
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            earth::Util::EarthManipulator* m = g_pCXviewer ? g_pCXviewer->getEarthManipulator() : nullptr;
            const bool flying = m && m->isSettingViewpoint();
            if ((!flying && frame() >= start + 3) || since.elapsed() > 20000)
                loop.quit();
        });
        timer.start(20);
        loop.exec();
        say("已同步");
    }
};

osgViewer::View* mainView()
{
    return g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
}

class Pick : public DriverCommand
{
public:
    Pick() : DriverCommand("992 pt_pick", "拾取") {}
    void Execute() override
    {
        osgViewer::View* view = mainView();
        if (!view || !g_lastPress || !g_lastPress->m_event) {
            say("拾取 无");
            return;
        }
        const osg::Vec3d world = Scenehub::pick(view, *g_lastPress->m_event);
        osg::Vec3d lla;
        if (Scenehub::isMiss(world) || !g_pCXviewer->getMapNode()->getMapSRS()->transformFromWorld(world, lla)) {
            say("拾取 无");
            return;
        }
        char line[120];
        std::snprintf(line, sizeof line, "拾取 %.10f %.10f", lla.x(), lla.y());
        say(line);
    }
};

class View : public DriverCommand
{
public:
    View() : DriverCommand("993 pt_view", "视点") {}
    void Execute() override
    {
        osgViewer::View* view = mainView();
        if (!view || !g_pCXviewer->getEarthManipulator())
            return;
        const earth::Viewpoint vp = g_pCXviewer->getEarthManipulator()->getViewpoint();
        osg::Vec3d eye, centre, up;
        g_pCXviewer->getEarthManipulator()->getInverseMatrix().getLookAt(eye, centre, up);
        osg::Vec3d look = centre - eye;
        look.normalize();
        osg::EllipsoidModel ellipsoid;
        const osg::Vec3d down = -ellipsoid.computeLocalUpVector(eye.x(), eye.y(), eye.z());
        const double angle = std::acos(std::min(1.0, std::max(-1.0, look * down))) * 180.0 / M_PI;
        char line[160];
        std::snprintf(line, sizeof line, "视点 %.6f %.6f %.3f %.8f", vp.getHeading(), vp.getPitch(), vp.getRange(), angle);
        say(line);
    }
};

class Scene : public DriverCommand
{
public:
    Scene() : DriverCommand("989 pt_scene", "场景") {}
    void Execute() override
    {
        osgViewer::View* view = mainView();
        earth::MapNode* map = g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
        QWidget* window = e3d::IEngineContext::Instance()->GetOsgWindow();
        if (!view || !map || !window) {
            say("场景完");
            return;
        }
        osg::Camera* camera = view->getCamera();
        const osg::Matrixd toWindow =
            camera->getViewMatrix() * camera->getProjectionMatrix() * camera->getViewport()->computeWindowMatrix();
        earth::ElevationQuery heights(map->getMap());
        std::string label = "无";
        for (unsigned i = 0; i < map->getNumChildren(); ++i) {
            osg::Node* child = map->getChild(i);
            if (auto* place = dynamic_cast<earth::Annotation::PlaceNode*>(child))
                if (place->getName().empty())
                    label = place->getText();
            osg::Group* diff = child->asGroup();
            if (!diff || diff->getName() != "diffImageOverlay" || diff->getNumChildren() == 0)
                continue;
            osg::Group* first = diff->getChild(0)->asGroup();
            for (unsigned j = 0; first && j < first->getNumChildren(); ++j) {
                auto* overlay = dynamic_cast<earth::Annotation::ImageOverlay*>(first->getChild(j));
                if (!overlay)
                    continue;
                const osg::Vec2d c = overlay->getCenter();
                const earth::SpatialReference* geo = map->getMapSRS()->getGeographicSRS();
                float h = heights.getElevation(earth::GeoPoint(geo, c.x(), c.y()), 0.1);
                osg::Vec3d world;
                earth::GeoPoint(geo, c.x(), c.y(), h < -9999.0f ? 0.0 : h, earth::ALTMODE_ABSOLUTE).toWorld(world);
                const osg::Vec3d w = world * toWindow;
                const QPoint at = window->mapToGlobal(QPoint(int(w.x()), int(window->height() - w.y())));
                osg::StateSet* state = overlay->getStateSet();
                osg::Uniform* colour = state ? state->getUniform("oe_anno_highlight_color") : nullptr;
                osg::Vec4f value;
                const bool lit = colour && colour->get(value) && value.w() > 0.5f;
                say("异常 " + overlay->getName() + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                    (lit ? " 1" : " 0"));
            }
        }
        say("标注 " + label);
        QStringList areas;
        IPTRLContext* context = IPTRLContext::Instance();
        auto* table = context ? dynamic_cast<AVWindow*>(context->GetAVWindow()) : nullptr;
        if (QTableWidget* widget = table ? table->table() : nullptr) {
            QSet<int> rows;
            for (QTableWidgetItem* item : widget->selectedItems())
                rows.insert(item->row());
            for (int row : rows)
                areas << (widget->item(row, 1) ? widget->item(row, 1)->text() : QString());
        }
        areas.sort();
        say("表选中 " + areas.join('|').toStdString());
        auto* images = context ? dynamic_cast<KoImageWindow*>(context->GetImageWindow()) : nullptr;
        if (images)
            say("图像窗口 " + std::string(images->isVisible() ? "1 " : "0 ") +
                std::to_string(images->content()->tabs()->count()));
        say("场景完");
    }
};

class Features : public DriverCommand
{
public:
    Features() : DriverCommand("987 pt_features", "特征") {}
    void Execute() override
    {
        earth::MapNode* map = g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
        IPTRLContext* context = IPTRLContext::Instance();
        IDataManager* data = context ? context->GetDatasetManager() : nullptr;
        auto* scene = data ? dynamic_cast<OsgDataSet*>(data->GetDataset(2)) : nullptr;
        for (unsigned i = 0; map && i < map->getNumChildren(); ++i) {
            osg::Group* group = map->getChild(i)->asGroup();
            const std::string kind = group ? group->getName() : std::string();
            if (kind != "ROIArea" && kind != "ROIPoint" && kind != "ROIPolygon")
                continue;
            const unsigned at = kind == "ROIPoint" ? 0 : 1;
            auto* label = group->getNumChildren() > at
                              ? dynamic_cast<earth::Annotation::PlaceNode*>(group->getChild(at))
                              : nullptr;
            bool mapped = false;
            if (scene) {
                const GroupRef key(group);
                mapped = scene->getPipeAreas().count(key) || scene->getPipePoints().count(key) ||
                         scene->getPipePolygons().count(key);
            }
            say("特征 " + kind + " " + (label ? label->getText() : std::string("无")) + (mapped ? " 1" : " 0"));
        }
        if (scene)
            say("特征数 " + std::to_string(scene->getPipePolygons().size()) + " " +
                std::to_string(scene->getPipeAreas().size()) + " " + std::to_string(scene->getPipePoints().size()));
    }
};

// Says what shows, once it is laid out (read when the event loop runs
// again): the text of each progress window, the entries of each menu that
// pops up and the widgets of each other top-level window, where they are on
// the screen, so that the test clicks them itself.
class ShowWatch : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        QPointer<QWidget> shown(static_cast<QWidget*>(watched));
        if (qobject_cast<QProgressDialog*>(shown))
            QTimer::singleShot(0, this, [shown] {
                if (auto* progress = qobject_cast<QProgressDialog*>(shown))
                    say("进度窗口 " + progress->labelText().toStdString());
            });
        else if (qobject_cast<QMenu*>(shown))
            QTimer::singleShot(0, this, [shown] {
                if (auto* menu = qobject_cast<QMenu*>(shown))
                    reportMenu(menu);
            });
        else if (shown->isWindow() && shown != e3d::IEngineContext::Instance()->GetMainWindow())
            QTimer::singleShot(0, this, [shown] {
                if (shown && shown->isVisible())
                    reportWindow(shown);
            });
        return false;
    }

private:
    static std::string place(const QWidget* w, const QRect& r)
    {
        const QPoint at = w->mapToGlobal(r.topLeft());
        return std::to_string(at.x()) + " " + std::to_string(at.y()) + " " + std::to_string(r.width()) + " " +
               std::to_string(r.height());
    }
    static void reportMenu(QMenu* menu)
    {
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                say("菜单项 " + place(menu, menu->actionGeometry(a)) + " " + a->text().toStdString());
        say("菜单项完");
    }
    static void reportWindow(QWidget* window)
    {
        const std::string name = window->objectName().toStdString();
        for (QWidget* w : window->findChildren<QWidget*>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_") && w->isVisible())
                say("窗口部件 " + name + " " + w->objectName().toStdString() + " " + place(w, w->rect()));
        say("窗口部件完 " + name);
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    qApp->installEventFilter(new ShowWatch);
    new Features();
    new Scene();
    new Report();
    new Pick();
    new View();
    new State();
    new Sync();
}
