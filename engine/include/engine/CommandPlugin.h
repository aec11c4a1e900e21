// CommandPlugin: the ready-made base of one-shot commands. Registered like a
// Gizmo; it never becomes the current tool. Subclasses implement Execute().
#pragma once

#include <engine/CommandBase.h>

namespace e3d {

class ENGINE_EXPORT CommandPlugin : public CommandBase<ICommand>
{
public:
    explicit CommandPlugin(const std::string& key);
    ~CommandPlugin() override;

    // Abstract; the empty body may be called by a subclass.
    void Execute() override = 0;
    bool IsTool() override;           // false
    void OnBeforeExcute() override;   // nothing
};

} // namespace e3d
