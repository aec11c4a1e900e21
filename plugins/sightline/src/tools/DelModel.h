// 删除模型 ("741 p_DeleteModel"): a double click on a building model removes
// it from the scene and from the object database, once per activation.
// No entry creates it yet; one that does registers it as "删除模型".
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

namespace osg {
class Group;
}

namespace sightline {

class DelModel : public e3d::Gizmo, public CXCommandHandler
{
public:
    DelModel();

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override { m_deleted = false; }

    // Deletes an object of kind 0 (its nodes out of the scene, its record
    // and quadtree entry out of the database); false for another kind, no
    // record, no building group or an id past the database's 32 bits.
    static bool deleteModelById(long long id, osg::Group* building);

private:
    bool m_deleted = false;
};

} // namespace sightline
