// Helpdesk's two tools: "998 p_HELP" opens chm/helpKeel.chm and
// "999 p_ABOUT" chm/versionLog.chm, both taken from the process's current
// folder and handed to the desktop's default handler as file URLs.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

class HelpDocumentTool : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    HelpDocumentTool(const std::string& key, const std::string& display, const std::string& tip,
                     const QString& iconPath, const QString& statusTip, const QString& document);
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // The document's absolute path below the current folder.
    QString documentPath() const;

private:
    QString m_statusTip;
    QString m_document;
};

class CHelp : public HelpDocumentTool
{
    Q_OBJECT
public:
    CHelp();
};

class CAboutThisVersion : public HelpDocumentTool
{
    Q_OBJECT
public:
    CAboutThisVersion();
};
