// The update callback of the depth partition's two slave cameras: each
// frame the camera follows the main camera, then takes its share of the
// depth range (partition 0 near, 1 far) from the partition settings. The
// near share reaches 0.5 beyond its far plane; a share the settings do not
// give, or an empty one, switches the camera off for that frame.
// While an excavation sphere is set, the split between the two shares is
// kept out of it as seen from the eye, so that one camera draws the whole
// excavation (its stencil mask and its pit).
#pragma once

#include <globe/GlobeExport.h>

#include <osg/View>
#include <osgViewer/View>

class GLOBE_EXPORT MyNewUpdateSlaveCallback : public osg::View::Slave::UpdateSlaveCallback
{
public:
    MyNewUpdateSlaveCallback(osgViewer::DepthPartitionSettings* settings, unsigned partition);
    void updateSlave(osg::View& view, osg::View::Slave& slave) override;

    void setExcavateSphere(const osg::Vec3d& centre, double radius);
    void clearExcavateSphere();
    bool hasExcavateSphere() const { return m_excavateOn; }

    // The split distance moved out of a sphere whose centre lies at
    // centreDistance along the view direction: to the nearer of
    // centreDistance - radius - 0.5 and centreDistance + radius + 0.5 (the
    // far one when the near one would come below 0.1), never below 0.1. A
    // split already outside that span is returned unchanged.
    static double splitOutsideSphere(double split, double centreDistance, double radius);

private:
    osg::ref_ptr<osgViewer::DepthPartitionSettings> m_settings;
    unsigned m_partition; // 0 near, 1 far
    // Double, not float: at geocentric distances a float centre is off by
    // as much as the margin.
    osg::Vec3d m_excavateCentre;
    double m_excavateRadius = 0;
    bool m_excavateOn = false;
};
