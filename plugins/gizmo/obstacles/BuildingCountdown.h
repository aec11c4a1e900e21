// The building group's hiding while results are cleared: hidden on the first
// hub event after a start, shown again with the mask it had when the count
// reaches its end, or at once when stopped (another tool takes over).
#pragma once

#include <osg/Node>

namespace gizmo {

class BuildingCountdown
{
public:
    // Counts from 70 on the next events.
    void start() { m_count = 70; }
    // One hub event: the first hides the group (its mask kept), the 68th
    // gives the kept mask back and ends the count.
    void tick(osg::Node* buildings);
    // Ends the count; a hidden group gets its kept mask back.
    void stop(osg::Node* buildings);
    int count() const { return m_count; }

private:
    int m_count = 0;
    bool m_hidden = false;
    osg::Node::NodeMask m_kept = ~0u;
};

} // namespace gizmo
