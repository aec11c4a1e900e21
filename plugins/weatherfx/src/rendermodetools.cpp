/*
 * Handles the clicks of the point-cloud colouring tools. Active turns a click into a request, and
 * handle carries it out when the next event arrives; the atomic m_request is what passes between
 * them. The subclasses differ in their texts and mode value, and LRmodeDEF also in m_setOnce.
 */
#include "rendermodetools.h"

#include "weatherscene.h"

#include <scenehub/Scenehub.h>

RenderModeTool::RenderModeTool(const std::string& key, const std::string& display, const std::string& tip,
                               const QString& statusTip, const QString& iconPath, float value)
    : Gizmo(key), m_statusTip(statusTip), m_value(value)
{
    name = display;
    toolTip = tip;
    commandType = "渲染";
    icon = QIcon(iconPath);
}

void RenderModeTool::Active()
{
    osgCmd(name.c_str());
    setStatbarTip(m_statusTip);
    // Clicks alternate: the first finds m_nextOn true and requests kApply, the second requests
    // kDefault, the third kApply again.
    if (m_nextOn) {
        m_nextOn = false;
        emit isrun(true);
        m_request = kApply;
    } else {
        m_nextOn = true;
        emit isrun(false);
        m_request = kDefault;
    }
}

void RenderModeTool::Deactive()
{
    emit isrun(false);
}

bool RenderModeTool::handle(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&)
{
    // Read once, so that the tests below agree on one value even if Active changes the request
    // meanwhile.
    const int request = m_request;
    if (m_setOnce) {
        if (request == kApply) {
            weatherfx::setDrawMode(weatherfx::pointCloudGroup(), m_value);
            // A set-once tool does nothing on kDefault, so a mode set elsewhere stays until the
            // next kApply.
            m_request = kDefault;
        }
    } else if (request == kApply) {
        weatherfx::setDrawMode(weatherfx::pointCloudGroup(), m_value);
    } else if (request == kDefault) {
        weatherfx::setDrawMode(weatherfx::pointCloudGroup(), 0.0f);
    }
    // False leaves the event to the handlers after this one.
    return false;
}

LRmodeDEF::LRmodeDEF()
    : RenderModeTool("702 Lidarrender_def", "默认模式", "点云默认渲染", "点云默认模式：按照默认值显示点云",
                     ":/Weatherfx/images/def.png", 0.0f)
{
    m_setOnce = true;
}

LRmodeCLA::LRmodeCLA()
    : RenderModeTool("703 Lidarrender_cla", "类别模式", "点云类别渲染", "点云类别：点云按照不同类别着色",
                     ":/Weatherfx/images/cla.png", 1.0f)
{
}

LRmodeELE::LRmodeELE()
    : RenderModeTool("704 Lidarrender_ele", "高程模式", "点云高程渲染",
                     "点云高程渲染：按照不同高度进行点云的着色渲染", ":/Weatherfx/images/ele.png", 2.0f)
{
}

LRmodeINT::LRmodeINT()
    : RenderModeTool("705 Lidarrender_int", "强度模式", "点云强度渲染",
                     "点云强度模式：按照点云强度进行不同亮度的渲染", ":/Weatherfx/images/int.png", 3.0f)
{
}
