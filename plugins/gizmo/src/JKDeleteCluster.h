// "376 F_JKDELETECLUSTER" 删除: a middle click on an obstacle of the
// current analysis removes its node and has the obstacle table delete its
// row; a right click ends picking until the next activation.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

class JKDeleteCluster : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    JKDeleteCluster();

    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using CXCommandHandler::handle;
    void InitInstance() override {}
    void ExitInstance() override {}

signals:
    void sendSelectName(int id);

private:
    bool m_picking = false;
};
