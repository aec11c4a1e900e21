/*
 * Turns a left click on the globe into a flyable craft whose manipulator takes over the main view.
 * The click is picked in handle() and passed to place(), which finds the surface height, creates
 * the Followfly and installs it. m_placed allows one craft per session and is zeroed when the tool
 * starts and ends.
 */
#include "CFlyVisual.h"

#include "Followfly.h"
#include "Ground.h"

#include <earth/MapNode.h>

#include <osgViewer/View>

namespace flythrough {

CFlyVisual::CFlyVisual() : FlyTool("731 ST_FlyVisual", "飞行模式", "飞行模式", "空间漫游", "flyVisual.png")
{
}

// Defined here because the header only forward-declares Followfly, and destroying m_fly needs the
// full type.
CFlyVisual::~CFlyVisual() = default;

Followfly* CFlyVisual::craft() const
{
    return m_fly.get();
}

void CFlyVisual::Active()
{
    osgCmd("飞行模式");
    setStatbarTip(QStringLiteral(
        "当前工具：飞行模式；请点击地球上任意一点放置飞机（视点离地面不宜太远否则放置点捕捉不准确）"));
}

void CFlyVisual::Deactive()
{
    emit isrun(false);
    m_fly = nullptr;
}

void CFlyVisual::InitInstance()
{
    m_placed = 0;
}

void CFlyVisual::ExitInstance()
{
    m_placed = 0;
}

bool CFlyVisual::place(const osg::Vec3d& picked)
{
    const osg::EllipsoidModel* e = ellipsoid();
    osg::ref_ptr<const osg::EllipsoidModel> ell = e ? e : new osg::EllipsoidModel();
    double lat, lon, h;
    ell->convertXYZToLatLongHeight(picked.x(), picked.y(), picked.z(), lat, lon, h);
    osg::Vec3d start = picked, hit;
    double height = h;
    // The search starts 5000 m above the picked height. With a surface at 35 m the craft starts at
    // 235 m; if none is found, it starts at the picked point itself.
    if (topSurface(mapNode(), *ell, lat, lon, h + 5000.0, hit)) {
        double hitLat, hitLon, top;
        ell->convertXYZToLatLongHeight(hit.x(), hit.y(), hit.z(), hitLat, hitLon, top);
        height = top + 200.0;
        ell->convertLatLongHeightToXYZ(lat, lon, height, start.x(), start.y(), start.z());
    }
    osg::ref_ptr<Followfly> fly = new Followfly(mainView(), start, ell.get(), m_modelFile);
    // Returning before m_fly and m_placed are set leaves the tool ready for another click.
    if (!fly->loaded()) { // released here: its empty transform leaves the scene
        tell(QStringLiteral("找不到飞机模型“%1”，无法放置飞机").arg(QString::fromStdString(m_modelFile)));
        return false;
    }
    fly->m_flyingHeight = height;
    m_fly = fly;
    if (osgViewer::View* view = mainView())
        view->setCameraManipulator(fly.get());
    m_placed = 1;
    setStatbarTip(QStringLiteral("飞行浏览：W:前进；A:左转；D:右转；鼠标右键飞机显隐，鼠标拖动控制视点，滚轮视点远近，"
                                 "上下键调整飞机高度，‘)'键升高速度，('键降低速度；退出点击退出车行飞行按钮"));
    return true;
}

bool CFlyVisual::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getEventType() != osgGA::GUIEventAdapter::RELEASE)
        return false;
    if (m_placed == 0 && ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
        auto* view = dynamic_cast<osgViewer::View*>(&aa);
        const osg::Vec3d picked = view ? Scenehub::pick(view, ea) : osg::Vec3d(Scenehub::kNoPick, 0, 0);
        if (!Scenehub::isMiss(picked))
            place(picked);
    }
    // Inverting the mask turns 0xffffffff into 0, which hides the craft, and the next right click
    // turns it back.
    if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON && m_fly.valid())
        m_fly->craftTransform()->setNodeMask(~m_fly->craftTransform()->getNodeMask());
    return false;
}

} // namespace flythrough
