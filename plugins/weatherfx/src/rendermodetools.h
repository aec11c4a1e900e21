// The four point-cloud render-mode tools: each click switches the tool's
// colouring on (its value in the point-cloud shader's mode uniform) or off
// (back to 0). Active hands a request to handle, which sets the uniform in
// the hub's event handling.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <QString>

#include <atomic>

class RenderModeTool : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    enum Request { kNone = -1, kApply = 0, kDefault = 1 };
    RenderModeTool(const std::string& key, const std::string& display, const std::string& tip,
                   const QString& statusTip, const QString& iconPath, float value);
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    int request() const { return m_request; }

protected:
    // The default tool sets its value once per switching-on.
    bool m_setOnce = false;

private:
    QString m_statusTip;
    float m_value;
    std::atomic<bool> m_nextOn{true};
    std::atomic<int> m_request{kNone};
};

class LRmodeDEF : public RenderModeTool
{
    Q_OBJECT
public:
    LRmodeDEF();
};

class LRmodeCLA : public RenderModeTool
{
    Q_OBJECT
public:
    LRmodeCLA();
};

class LRmodeELE : public RenderModeTool
{
    Q_OBJECT
public:
    LRmodeELE();
};

class LRmodeINT : public RenderModeTool
{
    Q_OBJECT
public:
    LRmodeINT();
};
