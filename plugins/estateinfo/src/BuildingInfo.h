// "800 p_BuildingInfo" 房屋信息: picks a building model of the object
// manager, lays a highlighted copy over it, shows only the storey under the
// pointer (two clip planes), pulls the storey's households out of building
// 20 with the C key as boxes from the room file, picks a household, and
// shows the building, floor and household tables in a dock. The right
// button steps back. Scene work runs in handle (frame thread); the tables
// are filled on the GUI thread through the three signals.
#pragma once

#include "EstateData.h"
#include "PropertyTables.h"

#include <engine/Gizmo.h>
#include <globe/CModel.h>
#include <scenehub/CommandHandler.h>

#include <osg/Group>
#include <osg/Material>
#include <osg/Vec3d>

#include <QString>

namespace osgViewer {
class View;
}
namespace earth {
namespace Annotation {
class ModelNode;
}
}

class BuildingInfo : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    BuildingInfo();

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    using CXCommandHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string) override {}
    void InitInstance() override {}
    void ExitInstance() override;

    // The room file and its textures (folder "testroom" of the working
    // folder unless set).
    void setRoomFolder(const std::string& folder) { m_roomFolder = folder; }

    PickState pickState() const { return m_state; }
    osg::Group* toolGroup() const { return m_group.get(); }
    int floorNumber() const { return m_floorNumber; }
    PropertyTables& tables() { return m_tables; }

signals:
    void signalBuilidingProperty(QString name);
    void signalFloorInformation(QString floor);
    void signalRoomInformation(QString text);

public slots:
    void showBuilidingProperty(QString name) { m_tables.showBuilding(name); }
    void showFloorInformation(QString floor) { m_tables.showFloor(floor); }
    void showRoomInformation(QString text) { m_tables.showRoom(text); }

private:
    void slide();
    bool pickBuilding(osgViewer::View* view, float x, float y);
    void hoverFloor(osgViewer::View* view, float x, float y);
    void pullOut();
    void buildHouseholdNodes();
    void hoverHousehold(osgViewer::View* view, float x, float y);
    void pickHousehold();
    void cancel();
    QString selectionTip() const;
    QString householdTip() const;

    PickState m_state = NoSelection;
    long long m_buildingId = -1;
    int m_slideStep = 60;
    int m_floorNumber = 0;
    osg::ref_ptr<osg::Group> m_group;
    osg::ref_ptr<OBJManage::CModel> m_copy;
    BuildingRecord m_record;
    osg::Vec3d m_buildingPos;
    PropertyTables m_tables;
    bool m_groupAdded = false;
    earth::Annotation::ModelNode* m_hovered = nullptr;
    osg::ref_ptr<osg::Material> m_householdMaterial;
    std::string m_roomFolder = "testroom";
};

// The viewport test of every pick: 0 < x < width and 0 < y < height of the
// view camera's viewport.
bool insideViewport(osgViewer::View* view, float x, float y);
