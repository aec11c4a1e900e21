// Test plug-in beside Estateinfo in globehost (build/lib/estatedriver):
//   "990 estate_scene" pushes "estateScene"; its scene handler puts building
//       20 ("一号楼", a 30 m box whose model z runs from 1208.92 to 1224.42)
//       on the ground at 110° E, 30° N under the viewer's building group,
//       looks at it from 150 m and says "房产 视图 x y w h" (the 3D window
//       on the screen);
//   "991 estate_report" says the dock's table: "房产 表 <title> <rows>",
//       then "房产 行 <label> <value>" per row and "房产 完"; "房产 表 无"
//       when no dock shows.
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/EngineExport.h>
#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>
#include <engine/SceneHubLink.h>
#include <scenehub/CommandHandler.h>

#include <globe/CModel.h>
#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/ElevationQuery.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>
#include <earth/Style.h>
#include <earth/Viewpoint.h>

#include <osg/Geode>
#include <osg/ShapeDrawable>

#include <QAbstractItemModel>
#include <QDockWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QTableView>

namespace {

void say(const std::string& line)
{
    // The end-to-end test selects these lines by their leading words and splits the window line at
    // blanks, so wording and field order must stay as they are.
    e3d::Console::Instance()->Message(line);
}

class SceneMaker : public CXCommandHandler
{
public:
    void OnMessage(std::string text) override
    {
        // Without a map node the message is dropped while m_done is still false, so a later push
        // can still build the scene.
        earth::MapNode* mapNode = g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
        if (text != "estateScene" || !mapNode || m_done)
            return;
        // Set before the work, so a second push adds no second building 20.
        m_done = true;
        earth::ElevationQuery query(mapNode->getMap());
        const earth::SpatialReference* geo = mapNode->getMapSRS()->getGeographicSRS();
        float ground = query.getElevation(earth::GeoPoint(geo, 110.0, 30.0, 0, earth::ALTMODE_ABSOLUTE));
        // The no-data marker would otherwise be used as the height of both building and camera.
        if (ground == earth::NO_DATA_VALUE)
            ground = 0;
        auto* geode = new osg::Geode;
        // osg::Box takes a centre and full edge lengths: the middle is 1216.67, and 7.75 either
        // way gives 1208.92 and 1224.42.
        auto* box = new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, (1208.92f + 1224.42f) / 2), 30, 30, 15.5f));
        box->setColor(osg::Vec4(0.6f, 0.6f, 0.6f, 1));
        geode->addDrawable(box);
        earth::Symbology::Style style;
        style.getOrCreate<earth::Symbology::ModelSymbol>()->setModel(geode);
        osg::ref_ptr<OBJManage::CModel> model = new OBJManage::CModel(mapNode, style);
        model->m_ID = 20;
        model->m_name = "一号楼";
        // Lowering the origin by 1208.92 puts the box's lowest face on the ground: with ground 0
        // the roof is at 15.5.
        model->m_pos = osg::Vec3d(110.0, 30.0, ground - 1208.92);
        model->setPosition(earth::GeoPoint(geo, model->m_pos, earth::ALTMODE_ABSOLUTE));
        g_pCXviewer->getBuilding()->addChild(model.get());
        // The focus, 8 above the ground, is close to the box's half height of 7.75, so the middle
        // of the view, where the test clicks, shows the building. Duration 0 makes the camera
        // jump, not fly.
        g_pCXviewer->getEarthManipulator()->setViewpoint(
            earth::Viewpoint("", 110.0, 30.0, ground + 8.0, 0.0, -25.0, 150.0), 0.0);
        QWidget* window = e3d::IEngineContext::Instance()->GetOsgWindow();
        // Screen coordinates, because the test works out the middle from them: corner 100 50 and
        // size 800 600 give 500 350.
        const QPoint corner = window->mapToGlobal(QPoint(0, 0));
        say("房产 视图 " + std::to_string(corner.x()) + " " + std::to_string(corner.y()) + " " +
            std::to_string(window->width()) + " " + std::to_string(window->height()));
    }

private:
    bool m_done = false;
};

QIcon solid(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

class SceneCommand : public e3d::CommandPlugin
{
public:
    SceneCommand() : CommandPlugin("990 estate_scene")
    {
        name = toolTip = "场景";
        commandType = "房产测试";
        icon = solid(Qt::black);
    }
    // Must push the same string that SceneMaker::OnMessage compares with.
    void Execute() override { e3d::SceneHubLink::Push("estateScene"); }
};

class ReportCommand : public e3d::CommandPlugin
{
public:
    ReportCommand() : CommandPlugin("991 estate_report")
    {
        name = toolTip = "报告";
        commandType = "房产测试";
        icon = solid(Qt::black);
    }
    void Execute() override
    {
        QWidget* main = e3d::IEngineContext::Instance()->GetMainWindow();
        // findChild searches the whole tree below by type and object name; a null at one step
        // carries through to the check below.
        auto* dock = main ? main->findChild<QDockWidget*>("buildingPropertyDlg") : nullptr;
        auto* view = dock ? dock->findChild<QTableView*>("vHeader") : nullptr;
        QAbstractItemModel* model = view ? view->model() : nullptr;
        // A hidden dock counts as none. No closing line follows, so a reader has to take this
        // answer as complete.
        if (!dock || !dock->isVisible() || !model) {
            say("房产 表 无");
            return;
        }
        say("房产 表 " + dock->windowTitle().toStdString() + " " + std::to_string(model->rowCount()));
        for (int i = 0; i < model->rowCount(); ++i)
            say("房产 行 " + model->headerData(i, Qt::Vertical).toString().toStdString() + " " +
                model->index(i, 0).data().toString().toStdString());
        // Has to follow the last row, because the test stops collecting here.
        say("房产 完");
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("estatedriver", new SceneMaker());
    new SceneCommand();
    new ReportCommand();
}
