#include "ObstaclePick.h"

#include "ObstacleScene.h"

#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include <QString>

std::vector<PickedObstacle> pickObstacles(osgViewer::View* view, const osgGA::GUIEventAdapter& event, osg::Group* root,
                                          const std::string& analysis)
{
    std::vector<PickedObstacle> picked;
    osgUtil::LineSegmentIntersector::Intersections hits;
    if (!view || !view->computeIntersections(event, hits, 0xffffffffu) || hits.empty())
        return picked;
    for (osg::Node* node : hits.begin()->nodePath) {
        bool numeric = false;
        const int id = QString::fromStdString(node->getName()).toInt(&numeric);
        if (!numeric)
            continue;
        for (osg::Group* group : gizmo::analysisGroups(root, analysis))
            if (group->containsNode(node))
                picked.push_back({group, node, id});
    }
    return picked;
}
