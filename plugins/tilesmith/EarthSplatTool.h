// The land-cover splat globe (hub name "CEarthSplat"; no entry creates it):
// one run adds a land-cover layer from the GlobCover raster and billboard
// trees and grass standing on its "forest" class, and moves the camera to a
// fixed view; the next run takes those layers away again. Its files live in
// "./data/splat/".
#pragma once

#include <engine/Gizmo.h>

#include <scenehub/CommandHandler.h>

#include <QString>

namespace earth {
class Map;
class MapNode;
namespace Util {
class EarthManipulator;
}
}

class CEarthSplat : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CEarthSplat();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override {}
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // The dictionary, "LandCover", "GroundCoverTree" and "GroundCoverGrass"
    // added to `mapNode`'s map from the files in `folder` (ending in "/"),
    // and the camera moved; false, with nothing changed, when a file is
    // missing.
    static bool addSplat(earth::MapNode* mapNode, earth::Util::EarthManipulator* manipulator, const QString& folder);
    // Takes the three named layers out of `map`; the number taken.
    static int removeSplat(earth::Map* map);

private:
    bool m_addNext = true;
};
