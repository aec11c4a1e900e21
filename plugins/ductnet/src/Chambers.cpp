/*
 * Builds the geometry behind a chamber feature and hangs it at each record's place. buildWell
 * fills the lip and lid geodes in local coordinates around (0, 0, 0), setTexture dresses each of
 * them, and loadValveModel supplies the extra model for valve wells. place then wraps the finished
 * group once per record, so every record costs only a transform and an LOD while the meshes exist
 * once.
 */
#include "Chambers.h"

#include "CXPipeLineCtrl.h"

#include <lofting/Curve.h>
#include <lofting/Loft.h>

#include <osg/LOD>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

#include <algorithm>
#include <cmath>

std::string modelPath(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

osg::Node* loadValveModel()
{
    // The ref_ptr holds the node until release gives it up undeleted; the caller must take a
    // reference. A failed read gives null.
    osg::ref_ptr<osg::Node> node =
        osgDB::readRefNodeFile(modelPath("..\\model\\gongshui\\1\\famen.ive"), osgDB::Registry::instance()->getOptions());
    return node.release();
}

namespace chamber {

osg::Node* place(const CPPoint& record, const osg::Vec3d& origin, osg::Node* shared)
{
    osg::ref_ptr<osg::MatrixTransform> mt = new osg::MatrixTransform(osg::Matrixd::translate(origin));
    mt->setName(record.gid);
    if (shared)
        mt->addChild(shared);
    osg::ref_ptr<osg::LOD> lod = new osg::LOD;
    // A set centre makes the LOD measure distance to the chamber origin instead of the middle of
    // its bounding sphere.
    lod->setCenter(osg::Vec3f(origin));
    lod->addChild(mt.get(), 0.0f, 500.0f);
    return lod.release();
}

void setTexture(osg::Geode* geode, const std::string& path)
{
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
    osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(modelPath(path), osgDB::Registry::instance()->getOptions());
    texture->setImage(image.get());
    // The state sits on the geode, so floor and wall share one texture.
    geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
}

void buildWell(osg::Geode* lip, osg::Geode* lid, double height, const ChamberLook& look)
{
    // halfX alone picks the section; halfY is read only for a box.
    const bool box = look.halfX > 0;
    const float a = float(look.halfX), b = float(look.halfY), f = float(look.floor);
    if (lip) {
        osg::ref_ptr<osg::Vec3Array> profile = new osg::Vec3Array;
        if (box) {
            // The first corner is repeated at the end to close the outline.
            for (const osg::Vec3f& p : {osg::Vec3f(-a, -b, 0), osg::Vec3f(a, -b, 0), osg::Vec3f(a, b, 0),
                                        osg::Vec3f(-a, b, 0), osg::Vec3f(-a, -b, 0)})
                profile->push_back(p);
        } else {
            // Steps of 10 degrees from 0 to 360 give 37 points, the last closing the circle.
            for (int i = 0; i < 361; i += 10) {
                const float angle = float(float(i) * (M_PI / 180));
                profile->push_back(osg::Vec3f(float(0.5 * std::cos(angle)), float(0.5 * std::sin(angle)), 0));
            }
        }
        osg::ref_ptr<osgModeling::Curve> shape = new osgModeling::Curve;
        shape->setPath(profile.get());
        osg::ref_ptr<osgModeling::Curve> path = new osgModeling::Curve;
        // The wall runs from floor to height: -0.2 to 2.05 makes it 2.25 tall.
        path->addPathPoint(osg::Vec3(0, 0, f));
        path->addPathPoint(osg::Vec3(0, 0, float(height)));
        osg::ref_ptr<osgModeling::Loft> wall = new osgModeling::Loft;
        wall->setProfile(path.get());
        wall->addShape(shape.get());
        osg::ref_ptr<osg::Vec4Array> white = new osg::Vec4Array;
        white->push_back(osg::Vec4f(1, 1, 1, 1));
        wall->setColorArray(white.get(), osg::Array::BIND_OVERALL);
        wall->update(false);
        // Box takes half lengths, hence
        if (box)
            lip->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, f), 2 * a, 2 * b, 0.01f)));
        else
            lip->addDrawable(new osg::ShapeDrawable(new osg::Cylinder(osg::Vec3(0, 0, f), 0.5f, 0.01f)));
        lip->addDrawable(wall.get());
        setTexture(lip, look.lipTexture);
    }
    if (lid) {
        const osg::Vec3 top(0, 0, float(height));
        if (box)
            lid->addDrawable(new osg::ShapeDrawable(new osg::Box(top, 2 * a, 2 * b, 0.01f)));
        else
            lid->addDrawable(new osg::ShapeDrawable(new osg::Cylinder(top, 0.5f, 0.01f)));
        setTexture(lid, look.lidTexture);
    }
}

} // namespace chamber
