/*
 * Surrounds the viewer with a sky sphere and lights the scene with a sun. The sky node recentres
 * its sphere on the eye in each cull traversal and takes six images as a cube map. The sun node
 * adds light 1 to the scene, gives the view's own light the same direction and colours, and can
 * build a circular path for an animation.
 */
#include <globe/SkyAndSun.h>

#include <osg/Depth>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osg/TextureCubeMap>
#include <osgUtil/CullVisitor>
#include <osgViewer/View>

#include <cmath>

XSkyBox::XSkyBox()
{
    setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    setCullingActive(false);
    osg::StateSet* ss = getOrCreateStateSet();
    // With the range fixed at 1 and the test EQUAL, the sky passes only where the depth buffer
    // still has its cleared value of 1. Bin 5 below makes it draw after the default bin 0, when
    // nearer geometry has filled in its depths.
    osg::Depth* depth = new osg::Depth(osg::Depth::EQUAL, 1.0, 1.0);
    ss->setAttributeAndModes(depth, osg::StateAttribute::ON);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    ss->setRenderBinDetails(5, "RenderBin");
    osg::Geode* geode = new osg::Geode();
    geode->addDrawable(new osg::ShapeDrawable(new osg::Sphere(osg::Vec3(), 10000.0f)));
    addChild(geode);
}

XSkyBox::XSkyBox(const XSkyBox& copy, const osg::CopyOp& copyop) : osg::AutoTransform(copy, copyop) {}

void XSkyBox::setEnvironmentMap(unsigned int unit, osg::Image* posX, osg::Image* negX, osg::Image* posY,
                                osg::Image* negY, osg::Image* posZ, osg::Image* negZ)
{
    // A cube map needs its six faces; with one missing the call leaves the earlier sky in place.
    if (!posX || !negX || !posY || !negY || !posZ || !negZ)
        return;
    osg::ref_ptr<osg::TextureCubeMap> cube = new osg::TextureCubeMap();
    cube->setImage(osg::TextureCubeMap::POSITIVE_X, posX);
    cube->setImage(osg::TextureCubeMap::NEGATIVE_X, negX);
    cube->setImage(osg::TextureCubeMap::POSITIVE_Y, posY);
    cube->setImage(osg::TextureCubeMap::NEGATIVE_Y, negY);
    cube->setImage(osg::TextureCubeMap::POSITIVE_Z, posZ);
    cube->setImage(osg::TextureCubeMap::NEGATIVE_Z, negZ);
    cube->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    cube->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    cube->setWrap(osg::Texture::WRAP_R, osg::Texture::CLAMP_TO_EDGE);
    cube->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    cube->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    cube->setResizeNonPowerOfTwoHint(false);
    getOrCreateStateSet()->setTextureAttributeAndModes(unit, cube.get(), osg::StateAttribute::ON);
}

bool XSkyBox::computeLocalToWorldMatrix(osg::Matrixd& matrix, osg::NodeVisitor* nv) const
{
    if (osgUtil::CullVisitor* cv = dynamic_cast<osgUtil::CullVisitor*>(nv)) {
        // Puts the eye at the centre of the sphere, so the sky keeps its distance as the viewer
        // moves. computeWorldToLocalMatrix has to undo this same shift.
        matrix.preMultTranslate(cv->getEyeLocal());
        return true;
    }
    return osg::Transform::computeLocalToWorldMatrix(matrix, nv);
}

bool XSkyBox::computeWorldToLocalMatrix(osg::Matrixd& matrix, osg::NodeVisitor* nv) const
{
    if (osgUtil::CullVisitor* cv = dynamic_cast<osgUtil::CullVisitor*>(nv)) {
        matrix.postMultTranslate(-cv->getEyeLocal());
        return true;
    }
    return osg::Transform::computeWorldToLocalMatrix(matrix, nv);
}

CXSunLight::CXSunLight(osg::Node* node, osgViewer::View* view)
{
    if (node) {
        osg::StateSet* ss = node->getOrCreateStateSet();
        ss->setMode(GL_LIGHTING, osg::StateAttribute::ON);
        ss->setMode(GL_LIGHT0, osg::StateAttribute::ON);
        // OVERRIDE keeps state sets further down from switching light 1 off, unless they are
        // protected.
        ss->setMode(GL_LIGHT1, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    }
    if (view) {
        // Comes before getLight, because a view without a light gets one when a lighting mode is
        // set.
        view->setLightingMode(osg::View::SKY_LIGHT);
        osg::Light* own = view->getLight();
        own->setAmbient(osg::Vec4(1, 1, 1, 1));
        // w is 0, so this is a direction towards the light and not a place; changeA keeps that
        // form.
        own->setPosition(osg::Vec4(500, 500, 1000, 0));
        own->setDiffuse(osg::Vec4(1, 1, 1, 1));
    }
    m_light = new osg::Light(1);
    m_light->setPosition(osg::Vec4(500, 500, 1000, 0));
    m_light->setAmbient(osg::Vec4(1, 1, 1, 1));
    m_light->setDiffuse(osg::Vec4(1, 1, 1, 1));
    m_light->setConstantAttenuation(1.0f);
    m_light->setLinearAttenuation(0.0f);
    m_light->setQuadraticAttenuation(0.0f);
    m_lightSource = new osg::LightSource();
    m_lightSource->setLight(m_light.get());
    m_lightSource->setLocalStateSetModes(osg::StateAttribute::ON);
    addChild(m_lightSource.get());
}

// The copy shares the light objects, so changeA on one moves the sun of both.
CXSunLight::CXSunLight(const CXSunLight& rhs)
    : osg::Group(rhs, osg::CopyOp::SHALLOW_COPY), m_light(rhs.m_light), m_lightSource(rhs.m_lightSource)
{
}

CXSunLight::~CXSunLight() = default;

void CXSunLight::changeA(osg::Vec3d position)
{
    m_light->setPosition(osg::Vec4(osg::Vec3(position), 0.0f));
}

void CXSunLight::shadowAnalysisON(osg::Node*, osgViewer::View*) {}

void CXSunLight::shadowAnalysisOFF(osg::Node*) {}

osg::AnimationPath* CXSunLight::createAnimationPath(const osg::Vec3f& center, float radius, double looptime)
{
    osg::AnimationPath* path = new osg::AnimationPath();
    path->setLoopMode(osg::AnimationPath::LOOP);
    const int samples = 40;
    float yaw = 0.0f;
    // Dividing by 39 and not 40 brings the last of the 40 samples back to the starting point, so
    // the loop closes without a jump. The circle lies in the y-z plane and starts at center plus
    // radius along z.
    const float yawStep = 2.0f * osg::PIf / (samples - 1.0f);
    double time = 0.0;
    const double timeStep = looptime / samples;
    const float roll = osg::inDegrees(30.0f);
    for (int i = 0; i < samples; ++i) {
        const osg::Vec3f position = center + osg::Vec3f(0.0f, std::sin(yaw) * radius, std::cos(yaw) * radius);
        const osg::Quat rotation(osg::Quat(roll, osg::Vec3(0, 1, 0)) *
                                 osg::Quat(-(yaw + osg::inDegrees(90.0f)), osg::Vec3(0, 0, 1)));
        path->insert(time, osg::AnimationPath::ControlPoint(position, rotation));
        yaw += yawStep;
        time += timeStep;
    }
    return path;
}
