// "802 p_BuildingInfo_osgb" 不动产信息: building bodies beside the oblique
// models. On the first scene event it extrudes one translucent shell per
// footprint of "building.shp" (under the viewer's building-property group,
// child "dong") and five floors with the rooms of "room.shp" per building
// (child "hu"), and gives the oblique models a base-texture program. A left
// click selects a shell (yellow), the pointer colours the hovered floor of
// the selected building cyan, J and K hide and show shells and floors, the
// right button cancels. The database message of the build is queued to the
// GUI thread, never shown from inside the frame loop.
#pragma once

#include "EstateData.h"
#include "PropertyTables.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/ref_ptr>

#include <QString>

#include <string>
#include <vector>

namespace osgViewer {
class View;
}

// One building of the footprint file, in file order.
struct FootprintBuilding
{
    std::string name;
    float baseElevation = 0;
    float floorHeight = 0;
    int floorCount = 5;
};

class BuildingInfo_osgb : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    BuildingInfo_osgb();

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    using CXCommandHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string) override {}
    void InitInstance() override {}
    void ExitInstance() override {}

    // The folder of "building.shp" and "room.shp" (default: "testroom", or
    // the environment's ESTATEINFO_FOOTPRINTS) and of the textures.
    void setFootprintFolder(const std::string& folder) { m_footprints = folder; }
    void setTextureFolder(const std::string& folder) { m_textures = folder; }

    // Builds the shells and floors under the two roots; false when it
    // stopped early (files missing, database closed, a source in error).
    bool extrudeBuildingsAndRooms(const std::string& buildingFile, const std::string& roomFile);
    const std::vector<FootprintBuilding>& buildings() const { return m_buildings; }
    PickState pickState() const { return m_state; }

signals:
    void signalBuilidingProperty(QString name);
    void signalFloorInformation(QString floor);
    void signalRoomInformation(QString text);

public slots:
    void showBuilidingProperty(QString name) { m_tables.showBuilding(name); }
    void showFloorInformation(QString floor) { m_tables.showFloor(floor); }
    void showRoomInformation(QString text) { m_tables.showRoom(text); }

private:
    void pickShell(osgViewer::View* view, float x, float y);
    void hoverFloor(osgViewer::View* view, float x, float y);

    bool m_loaded = false;
    PickState m_state = NoSelection;
    osg::ref_ptr<osg::MatrixTransform> m_selectedShell;
    osg::MatrixTransform* m_selectedFloors = nullptr;
    osg::ref_ptr<osg::MatrixTransform> m_hoveredFloor;
    std::vector<FootprintBuilding> m_buildings;
    PropertyTables m_tables;
    std::string m_footprints;
    std::string m_textures = "testroom";
};

// The oblique models' program: the base texture alone ("mytestplane",
// "testfrag", uniform "baseTexturepum" = 0).
void installTestPlaneProgram(osg::Node* node);
