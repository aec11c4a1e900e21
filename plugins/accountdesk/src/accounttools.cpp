/*
 * Sets up two tools with their names, tips and icons, and ties a window's life to each tool's
 * activation. Activating reports the command and the status tip every time but makes a window only
 * when none is held; deactivating emits isrun(false) and deletes it.
 */
#include "accounttools.h"

#include "managewindow.h"
#include "personalinfo.h"

#include <scenehub/Scenehub.h>

CManageUsers::CManageUsers() : Gizmo("366 p_MANAGEUSERS"), m_key("366 p_MANAGEUSERS")
{
    name = "用户管理";
    // Dbadmin has a "用户管理" button too (the database server's accounts)
    toolTip = "平台用户管理：平台的用户、单位与权限";
    commandType = "用户管理";
    icon = QIcon(":/Accountdesk/images/usermanage.png");
}

CManageUsers::~CManageUsers() = default;

void CManageUsers::Active()
{
    osgCmd("用户管理");
    setStatbarTip("管理用户信息");
    // The held window stays as it is: making a new one would delete the open form and whatever was
    // typed into it.
    if (m_window)
        return;
    m_window = std::make_unique<ManageUsersFrm>();
    m_window->show();
}

void CManageUsers::Deactive()
{
    emit isrun(false);
    m_window.reset();
}

void CManageUsers::afterClose()
{
    ExitInstance();
}

CPersonalInfomation::CPersonalInfomation() : Gizmo("365 p_PERSONALINFO"), m_key("365 p_PERSONALINFO")
{
    name = "个人信息";
    toolTip = "个人信息维护";
    commandType = "用户管理";
    icon = QIcon(":/Accountdesk/images/personal.png");
}

CPersonalInfomation::~CPersonalInfomation() = default;

void CPersonalInfomation::Active()
{
    osgCmd("个人信息");
    setStatbarTip("展示当前登录用户的基本信息；输入旧密码，点击确认按钮，可修改用户密码");
    if (m_window)
        return;
    m_window = std::make_unique<PersonalInfoFrm>();
    m_window->show();
}

void CPersonalInfomation::Deactive()
{
    emit isrun(false);
    m_window.reset();
}
