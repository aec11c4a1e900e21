// Gizmo: the ready-made base of interactive tools. Its constructor registers
// the new object in MessageCenter under the key (an entry with the same key
// is replaced; the earlier object stays alive). The subclass's constructor
// then sets name, toolTip, commandType and icon directly.
#pragma once

#include <engine/ICommand.h>

namespace e3d {

class ENGINE_EXPORT Gizmo : public ITool
{
    Q_OBJECT
public:
    explicit Gizmo(const std::string& key);
    // Leaves the registration alone: MessageCenter::DestroyAllCommands is the
    // one place that ends registered tools.
    ~Gizmo() override;

    void Destroy() override;          // deletes the object
    void Execute() override;          // nothing
    std::string Name() override;
    std::string ToolTip() override;
    std::string Key() override;
    std::string CommandType() override;
    QIcon GetIcon() override;
    QCursor GetCursor() override;
    bool IsTool() override;
    // Deactivates the current tool unless a tool is paused (also when the
    // current tool is this one), makes this tool current and activates it.
    void OnBeforeExcute() override;

    void OnKeyPress(QKeyEvent* event) override;
    void OnKeyRelease(QKeyEvent* event) override;
    void OnMouseMove(QMouseEvent* event) override;
    void OnMousePress(QMouseEvent* event) override;
    void OnMouseRelease(QMouseEvent* event) override;
    void OnMouseDoubleClick(QMouseEvent* event) override;
    void OnMouseWheel(QWheelEvent* event) override;
    int MessageEvent(int message, long long wParam, long long lParam) override;
    void Active() override;
    void Deactive() override;

public slots:
    // A tool's own forms report an action code with a text or a number.
    virtual void onFormAction(QString text);
    virtual void onFormAction(int code, QString text);
    virtual void onFormAction(int code, double value);

protected:
    std::string name;
    std::string toolTip;
    std::string key;
    std::string commandType;
    QIcon icon;
    QCursor cursor;
};

} // namespace e3d
