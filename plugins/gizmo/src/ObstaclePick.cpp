/*
 * Casts one pick at the event's window position and turns the first hit's node path into obstacle
 * records; a missing view, root or hit gives an empty list.
 */
#include "ObstaclePick.h"

#include "ObstacleScene.h"

#include <earth/Picker.h>

#include <osgGA/GUIEventAdapter>
#include <osgViewer/View>

#include <QString>

std::vector<PickedObstacle> pickObstacles(osgViewer::View* view, const osgGA::GUIEventAdapter& event, osg::Group* root,
                                          const std::string& analysis)
{
    std::vector<PickedObstacle> picked;
    // Every mask bit, below the scene root (the view's cameras and depth
    // partition taken care of by the picker).
    earth::IntersectionPicker::Hits hits;
    earth::IntersectionPicker picker(view, root, ~0u, 0.0f);
    if (!view || !root || !picker.pick(event.getX(), event.getY(), hits) || hits.empty())
        return picked;
    for (osg::Node* node : hits.begin()->nodePath) {
        bool numeric = false;
        const int id = QString::fromStdString(node->getName()).toInt(&numeric);
        if (!numeric)
            continue;
        // A name such as "12" parses, but the node counts only as a direct child of an analysis
        // group, so other numeric names are dropped.
        for (osg::Group* group : gizmo::analysisGroups(root, analysis))
            if (group->containsNode(node))
                picked.push_back({group, node, id});
    }
    return picked;
}
