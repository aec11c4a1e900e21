// Test tools for the globe host. Create() registers tools under the keys
// "1000 x", "101 y", "2 z", "10 a" and "10 a " (group "测试"). Every tool
// writes "激活 <key>" and "停用 <key>" to the console when it starts and
// stops. "10 a" (green icon) also asks the scene hub for its handler, sets
// a status tip and shows a magenta square in the middle of the globe view
// (added and removed on the frame thread); "2 z" runs one query on the
// shared database and writes "数据库：<user> <database>".
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/Gizmo.h>
#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>

#include <globe/CXViewer.h>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>

#include <QPixmap>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QIcon solidIcon(const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// An overlay drawing a magenta square over the middle fifth of the view.
osg::ref_ptr<osg::Camera> makeMark()
{
    osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(osg::Vec3(0.4f, 0.4f, 0), osg::Vec3(0.2f, 0, 0),
                                                                       osg::Vec3(0, 0.2f, 0));
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array();
    colours->push_back(osg::Vec4(1, 0, 1, 1));
    quad->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(quad.get());
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    geode->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::Camera> camera = new osg::Camera();
    camera->setName("testmark");
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera->setProjectionMatrixAsOrtho2D(0, 1, 0, 1);
    camera->setViewMatrix(osg::Matrix::identity());
    camera->setClearMask(GL_DEPTH_BUFFER_BIT);
    camera->setRenderOrder(osg::Camera::POST_RENDER);
    camera->setAllowEventFocus(false);
    camera->addChild(geode.get());
    return camera;
}

// Adds or removes the mark under the viewer's root, on the frame thread.
class ChangeMark : public FrameCommand
{
public:
    ChangeMark(osg::Node* mark, bool show) : m_mark(mark), m_show(show) {}
    void execute() override
    {
        osg::Group* root = g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
        if (!root)
            return;
        if (m_show)
            root->addChild(m_mark.get());
        else
            root->removeChild(m_mark.get());
    }

private:
    osg::ref_ptr<osg::Node> m_mark;
    bool m_show;
};

class TestTool : public e3d::Gizmo
{
public:
    TestTool(const std::string& key, const std::string& display, const QColor& colour) : Gizmo(key)
    {
        name = display;
        toolTip = "测试工具 " + key;
        commandType = "测试";
        icon = solidIcon(colour);
    }
    void Active() override { e3d::Console::Instance()->Prompt("激活 " + key); }
    void Deactive() override
    {
        e3d::Console::Instance()->Prompt("停用 " + key);
        emit isrun(false);
    }
};

class MarkTool : public TestTool
{
public:
    MarkTool() : TestTool("10 a", "标记A", QColor(0, 255, 0)), m_mark(makeMark()) {}
    void Active() override
    {
        TestTool::Active();
        e3d::SceneHubLink::Cmd("testmark");
        setStatbarTip("标记A：已显示");
        if (g_pCXviewer)
            g_pCXviewer->getFrameQueue().push(new ChangeMark(m_mark.get(), true));
        e3d::SceneHubLink::Push("showmark");
    }
    void Deactive() override
    {
        if (g_pCXviewer)
            g_pCXviewer->getFrameQueue().push(new ChangeMark(m_mark.get(), false));
        e3d::SceneHubLink::Push("hidemark");
        TestTool::Deactive();
    }

private:
    osg::ref_ptr<osg::Camera> m_mark;
};

class DatabaseCommand : public e3d::CommandPlugin
{
public:
    DatabaseCommand() : CommandPlugin("2 z")
    {
        name = "数据库";
        toolTip = "查询共享数据库";
        commandType = "测试";
        icon = solidIcon(QColor(0, 0, 255));
    }
    void Execute() override
    {
        e3d::Console* console = e3d::Console::Instance();
        QSqlDatabase db = e3d::IEngineContext::Instance()->GetDatabase();
        if (!db.isValid()) {
            console->Warning("未配置数据库");
            return;
        }
        if (!db.isOpen() && !db.open()) {
            console->Error("数据库：" + db.lastError().text().toStdString());
            return;
        }
        QSqlQuery query(db);
        if (!query.exec("SELECT CURRENT_USER(), DATABASE()") || !query.next()) {
            console->Error("数据库：" + query.lastError().text().toStdString());
            return;
        }
        console->Message("数据库：" + query.value(0).toString().toStdString() + " " +
                         query.value(1).toString().toStdString());
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    // What the host filled in before loading plug-ins.
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    auto yes = [](const void* p) { return std::string(p ? "有" : "无"); };
    osg::ref_ptr<earth::SpatialReference> srs = context ? context->GetMapSRS() : nullptr;
    e3d::Console::Instance()->Prompt(
        "上下文 主窗口=" + yes(context ? context->GetMainWindow() : nullptr) +
        " 用户=" + (context ? context->GetUserName().toStdString() : std::string()) +
        " 数据树=" + yes(context ? context->GetDataTree() : nullptr) +
        " 三维窗口=" + yes(context ? context->GetOsgWindow() : nullptr) +
        " 坐标系=" + (srs.valid() ? srs->getName() : std::string("无")) +
        " 数据库=" + (context && context->GetDatabase().isValid() ? "有" : "无") +
        " 地球=" + yes(g_pCXviewer));

    new TestTool("1000 x", "工具X", QColor(128, 128, 128));
    new TestTool("101 y", "工具Y", QColor(160, 160, 160));
    new DatabaseCommand();
    new MarkTool();
    new TestTool("10 a ", "标记A空格", QColor(192, 192, 192));
}
