/*
 * Shows what can be seen around a clicked centre: a modal dialog gives the eye height, the first
 * click the centre, pointer moves the radius, and a second click fixes it. m_state is 0 while
 * waiting for the centre, 1 while sizing and 2 when finished; InitInstance sets it back to 0.
 * createSightNode builds the sight node, updateRadius resizes it together with a line and a label,
 * and clearResult drops all three. A centre x of -999999999 means that no centre is set.
 */
#include "SightScopeAnalysis.h"

#include "ToolSupport.h"

#include <framekit/titleBar.h>

#include <earth/PlaceNode.h>
#include <earth/SpatialReference.h>

#include <osg/LineStipple>
#include <osgViewer/View>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

#include <cmath>
#include <cstdio>

namespace sightline {

CSightScopeHeightDialog::CSightScopeHeightDialog(QWidget* parent) : BaseDialog(parent)
{
    setWindowTitle(QStringLiteral("视点高度"));
    resize(430, 104);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new QLabel(QStringLiteral("请输入视点高度："), this));
    m_spin = new QDoubleSpinBox(this);
    m_spin->setMinimumWidth(80);
    // The maximum stays at Qt's default of 99.99, so heights run from 1 to 99.99.
    m_spin->setMinimum(1);
    m_spin->setSingleStep(0.1);
    m_spin->setValue(2.5);
    row->addWidget(m_spin);
    row->addWidget(new QLabel(QStringLiteral("米"), this));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("bt_ok");
    ok->setMaximumWidth(80);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    grid->addLayout(row, 0, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    grid->addWidget(ok, 0, 3);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4);
    m_titleBar->setTitleContent(QStringLiteral("视域分析"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(ok, &QPushButton::clicked, this, &CSightScopeHeightDialog::slotSetHeight);
}

// Takes over the value on OK; a dialog closed another way leaves m_eyeHeight as it was, and Active
// reads it in both cases.
void CSightScopeHeightDialog::slotSetHeight()
{
    m_eyeHeight = m_spin->value();
    close();
}

SightScopeAnalysis::SightScopeAnalysis() : Gizmo("881 A_SightScopeAnalysis")
{
    name = "视域分析";
    toolTip = "视域分析";
    commandType = "方案分析";
    icon = toolIcon("sightScopeAnalysis.png");
}

SightScopeAnalysis::~SightScopeAnalysis()
{
    clearResult();
    m_state = 0;
}

void SightScopeAnalysis::Active()
{
    osgCmd("视域分析");
    setStatbarTip(QStringLiteral("调整视点高程，点击确定按钮"));
    CSightScopeHeightDialog dialog;
    // exec() blocks until the dialog closes, so the height is known before the next tip asks for
    // clicks.
    dialog.exec();
    m_eyeHeight = dialog.eyeHeight();
    setStatbarTip(QStringLiteral("第一次点击鼠标左键确定视域中心点，移动鼠标确认视域半径，点击鼠标右键清除结果"));
}

void SightScopeAnalysis::Deactive()
{
    emit isrun(false);
}

void SightScopeAnalysis::InitInstance()
{
    m_state = 0;
    m_centre.x() = -999999999.0;
}

void SightScopeAnalysis::ExitInstance()
{
    clearResult();
}

std::string SightScopeAnalysis::radiusText(double radius)
{
    char text[64];
    // Three decimals: 12.3456 becomes "12.346 米". snprintf cuts an overlong text to fit the
    // buffer.
    std::snprintf(text, sizeof text, "%.3f 米", radius);
    return text;
}

bool SightScopeAnalysis::pick(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out)
{
    // The exact origin, which is also the value of a fresh Vec3d, counts as a miss.
    return pickPoint(view, ea, out) && out != osg::Vec3d();
}

bool SightScopeAnalysis::createSightNode()
{
    const earth::SpatialReference* srs = mapSRS();
    osg::Group* root = sceneRoot();
    if (m_sightNode.valid() || !srs || !root)
        return false;
    osg::Vec3d lla;
    if (!srs->transformFromWorld(m_centre, lla))
        return false;
    // The height is added to the altitude, because on a globe the world z axis does not point up
    // at most places. Ground at 100 with an eye height of 2.5 gives 102.5. The raised point goes
    // back into m_centre, so the radius and the line start at the eye.
    lla.z() += m_eyeHeight;
    srs->transformToWorld(lla, m_centre);
    osg::ref_ptr<RadialLineOfSightNode> node = new RadialLineOfSightNode(root);
    node->setSpokeCount(500);
    node->setCenter(m_centre);
    node->setVisibleColor(osg::Vec4f(1, 1, 0, 0.3f));
    node->setBlockedColor(osg::Vec4f(1, 0, 0, 0.3f));
    // On failure m_sightNode stays null and handle stays in state 0, so the next click tries again
    // with its own point.
    if (!node->build())
        return false;
    m_sightNode = node;
    root->addChild(node.get());
    return true;
}

void SightScopeAnalysis::updateRadius()
{
    if (!m_sightNode.valid())
        return;
    // This is the straight distance from the raised eye, height difference included: 40 across and
    // 30 down make 50.
    const double distance = (m_radiusPoint - m_centre).length();
    m_sightNode->setRadius(float(distance), 0.1);
    if (m_centre.x() == -999999999.0)
        return;
    // The first update creates the line; later ones only move its ends.
    if (m_radiusLine.valid()) {
        moveLine(m_radiusLine.get(), {m_centre, m_radiusPoint});
    } else {
        m_radiusLine = makeLine({m_centre, m_radiusPoint}, osg::Vec4(0, 1, 0, 1), 1.5f);
        osg::StateSet* state = m_radiusLine->getOrCreateStateSet();
        // The pattern 0x00FF draws eight pixels and skips eight, giving a dashed line.
        state->setAttributeAndModes(new osg::LineStipple(1, 0x00FF), osg::StateAttribute::ON);
        if (osg::Group* root = sceneRoot())
            root->addChild(m_radiusLine.get());
    }
    if (!m_labelGroup.valid()) {
        m_labelGroup = new osg::AutoTransform;
        m_labelGroup->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
        Scenehub::markOverlay(m_labelGroup.get());
        if (osg::Group* root = sceneRoot())
            root->addChild(m_labelGroup.get());
    }
    // The text and position change with the radius, so the old label goes before a new one is
    // added.
    m_labelGroup->removeChildren(0, m_labelGroup->getNumChildren());
    if (earth::Annotation::PlaceNode* label = makeLabel(m_radiusPoint, radiusText(distance), osg::Vec4(1, 1, 1, 1)))
        m_labelGroup->addChild(label);
}

void SightScopeAnalysis::clearResult()
{
    m_centre.x() = -999999999.0;
    // The nodes must leave the scene while the pointers still reach them; clearing the pointers
    // alone would leave them displayed.
    detach(m_sightNode.get());
    detach(m_radiusLine.get());
    detach(m_labelGroup.get());
    m_sightNode = nullptr;
    m_radiusLine = nullptr;
    m_labelGroup = nullptr;
}

bool SightScopeAnalysis::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    osgViewer::View* view = viewOf(aa);
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        m_pressX = ea.getX();
        m_pressY = ea.getY();
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            // Tells a click from a drag: pressed at (100, 100), a release at (102, 101) counts as
            // a click and one at (103, 100) does not.
            if (std::fabs(ea.getX() - m_pressX) >= 3 || std::fabs(ea.getY() - m_pressY) >= 3)
                break;
            osg::Vec3d p;
            if (!pick(view, ea, p))
                break;
            if (m_state == 0) {
                m_centre = m_radiusPoint = p;
                if (createSightNode()) {
                    m_moveCount = 0;
                    m_state = 1;
                }
            } else if (m_state == 1) {
                m_radiusPoint = p;
                updateRadius();
                // State 2 freezes the result, which stays until a right click or the handler's
                // exit.
                m_state = 2;
            }
        } else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            clearResult();
            // After a right click, left clicks do nothing until InitInstance sets state 0.
            m_state = 2;
        }
        break;
    case osgGA::GUIEventAdapter::MOVE:
        if (m_state != 1)
            break;
        // Ten moves are only counted and the eleventh does the update, which limits how often the
        // sight lines are recomputed.
        if (m_moveCount < 10) {
            ++m_moveCount;
            break;
        }
        m_moveCount = 0;
        if (m_centre.x() != -999999999.0) {
            osg::Vec3d p;
            if (pick(view, ea, p)) {
                m_radiusPoint = p;
                updateRadius();
            }
        }
        break;
    default:
        break;
    }
    // Returning false leaves the event to other handlers, such as camera control.
    return false;
}

} // namespace sightline
