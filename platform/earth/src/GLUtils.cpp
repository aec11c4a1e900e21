/*
 * Gives a state set plain line and point defaults: one pixel wide, no smoothing, no stipple; a
 * null state set is left alone.
 */
#include <earth/GLUtils.h>

#include <osg/LineStipple>
#include <osg/LineWidth>
#include <osg/Point>
#include <osg/StateSet>

namespace earth {
namespace GLUtils {

void setGlobalDefaults(osg::StateSet* ss)
{
    if (!ss)
        return;
    ss->setAttributeAndModes(new osg::LineWidth(1.0f), osg::StateAttribute::ON);
    ss->setAttributeAndModes(new osg::Point(1.0f), osg::StateAttribute::ON);
    // The solid pattern is set without its mode, which the next line turns off.
    ss->setAttribute(new osg::LineStipple(1, 0xffff));
    ss->setMode(GL_LINE_STIPPLE, osg::StateAttribute::OFF);
    ss->setMode(GL_LINE_SMOOTH, osg::StateAttribute::OFF);
    ss->setMode(GL_POINT_SMOOTH, osg::StateAttribute::OFF);
}

} // namespace GLUtils
} // namespace earth
