// "731 ST_FlyVisual" 飞行模式: a left click on the terrain puts a craft
// (Followfly, "../craft.ive") 200 m above the topmost surface there and
// gives the main view its chase camera; a right click shows or hides it.
#pragma once

#include "FlyTool.h"

#include <osg/ref_ptr>

namespace flythrough {

class Followfly;

class CFlyVisual : public FlyTool
{
    Q_OBJECT
public:
    CFlyVisual();
    ~CFlyVisual() override;
    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override;
    void ExitInstance() override;

    bool place(const osg::Vec3d& picked);
    Followfly* craft() const;
    std::string m_modelFile = "../craft.ive";

private:
    std::string m_key = "731 ST_FlyVisual";
    int m_placed = 0;
    osg::ref_ptr<Followfly> m_fly;
};

} // namespace flythrough
