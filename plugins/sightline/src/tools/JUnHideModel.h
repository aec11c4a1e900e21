// 显示模型 ("608 A_UnhideModel"): made current, shows every model the pick
// demolition hid and empties the hidden list; leaving drops the group that
// keeps the buildings the area hides hid (their masks stay 0).
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

namespace sightline {

class JUnHideModel : public e3d::Gizmo, public CXCommandHandler
{
public:
    JUnHideModel();

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    void InitInstance() override;
    void ExitInstance() override;
};

} // namespace sightline
