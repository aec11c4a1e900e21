/*
 * Keeps one directional light pointing from the sun. setDateTime turns a date and hour into a unit
 * vector in earth-fixed axes, and updateLight copies that vector and the ambient floor into the
 * light; attach gives the same light object to a view, so later changes of time reach it without
 * attaching again. The map node is only observed, so attach skips its lighting state if the map is
 * gone.
 */
#include <earth/MapNode.h>
#include <earth/SkyNode.h>

#include <osg/Light>
#include <osg/LightModel>
#include <osg/LightSource>
#include <osg/Uniform>
#include <osgViewer/View>

#include <cmath>

namespace earth {

SkyNode* SkyNode::create(MapNode* mapNode)
{
    SkyNode* sky = new SkyNode();
    sky->_mapNode = mapNode;
    return sky;
}

// The light must be in place before setDateTime, which ends in updateLight and writes to it.
SkyNode::SkyNode()
{
    setName("skynode");
    _source = new osg::LightSource();
    osg::Light* light = new osg::Light(0);
    light->setAmbient(osg::Vec4(0.03f, 0.03f, 0.03f, 1.0f));
    light->setDiffuse(osg::Vec4(1, 1, 1, 1));
    light->setSpecular(osg::Vec4(1, 1, 1, 1));
    _source->setLight(light);
    _source->setReferenceFrame(osg::LightSource::ABSOLUTE_RF);
    addChild(_source.get());
    setDateTime(2018, 11, 30, 9.0);
}

osg::Light* SkyNode::getSunLight() const
{
    return _source->getLight();
}

void SkyNode::setDateTime(int year, int month, int day, double hours)
{
    // Low-precision solar position (about 0.01 degrees): the sun's right
    // ascension and declination, then its longitude at that time.
    const int a = (14 - month) / 12;
    const int y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    const double jdn = day + (153 * m + 2) / 5 + 365.0 * y + y / 4 - y / 100 + y / 400 - 32045;
    // Julian days begin at noon, hence the half day off. For 9 hours on that date jd is
    // 2458452.875, and n, the days since 2000 January 1 at noon, is 6907.875. The hours are
    // universal time, as the sidereal angle below needs.
    const double jd = jdn - 0.5 + hours / 24.0;
    const double n = jd - 2451545.0;
    const double L = std::fmod(280.460 + 0.9856474 * n, 360.0);
    const double g = osg::DegreesToRadians(std::fmod(357.528 + 0.9856003 * n, 360.0));
    const double lambda = osg::DegreesToRadians(L + 1.915 * std::sin(g) + 0.020 * std::sin(2 * g));
    const double eps = osg::DegreesToRadians(23.439 - 0.0000004 * n);
    const double ra = std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda));
    const double dec = std::asin(std::sin(eps) * std::sin(lambda));
    const double gmst = osg::DegreesToRadians(std::fmod(280.46061837 + 360.98564736629 * n, 360.0));
    // For the same example the sun stands over about 42 degrees east and 21.7 degrees south.
    const double lon = ra - gmst; // longitude where the sun stands overhead
    _sunDirection.set(std::cos(dec) * std::cos(lon), std::cos(dec) * std::sin(lon), std::sin(dec));
    updateLight();
}

void SkyNode::setMinimumAmbient(const osg::Vec4f& value)
{
    _minAmbient = value;
    updateLight();
}

void SkyNode::updateLight()
{
    osg::Light* light = getSunLight();
    // A w of 0 makes the light directional, so the vector is the way towards the sun and not a
    // place.
    light->setPosition(osg::Vec4(_sunDirection, 0.0));
    osg::Vec4 amb = light->getAmbient();
    for (int i = 0; i < 3; ++i)
        amb[i] = std::max(amb[i], _minAmbient[i]);
    light->setAmbient(amb);
}

void SkyNode::attach(osgViewer::View* view, int lightNum)
{
    getSunLight()->setLightNum(lightNum);
    if (view) {
        view->setLightingMode(osg::View::SKY_LIGHT);
        view->setLight(getSunLight());
    }
    osg::ref_ptr<MapNode> mapNode;
    if (_mapNode.lock(mapNode)) {
        // the terrain's shader lights itself by this switch; the mode is for
        // what the map node holds besides
        osg::StateSet* ss = mapNode->getOrCreateStateSet();
        ss->setMode(GL_LIGHTING, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        ss->addUniform(new osg::Uniform("oe_terrain_lighting", true));
    }
}

} // namespace earth
