// "730 ST_VehicleVisual" 车行浏览: a left press on the terrain puts a car
// (FollowCar, "car1.ive") 0.5 m above the topmost surface there and gives
// the main view its chase camera; a right press shows or hides the car.
// "退出车飞行" gives the view its earth manipulator back.
#pragma once

#include "FlyTool.h"

#include <osg/ref_ptr>

#include <string>

namespace flythrough {

class FollowCar;

class VehicleVisual : public FlyTool
{
    Q_OBJECT
public:
    VehicleVisual();
    ~VehicleVisual() override;
    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override;
    void ExitInstance() override;

    // Places a car at a picked world point (what a left press does after
    // its pick); false when the model cannot be read (the user is told).
    bool place(const osg::Vec3d& picked);
    FollowCar* car() const;
    std::string m_modelFile = "car1.ive";

private:
    osg::Vec3d m_carPoint;
    int m_placed = 0;
    osg::ref_ptr<FollowCar> m_car;
};

} // namespace flythrough
