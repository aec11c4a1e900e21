// "375 F_JKCHECKCLUSTER" 查询: a left click on an obstacle of the current
// analysis makes it flash and shows its row in the query window; a right
// click ends picking until the next activation.
#pragma once

#include "jkCheckDlg.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <memory>

class QStandardItemModel;

class JKCheckCluster : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    JKCheckCluster();
    ~JKCheckCluster() override;

    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using CXCommandHandler::handle;
    void InitInstance() override {}
    void ExitInstance() override {}

    jkCheckDlg* window() const { return m_dialog.get(); }

signals:
    void sendSelectName(int id);

public slots:
    void setSelectNodeName(int id);

private:
    bool m_picking = false;
    std::unique_ptr<jkCheckDlg> m_dialog;
};
