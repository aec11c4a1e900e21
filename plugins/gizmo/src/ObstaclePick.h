// The obstacles under a window point: the nearest hit's node path, walked
// from the root, gives every node named by a decimal number that is a
// direct child of one of the current analysis's groups.
#pragma once

#include <osg/Group>

#include <string>
#include <utility>
#include <vector>

namespace osgGA {
class GUIEventAdapter;
}
namespace osgViewer {
class View;
}

// (analysis group, obstacle node, obstacle number) in path order.
struct PickedObstacle
{
    osg::Group* group;
    osg::Node* node;
    int id;
};

std::vector<PickedObstacle> pickObstacles(osgViewer::View* view, const osgGA::GUIEventAdapter& event, osg::Group* root,
                                          const std::string& analysis);
