// Accountdesk's two tools: "366 p_MANAGEUSERS" opens the user and unit
// management window, "365 p_PERSONALINFO" the personal information form.
// Each holds at most one window: Active opens one when none is held,
// Deactive deletes it.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <QPointer>

#include <memory>

class ManageUsersFrm;
class PersonalInfoFrm;

class CManageUsers : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CManageUsers();
    ~CManageUsers() override;
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}
    ManageUsersFrm* window() const { return m_window.get(); }

public slots:
    void afterClose();

private:
    std::unique_ptr<ManageUsersFrm> m_window;
    std::string m_key;
};

class CPersonalInfomation : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CPersonalInfomation();
    ~CPersonalInfomation() override;
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}
    PersonalInfoFrm* window() const { return m_window.get(); }

private:
    std::string m_key;
    std::unique_ptr<PersonalInfoFrm> m_window;
};
