// Elevation colouring (dormant: the plug-in's Create() does not make it; an
// entry that wants it creates CcontourMap and registers it with the hub
// under "ccontourmap"). A switch: one activation lays the height colour
// ramp over the terrain at half opacity and hides "baseImage", the next
// takes the ramp away and shows "baseImage" again.
#pragma once

#include <engine/Gizmo.h>

#include <scenehub/CommandHandler.h>

#include <earth/ContourMap.h>

#include <osg/ref_ptr>

namespace earth {
class MapNode;
}

class CcontourMap : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CcontourMap();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override {}
    void InitInstance() override {}
    void ExitInstance() override {}
    // "addcontourmap" and "removecontourmap" on the viewer's map node.
    void OnMessage(std::string text) override;
    // The same on a given map node (null: nothing happens).
    void apply(earth::MapNode* mapNode, const std::string& text);

    earth::Util::ContourMap* installed() const { return m_contourMap.get(); }

private:
    bool m_addNext = true;
    osg::ref_ptr<earth::Util::ContourMap> m_contourMap;
};
