// 视域分析 ("881 A_SightScopeAnalysis"): an eye a chosen height above a
// picked point sees around itself out to a radius that follows the
// pointer: 500 wedges, visible up to the first obstruction and blocked
// beyond it, a dashed radius line and a distance label. A second click
// fixes the result, a right click clears it.
#pragma once

#include "core/RadialLineOfSightNode.h"

#include <engine/Gizmo.h>
#include <framekit/BaseDialog.h>
#include <scenehub/CommandHandler.h>

#include <osg/AutoTransform>
#include <osg/Geode>

class QDoubleSpinBox;

namespace sightline {

// The eye-height dialog (视点高度): 2.5 m until the user confirms a value.
class CSightScopeHeightDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit CSightScopeHeightDialog(QWidget* parent = nullptr);
    double eyeHeight() const { return m_eyeHeight; }

public slots:
    void slotSetHeight();

private:
    QDoubleSpinBox* m_spin;
    double m_eyeHeight = 2.5;
};

class SightScopeAnalysis : public e3d::Gizmo, public CXCommandHandler
{
public:
    SightScopeAnalysis();
    ~SightScopeAnalysis() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override;
    void ExitInstance() override;

    // The label of a radius ("125.000 米").
    static std::string radiusText(double radius);

private:
    bool pick(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out);
    bool createSightNode();
    void updateRadius();
    void clearResult();

    int m_state = 0;
    int m_moveCount = 0;
    float m_pressX = 0, m_pressY = 0;
    osg::Vec3d m_centre{-999999999.0, 0, 0};
    osg::Vec3d m_radiusPoint;
    double m_eyeHeight = 2.5;
    osg::ref_ptr<RadialLineOfSightNode> m_sightNode;
    osg::ref_ptr<osg::Geode> m_radiusLine;
    osg::ref_ptr<osg::AutoTransform> m_labelGroup;
};

} // namespace sightline
