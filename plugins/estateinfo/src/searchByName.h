// "801 p_SearchByName" 姓名检索 (hub name "户检索"): a fresh owner search
// dialog at each activation, deleted at deactivation.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <QPointer>

class searchByNameDialog;

class searchByName : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    searchByName();
    ~searchByName() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}

    searchByNameDialog* dialog() const;

private:
    QPointer<searchByNameDialog> m_dialog;
};
