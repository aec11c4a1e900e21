// 书签管理 ("906 p_BookmarkManager"): renames and deletes bookmarks and
// chooses which the dock lists.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

namespace sightline {

class CBookmarkManager : public e3d::Gizmo, public CXCommandHandler
{
public:
    CBookmarkManager();

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

private:
    std::string m_key;
};

} // namespace sightline
