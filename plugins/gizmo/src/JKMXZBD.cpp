/*
 * Passes a clearance model from the form to the globe in two steps. The form's signal stores the
 * model under a mutex and pushes the text "jkmx"; when OnMessage receives that text, it copies the
 * pointer out under the same mutex, adds the model to the scene and moves the camera above it. The
 * form lives from activation to deactivation, while the stored model stays until another replaces
 * it.
 */
#include "JKMXZBD.h"

#include "jkmx_gl.h"

#include <engine/Console.h>
#include <engine/SceneHubLink.h>

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>
#include <earth/Viewpoint.h>

#include <osg/BlendFunc>
#include <osg/Material>

JKMXZBD::JKMXZBD() : e3d::Gizmo("371 p_JKMXZBJS")
{
    name = "机场净空计算";
    toolTip = "净空模型计算";
    commandType = "净空分析";
    icon = QIcon(":/Gizmo/images/jktest.png");
}

JKMXZBD::~JKMXZBD()
{
    delete m_form.data();
}

void JKMXZBD::Active()
{
    e3d::SceneHubLink::Cmd("机场净空计算");
    setStatbarTip("输入各项参数，点击创建模型按钮");
    // An open form is kept, so activating again makes no second connection to the slot.
    if (m_form)
        return;
    m_form = new jkmx_gl(nullptr);
    connect(m_form.data(), &jkmx_gl::sendMX, this, &JKMXZBD::slotCreateJK);
    m_form->show();
}

void JKMXZBD::Deactive()
{
    emit isrun(false);
    delete m_form.data();
}

void JKMXZBD::slotCreateJK(osg::MatrixTransform* model)
{
    {
        // The inner block releases the lock before Push, so OnMessage could run at once on this
        // thread without blocking on the non-recursive mutex.
        std::lock_guard<std::mutex> hold(m_lock);
        m_model = model;
    }
    e3d::SceneHubLink::Push("jkmx");
}

void JKMXZBD::OnMessage(std::string text)
{
    if (text != "jkmx" || !g_pCXviewer || !g_pCXviewer->getJingKong())
        return;
    osg::ref_ptr<osg::MatrixTransform> model;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        model = m_model;
    }
    if (!model.valid())
        return;
    g_pCXviewer->getJingKong()->addChild(model.get());
    osg::StateSet* state = model->getOrCreateStateSet();
    osg::ref_ptr<osg::Material> material = new osg::Material();
    material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, 1));
    // OVERRIDE makes this white material win over materials set deeper in the model, unless those
    // are PROTECTED.
    state->setAttributeAndModes(material.get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    state->setMode(GL_BLEND, osg::StateAttribute::ON);
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    const osg::BoundingSphere bound = model->getBound();
    earth::MapNode* mapNode = g_pCXviewer->getMapNode();
    osg::Vec3d lla;
    // Looks straight down (pitch -90) from ten bounding radii: a radius of 5000 gives a range of
    // 50000.
    if (mapNode && mapNode->getMapSRS() && g_pCXviewer->getEarthManipulator() &&
        mapNode->getMapSRS()->transformFromWorld(bound.center(), lla))
        g_pCXviewer->getEarthManipulator()->setViewpoint(
            earth::Viewpoint("", lla.x(), lla.y(), lla.z(), 0.0, -90.0, 10.0 * bound.radius()), 0.0);
    e3d::Console::Instance()->Message("净空模型：" + model->getName() + " 已加入，" +
                                      std::to_string(model->getChild(0)->asGroup()->getNumChildren()) + " 个净空面");
}
