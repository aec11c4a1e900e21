/*
 * Parses vertices out of a prefixed text message and runs the area hide on all the vertices
 * gathered so far.
 */
#include "JHidePCBuilding.h"

#include "core/AreaHide.h"

#include <globe/CXViewer.h>

namespace sightline {

JHidePCBuilding::JHidePCBuilding() : m_polygon(new osg::Vec3dArray) {}

void JHidePCBuilding::OnMessage(std::string text)
{
    static const std::string prefix = "RemoveModel:";
    if (text.compare(0, prefix.size(), prefix) != 0)
        return;
    for (const osg::Vec3d& v : readVertices(text.substr(prefix.size())))
        m_polygon->push_back(v);
    // Without a viewer the group passed is null.
    hideBuildingsInPolygon(g_pCXviewer ? g_pCXviewer->getBuilding() : nullptr, *m_polygon);
}

} // namespace sightline
