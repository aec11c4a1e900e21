/*
 * Turns a left press into a car standing on the terrain and makes that car the main view's camera
 * manipulator. handle() picks the world point and passes a hit to place(), which looks for the
 * surface height, loads the model and stores the car in m_car only once it has loaded. While m_car
 * is set, a right press toggles its model. m_placed must be 0 for a left press to count, and
 * InitInstance() and ExitInstance() set it back.
 */
#include "VehicleVisual.h"

#include "FollowCar.h"
#include "Ground.h"

#include <earth/MapNode.h>

#include <osgViewer/View>

namespace flythrough {

VehicleVisual::VehicleVisual() : FlyTool("730 ST_VehicleVisual", "车行浏览", "车行浏览", "空间漫游", "vehicleVisual.png")
{
}

// Defined here, where FollowCar is a complete type: the header only declares it, and releasing
// m_car needs the definition.
VehicleVisual::~VehicleVisual() = default;

FollowCar* VehicleVisual::car() const
{
    return m_car.get();
}

void VehicleVisual::Active()
{
    osgCmd("车行浏览");
    setStatbarTip(QStringLiteral(
        "当前工具：车行浏览；请点击地球上任意一点放置汽车（视点离地面不宜太远否则放置点捕捉不准确）"));
}

void VehicleVisual::Deactive()
{
    emit isrun(false);
    // Gives up this tool's reference only; a view still using the car as its manipulator holds one
    // of its own.
    m_car = nullptr;
}

void VehicleVisual::InitInstance()
{
    m_placed = 0;
}

void VehicleVisual::ExitInstance()
{
    m_placed = 0;
}

bool VehicleVisual::place(const osg::Vec3d& picked)
{
    const osg::EllipsoidModel* e = ellipsoid();
    osg::ref_ptr<const osg::EllipsoidModel> fallback = e ? e : new osg::EllipsoidModel();
    m_carPoint = picked;
    double lat, lon, h;
    fallback->convertXYZToLatLongHeight(picked.x(), picked.y(), picked.z(), lat, lon, h);
    osg::Vec3d hit;
    // The search is given a height 2000 m above the pick, so 2120 for a pick at 120. A surface
    // found at 135 puts the car at 135.5 over the picked latitude and longitude; if none is found,
    // m_carPoint stays the pick itself.
    if (topSurface(mapNode(), *fallback, lat, lon, h + 2000.0, hit)) {
        double hitLat, hitLon, h2;
        fallback->convertXYZToLatLongHeight(hit.x(), hit.y(), hit.z(), hitLat, hitLon, h2);
        fallback->convertLatLongHeightToXYZ(lat, lon, h2 + 0.5, m_carPoint.x(), m_carPoint.y(), m_carPoint.z());
    }
    osg::ref_ptr<FollowCar> car = new FollowCar(mainView(), m_carPoint, mapNode(), fallback.get(), m_modelFile);
    if (!car->loaded()) { // released here: its empty transform leaves the scene
        tell(QStringLiteral("找不到车辆模型“%1”，无法放置汽车").arg(QString::fromStdString(m_modelFile)));
        return false;
    }
    m_car = car;
    if (osgViewer::View* view = mainView())
        view->setCameraManipulator(car.get(), true);
    setStatbarTip(QStringLiteral(
        "车行浏览工具：W:前进；S:后退；A:左转；D:右转；鼠标右键控制小车显隐；要退出该模型请点击退出车行飞行按钮"));
    return true;
}

bool VehicleVisual::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getEventType() == osgGA::GUIEventAdapter::PUSH) {
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON && m_placed == 0) {
            auto* view = dynamic_cast<osgViewer::View*>(&aa);
            const osg::Vec3d picked = view ? Scenehub::pick(view, ea) : osg::Vec3d(Scenehub::kNoPick, 0, 0);
            if (!Scenehub::isMiss(picked))
                place(picked);
            m_placed = 1;
        }
        // Inverting the mask turns 0xffffffff into 0, which hides the model, and the next right
        // press turns it back.
        if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON && m_car.valid() && m_car->carModel())
            m_car->carModel()->setNodeMask(~m_car->carModel()->getNodeMask());
        return false;
    }
    if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE) {
        aa.requestRedraw();
        aa.requestContinuousUpdate(false);
        return true;
    }
    return false;
}

} // namespace flythrough
