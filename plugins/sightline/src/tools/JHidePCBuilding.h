// Scene handler "按规划条件拆除现状": each "RemoveModel:x1,y1,x2,y2,..." adds
// its vertices to the polygon (emptied when the handler becomes current or
// stops being current) and hides the buildings whose centres lie in it.
#pragma once

#include <scenehub/CommandHandler.h>

#include <osg/Array>

namespace sightline {

class JHidePCBuilding : public CXCommandHandler
{
public:
    JHidePCBuilding();

    void OnMessage(std::string text) override;
    void InitInstance() override { m_polygon = new osg::Vec3dArray; }
    void ExitInstance() override { m_polygon = new osg::Vec3dArray; }

    const osg::Vec3dArray* polygon() const { return m_polygon.get(); }

private:
    osg::ref_ptr<osg::Vec3dArray> m_polygon;
};

} // namespace sightline
