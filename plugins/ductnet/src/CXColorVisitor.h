// The pipes' lighting: one shared state set with a small GLSL program that
// lights the vertex colours (a light at (500, 500, 1000) in eye space, 70 %
// diffuse, 30 % specular with exponent 16). Applying the visitor to a node
// replaces that node's state set with the shared one; it does not traverse.
#pragma once

#include <osg/Image>
#include <osg/NodeVisitor>
#include <osg/StateSet>

class CXColorVisitor : public osg::NodeVisitor
{
public:
    // The shared state set is made once (std::call_once), whichever thread
    // constructs the first visitor.
    CXColorVisitor();
    void apply(osg::Node& node) override;
    // A 1 x 1 RGBA image of the colour's first three bytes and alpha 255.
    virtual osg::Image* createColorImage(int color);

    static osg::StateSet* sharedStateSet();
};
