// The demonstration-case commands (dormant: the plug-in's Create() does not
// make them; an entry that wants them creates and registers them under
// their hub names). Each sets a tip describing its case, releases its
// button at once and has the desktop open the case's folder below
// "案例演示" in the current folder.
#pragma once

#include <engine/Gizmo.h>

#include <scenehub/CommandHandler.h>

class CaseDisplay : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CaseDisplay(const std::string& key, const std::string& name, const std::string& hubName, const QString& tip,
                const QString& folder);
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override {}
    void InitInstance() override {}
    void ExitInstance() override {}
    void OnMessage(std::string) override {}

    const std::string& hubName() const { return m_hubName; }
    const QString& tip() const { return m_tip; }
    // The case folder, relative to the current folder.
    const QString& folder() const { return m_folder; }

private:
    std::string m_hubName;
    QString m_tip, m_folder;
};

class CairportDisplay : public CaseDisplay
{
    Q_OBJECT
public:
    CairportDisplay();
};

class CbuildingDisplay : public CaseDisplay
{
    Q_OBJECT
public:
    CbuildingDisplay();
};

class CgroundChangeDisplay : public CaseDisplay
{
    Q_OBJECT
public:
    CgroundChangeDisplay();
};

class CpipeLineDisplay : public CaseDisplay
{
    Q_OBJECT
public:
    CpipeLineDisplay();
};
