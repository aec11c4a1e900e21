/*
 * Puts a snow or rain effect into the scene and takes it out again, in two steps. Active() only
 * records a request in m_state, to remove if m_effect is set and to add if not; a later event
 * reaching handle() changes the scene graph. m_lock guards m_effect, which both use, and the two
 * subclasses differ only in their labels and preset.
 */
#include "precipitationtools.h"

#include "weatherscene.h"

#include <scenehub/Scenehub.h>

#include <osg/Fog>
#include <osgParticle/PrecipitationEffect>

PrecipitationTool::PrecipitationTool(const std::string& key, const std::string& display, const std::string& tip,
                                     const QString& statusTip, const QString& iconPath, Preset preset)
    : Gizmo(key), m_statusTip(statusTip), m_preset(preset)
{
    name = display;
    toolTip = tip;
    commandType = "渲染";
    icon = QIcon(iconPath);
}

osg::ref_ptr<osg::MatrixTransform> PrecipitationTool::effectNode() const
{
    // The returned ref_ptr holds its own reference, so the node outlives a removal by handle()
    // while the caller uses it.
    std::lock_guard<std::mutex> hold(m_lock);
    return m_effect;
}

void PrecipitationTool::Active()
{
    osgCmd(name.c_str());
    setStatbarTip(m_statusTip);
    m_state = kIdle;
    if (effectNode()) {
        emit isrun(false);
        m_state = kRemove;
    } else {
        emit isrun(true);
        m_state = kAdd;
    }
}

bool PrecipitationTool::handle(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&)
{
    osg::Group* root = weatherfx::sceneRoot();
    // Without a root the request stays in m_state for the next event.
    if (!root)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    // Taking the request resets it to kIdle, so later events do not repeat it.
    const int state = m_state.exchange(kIdle);
    if (state == kRemove && m_effect) {
        root->removeChild(m_effect.get());
        m_effect = nullptr;
    } else if (state == kAdd && !m_effect) {
        m_effect = new osg::MatrixTransform(osg::Matrixd::identity() * osg::Matrixd::scale(10, 10, 10));
        osg::ref_ptr<osgParticle::PrecipitationEffect> effect = new osgParticle::PrecipitationEffect();
        if (m_preset == kSnow)
            effect->snow(1.0f);
        else
            effect->rain(1.0f);
        m_effect->addChild(effect.get());
        root->addChild(m_effect.get());
        effect->setParticleSize(0.3f);
        effect->setUseFarLineSegments(true);
        effect->getFog()->setDensity(1.0f);
    }
    return false;
}

snowEffect::snowEffect()
    : PrecipitationTool("710 snow_effect", "雪效", "下雪效果", "雪效工具:模仿下雪效果", ":/Weatherfx/images/snow.png",
                        kSnow)
{
}

rainEffect::rainEffect()
    : PrecipitationTool("711 rain_effect", "雨效", "下雨效果", "雨效工具：模仿下雨效果", ":/Weatherfx/images/rain.png",
                        kRain)
{
}
