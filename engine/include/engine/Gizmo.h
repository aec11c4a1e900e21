// Gizmo: the ready-made base of interactive tools. Creating one registers it
// in MessageCenter under its key; the subclass's constructor then sets name,
// toolTip, commandType and icon directly. Everything not overridden does
// nothing (MessageEvent returns 0).
#pragma once

#include <engine/CommandBase.h>

namespace e3d {

class ENGINE_EXPORT Gizmo : public CommandBase<ITool>
{
    Q_OBJECT
public:
    explicit Gizmo(const std::string& key);
    ~Gizmo() override;

    void Execute() override;          // nothing
    bool IsTool() override;           // true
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
};

} // namespace e3d
