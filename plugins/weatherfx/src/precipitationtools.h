// The snow and rain tools: each click puts the tool's precipitation effect,
// under a transform scaled by 10, into the scene's root group or takes it
// out again; the change happens in the hub's event handling.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <osg/MatrixTransform>

#include <QString>

#include <atomic>
#include <mutex>

class PrecipitationTool : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    enum State { kIdle = 0, kRemove = 1, kAdd = 2 };
    enum Preset { kSnow, kRain };
    PrecipitationTool(const std::string& key, const std::string& display, const std::string& tip,
                      const QString& statusTip, const QString& iconPath, Preset preset);
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override {}
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // The transform carrying the effect while it is in the scene.
    osg::ref_ptr<osg::MatrixTransform> effectNode() const;

private:
    QString m_statusTip;
    Preset m_preset;
    std::atomic<int> m_state{kIdle};
    mutable std::mutex m_lock; // guards m_effect
    osg::ref_ptr<osg::MatrixTransform> m_effect;
};

class snowEffect : public PrecipitationTool
{
    Q_OBJECT
public:
    snowEffect();
};

class rainEffect : public PrecipitationTool
{
    Q_OBJECT
public:
    rainEffect();
};
