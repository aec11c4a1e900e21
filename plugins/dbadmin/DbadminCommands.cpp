/*
 * Builds the two database tool bar commands and runs the matching dialog, where the server work
 * happens; when the dialog ends, the command releases its tool button, if it has one.
 */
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
    icon = QIcon(":/Dbadmin/images/managedb.png");
}

void CmanageDB::Execute()
{
    {
        // The inner scope destroys the dialog before the button is unchecked, so nothing of it
        // outlives the command.
        ko_managedbdlg dialog(nullptr);
        dialog.exec();
    }
    if (toolButton)
        toolButton->setChecked(false);
}

CmanageUser::CmanageUser() : CommandPlugin("102 manage user ")
{
    name = "用户管理";
    // Accountdesk has a "用户管理" button too (the platform's users)
    toolTip = "数据库用户管理：新建删除数据库用户";
    commandType = "数据库";
    cursor = QCursor(Qt::ArrowCursor);
    icon = QIcon(":/Dbadmin/images/manageuser.png");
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
