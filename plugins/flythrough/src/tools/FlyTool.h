// What every Flythrough tool is: an Engine tool (key, display name, tip,
// group, icon ":/Flythrough/images/<icon>") and a scene hub handler, with
// the globe's pieces the tools share.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <QString>

#include <string>

namespace osgViewer {
class View;
}
namespace osg {
class EllipsoidModel;
}
namespace earth {
class MapNode;
class SpatialReference;
}

namespace flythrough {

class FlyTool : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    FlyTool(const char* key, const char* name, const char* tip, const char* group, const char* icon);
    bool IsTool() override { return true; }

    // The globe's main view, map node, map reference and its ellipsoid
    // (null when the viewer has none).
    static osgViewer::View* mainView();
    static earth::MapNode* mapNode();
    static const earth::SpatialReference* mapSrs();
    static const osg::EllipsoidModel* ellipsoid();
    // A line on the host's console.
    static void say(const QString& line);
    // Tells the user (console and a message box) after the current event,
    // never inside a hub callback.
    static void tell(const QString& text);
};

} // namespace flythrough
