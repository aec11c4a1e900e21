// The track marker tool (hub name "ctracknode"; no entry creates it): each
// activation puts one more track marker, the plug-in's height icon at
// 400 x 400, at 110 E, 35 N under the root and looks straight down on it
// from 100 m. Pushed texts are ignored.
#pragma once

#include <engine/Gizmo.h>

#include <scenehub/CommandHandler.h>

#include <osg/ref_ptr>

namespace osg {
class Group;
class Image;
}
namespace earth {
class MapNode;
namespace Util {
class EarthManipulator;
}
namespace Annotation {
class TrackNode;
}
}

class CTrackMarker : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CTrackMarker();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override {}
    void OnMessage(std::string) override {}
    void InitInstance() override {}
    void ExitInstance() override {}

    // The marker's icon: the resource picture at 400 x 400, or null.
    static osg::ref_ptr<osg::Image> icon();
    // One marker under `root` on `mapNode`; `manipulator` (may be null)
    // looks down on it at once.
    static earth::Annotation::TrackNode* place(earth::MapNode* mapNode, osg::Group* root,
                                               earth::Util::EarthManipulator* manipulator);
};
