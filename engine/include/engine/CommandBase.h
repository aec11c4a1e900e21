// What Gizmo and CommandPlugin share: the six properties a subclass sets in
// its constructor (display name, tool tip, key, group, icon, cursor), their
// getters, Destroy(), and registration in MessageCenter under the key (an
// entry with the same key is replaced; the earlier object stays alive).
#pragma once

#include <engine/ICommand.h>

namespace e3d {

template <class Interface>
class ENGINE_EXPORT CommandBase : public Interface
{
public:
    explicit CommandBase(const std::string& commandKey);
    // Leaves the registration alone: MessageCenter::DestroyAllCommands is
    // the one place that ends registered commands.
    ~CommandBase() override = default;

    void Destroy() override { delete this; }
    std::string Name() override { return name; }
    std::string ToolTip() override { return toolTip; }
    std::string Key() override { return key; }
    std::string CommandType() override { return commandType; }
    QIcon GetIcon() override { return icon; }
    QCursor GetCursor() override { return cursor; }

protected:
    std::string name;                       // UTF-8
    std::string toolTip;
    std::string key;
    std::string commandType = "其他";
    QIcon icon;
    QCursor cursor = QCursor(Qt::ArrowCursor);
};

extern template class CommandBase<ITool>;
extern template class CommandBase<ICommand>;

} // namespace e3d
