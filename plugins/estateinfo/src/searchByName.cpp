/*
 * Opens the owner search dialog when the tool is activated and deletes it, with its results, on
 * deactivation or destruction.
 */
#include "searchByName.h"

#include "searchByNameDialog.h"

#include <engine/SceneHubLink.h>

searchByName::searchByName() : e3d::Gizmo("801 p_SearchByName")
{
    name = "姓名检索";
    toolTip = "姓名检索";
    commandType = "不动产";
    icon = QIcon(":/Estateinfo/images/house.png");
}

searchByName::~searchByName()
{
    delete m_dialog.data();
}

searchByNameDialog* searchByName::dialog() const
{
    return m_dialog.data();
}

void searchByName::Active()
{
    e3d::SceneHubLink::Cmd("户检索");
    setStatbarTip(QStringLiteral("不动产工具：请输入户主姓名检索房屋"));
    // A repeated activation keeps the existing dialog and the results in it.
    if (m_dialog)
        return;
    m_dialog = new searchByNameDialog(nullptr);
    m_dialog->show();
}

void searchByName::Deactive()
{
    emit isrun(false);
    delete m_dialog.data();
    m_dialog = nullptr;
}
