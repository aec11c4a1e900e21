/*
 * Runs the bookmark management dialog on activation and waits until it is closed and destroyed
 * before setting the status tip; the dialog does the work on the table itself.
 */
#include "CBookmarkManager.h"

#include "bookmarks/BookmarkManagerDialog.h"
#include "tools/ToolSupport.h"

namespace sightline {

CBookmarkManager::CBookmarkManager() : Gizmo("906 p_BookmarkManager"), m_key("906 p_BookmarkManager")
{
    name = "书签管理";
    toolTip = "书签管理";
    commandType = "书签";
    icon = toolIcon("bookmarkManager.png");
}

void CBookmarkManager::Active()
{
    {
        BookmarkManagerDialog dialog;
        dialog.exec();
    }
    setStatbarTip(QStringLiteral("管理已添加的三维书签"));
}

void CBookmarkManager::Deactive()
{
    emit isrun(false);
}

} // namespace sightline
