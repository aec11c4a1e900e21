#include "DbadminCommands.h"

#include "ko_managedbdlg.h"
#include "ko_manageuserdlg.h"

#include <QToolButton>

CmanageDB::CmanageDB() : CommandPlugin("101 manage db ")
{
    name = "数据库管理";
    toolTip = "新建删除链接数据库";
    commandType = "数据库";
    cursor = QCursor(Qt::ArrowCursor);
}

void CmanageDB::Execute()
{
    {
        ko_managedbdlg dialog(nullptr);
        dialog.exec();
    }
    if (toolButton)
        toolButton->setChecked(false);
}

CmanageUser::CmanageUser() : CommandPlugin("102 manage user ")
{
    name = "用户管理";
    toolTip = "新建删除用户";
    commandType = "数据库";
    cursor = QCursor(Qt::ArrowCursor);
}

void CmanageUser::Execute()
{
    {
        ko_manageuserdlg dialog(nullptr);
        dialog.exec();
    }
    if (toolButton)
        toolButton->setChecked(false);
}
