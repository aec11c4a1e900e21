// The update callback of the depth partition's two slave cameras: each
// frame the camera follows the main camera, then takes its share of the
// depth range (partition 0 near, 1 far) from the partition settings. The
// near share reaches 0.5 beyond its far plane; a share the settings do not
// give, or an empty one, switches the camera off for that frame.
#pragma once

#include <globe/GlobeExport.h>

#include <osg/View>
#include <osgViewer/View>

class GLOBE_EXPORT MyNewUpdateSlaveCallback : public osg::View::Slave::UpdateSlaveCallback
{
public:
    MyNewUpdateSlaveCallback(osgViewer::DepthPartitionSettings* settings, unsigned partition);
    void updateSlave(osg::View& view, osg::View::Slave& slave) override;

private:
    osg::ref_ptr<osgViewer::DepthPartitionSettings> m_settings;
    unsigned m_partition; // 0 near, 1 far
};
