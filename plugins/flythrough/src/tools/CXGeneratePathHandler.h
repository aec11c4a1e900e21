// "735 P_GENERATE_PATH" 绘制路径: names a new path in PathNameDialog, takes
// left clicks on the terrain (1 m above it) with a rubber-band point that
// follows the mouse, shows the path's curve while drawing, and stores the
// path under its name (numbered abc1 … abc100 when taken) on a right click.
#pragma once

#include "FlyTool.h"
#include "PathNameDialogs.h"

#include <osg/Array>
#include <osg/ref_ptr>

#include <QPointer>

namespace flythrough {



class CXGeneratePathHandler : public FlyTool
{
    Q_OBJECT
public:
    CXGeneratePathHandler();
    void Active() override;
    void Deactive() override;
    void onFormAction(int action, QString text) override;
    using e3d::Gizmo::onFormAction;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override;

    // The name a path is stored under when `base` is taken: base1 … base100;
    // empty when all are taken.
    static std::string uniqueName(const std::string& base);

    int state() const { return m_state; }
    osg::Vec3dArray* points() const { return m_points.get(); }
    PathNameDialog* nameDialog() const { return m_nameDialog.data(); }

private:
    void redraw();

    QString m_pathName;
    bool m_nameGiven = false;
    QPointer<PathNameDialog> m_nameDialog;
    osg::ref_ptr<osg::Vec3dArray> m_points;
    int m_state = 0;
    osg::Vec3d m_picked;
    float m_pressX = 0.0f, m_pressY = 0.0f;
    bool m_takeOrigin = false;
    osg::Vec3d m_origin;
};

} // namespace flythrough
