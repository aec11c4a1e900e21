// Two scene building blocks for hosts: a sky box that stays centred on the
// eye and shows only where nothing else was drawn, and a group carrying a
// fixed directional sun light.
#pragma once

#include <globe/GlobeExport.h>

#include <osg/AnimationPath>
#include <osg/AutoTransform>
#include <osg/Group>
#include <osg/Light>
#include <osg/LightSource>

namespace osgViewer {
class View;
}

class GLOBE_EXPORT XSkyBox : public osg::AutoTransform
{
public:
    XSkyBox();
    XSkyBox(const XSkyBox& copy, const osg::CopyOp& copyop = osg::CopyOp::SHALLOW_COPY);
    META_Node(osg, XSkyBox);

    // Six faces of a cube map on a texture unit; nothing when one is null.
    void setEnvironmentMap(unsigned int unit, osg::Image* posX, osg::Image* negX, osg::Image* posY, osg::Image* negY,
                           osg::Image* posZ, osg::Image* negZ);

    bool computeLocalToWorldMatrix(osg::Matrixd& matrix, osg::NodeVisitor* nv) const override;
    bool computeWorldToLocalMatrix(osg::Matrixd& matrix, osg::NodeVisitor* nv) const override;

protected:
    ~XSkyBox() override = default;
};

class GLOBE_EXPORT CXSunLight : public osg::Group
{
public:
    // Lights node (lights 0 and 1) and gives the view a sky light.
    CXSunLight(osg::Node* node, osgViewer::View* view);
    CXSunLight(const CXSunLight& rhs);

    osg::Light* getLight() { return m_light.get(); }
    osg::ref_ptr<osg::LightSource> getLS() { return m_lightSource; }
    // Moves the sun light (directional) to shine from a position.
    void changeA(osg::Vec3d position);
    void shadowAnalysisON(osg::Node* node, osgViewer::View* view);
    void shadowAnalysisOFF(osg::Node* node);

protected:
    ~CXSunLight() override;
    // A looping vertical circle of 40 samples around a centre.
    osg::AnimationPath* createAnimationPath(const osg::Vec3f& center, float radius, double looptime);

private:
    osg::ref_ptr<osg::Light> m_light;
    osg::ref_ptr<osg::LightSource> m_lightSource;
};
