/*
 * Hides a node through its mask for a counted number of ticks.
 */
#include "BuildingCountdown.h"

namespace gizmo {

void BuildingCountdown::tick(osg::Node* buildings)
{
    if (m_count == 0)
        return;
    --m_count;
    // The m_hidden check protects m_kept: after a restart while hidden, the mask read here would
    // be 0.
    if (m_count == 69 && buildings && !m_hidden) {
        m_kept = buildings->getNodeMask();
        m_hidden = true;
        buildings->setNodeMask(0);
    } else if (m_count == 2) {
        stop(buildings);
    }
}

void BuildingCountdown::stop(osg::Node* buildings)
{
    if (m_hidden && buildings)
        buildings->setNodeMask(m_kept);
    m_hidden = false;
    m_count = 0;
}

} // namespace gizmo
