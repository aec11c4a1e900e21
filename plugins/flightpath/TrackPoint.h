// "航迹点显示": a demonstration track played on the embedded globe (five
// steps, each confirmed in a box), and track points marked by left clicks
// in a fresh "Trackpoint" group of each activation: a circle per point
// (tagged in the object index, for the point editor), the newest UAV icon
// and one line through all points.
#pragma once

#include "FlightTool.h"

#include <earth/CircleNode.h>
#include <earth/Feature.h>
#include <earth/FeatureNode.h>
#include <earth/PlaceNode.h>
#include <earth/Style.h>

#include <functional>
#include <vector>

namespace flightpath {

class Cairtrack_point : public FlightTool
{
    Q_OBJECT
public:
    Cairtrack_point();

    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;

    // Marks the track point p (map longitude, latitude, height).
    void addTrackPoint(const osg::Vec3d& p);
    // The five records of the demonstration track.
    static std::vector<std::string> demoRecords();

    // Shows one demonstration record and waits for the user (a warning box).
    std::function<void(const QString&)> confirm;

    osg::Group* trackGroup() const { return m_pTrackGroup.get(); }
    earth::Annotation::FeatureNode* trackNode() const { return m_pTrackNode.get(); }
    void newGroup();

private:
    std::vector<osg::Vec3d> m_trackPoints;
    std::vector<std::string> m_markNames;
    std::vector<std::string> m_pendingNames;
    earth::Symbology::Style m_circleStyle{""};
    osg::ref_ptr<osg::Group> m_pTrackGroup;
    osg::ref_ptr<earth::Annotation::PlaceNode> m_pMark;
    osg::ref_ptr<earth::Annotation::CircleNode> m_pCircle;
    earth::Symbology::Style m_trackStyle{""};
    osg::ref_ptr<earth::Features::Feature> m_pTrackFeature;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_pTrackNode;
    ClickRule m_click;
};

} // namespace flightpath
