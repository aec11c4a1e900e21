/*
 * Opens a local document in the desktop's default program when its tool is activated.
 * HelpDocumentTool does the work, while CHelp and CAboutThisVersion only supply key, captions,
 * icon and relative path. Active resolves that path, then either warns or opens it.
 */
#include "helptools.h"

#include <framekit/myMessageBox.h>
#include <scenehub/Scenehub.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

HelpDocumentTool::HelpDocumentTool(const std::string& key, const std::string& display, const std::string& tip,
                                   const QString& iconPath, const QString& statusTip, const QString& document)
    : Gizmo(key), m_statusTip(statusTip), m_document(document)
{
    name = display;
    toolTip = tip;
    commandType = "关于";
    icon = QIcon(iconPath);
}

QString HelpDocumentTool::documentPath() const
{
    // Resolved at each call, so a change of the current folder between two activations takes
    // effect.
    return QDir::current().absoluteFilePath(m_document);
}

void HelpDocumentTool::Active()
{
    osgCmd(name.c_str());
    setStatbarTip(m_statusTip);
    const QString path = documentPath();
    // isFile also turns away a folder of that name. Returning here keeps a missing document from
    // reaching the desktop.
    if (!QFileInfo(path).isFile()) {
        myMessageBox::showMyMessageBox(nullptr, "提示", "找不到文档：" + QDir::toNativeSeparators(path),
                                       MsgWarning, MsgButtonOk, true);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void HelpDocumentTool::Deactive()
{
    emit isrun(false);
}

CHelp::CHelp()
    : HelpDocumentTool("998 p_HELP", "帮助", "帮助文档", ":/Helpdesk/images/help.png", "显示帮助文档",
                       "chm/helpKeel.chm")
{
}

CAboutThisVersion::CAboutThisVersion()
    : HelpDocumentTool("999 p_ABOUT", "版本号及更新日志", "关于当前版本", ":/Helpdesk/images/about.png",
                       "显示版本号及更新日志", "chm/versionLog.chm")
{
}
