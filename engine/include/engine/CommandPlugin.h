// CommandPlugin: the ready-made base of one-shot commands. Registered like a
// Gizmo; it never becomes the current tool. Subclasses implement Execute().
#pragma once

#include <engine/ICommand.h>

namespace e3d {

class ENGINE_EXPORT CommandPlugin : public ICommand
{
public:
    explicit CommandPlugin(const std::string& key);
    ~CommandPlugin() override;

    void Destroy() override;          // deletes the object
    // Abstract; the empty body may be called by a subclass.
    void Execute() override = 0;
    std::string Name() override;
    std::string ToolTip() override;
    std::string Key() override;
    std::string CommandType() override;
    QIcon GetIcon() override;
    QCursor GetCursor() override;
    bool IsTool() override;           // false
    void OnBeforeExcute() override;   // nothing

protected:
    std::string name;
    std::string toolTip;
    std::string key;
    std::string commandType;
    QIcon icon;
    QCursor cursor;
};

} // namespace e3d
