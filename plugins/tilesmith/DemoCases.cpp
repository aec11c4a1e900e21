/*
 * Gives the demonstration-case commands one shared run and leaves each subclass to supply only
 * strings: key, caption, hub name, tip and folder. The constructor uses the caption for both name
 * and tooltip, and Active() reads the other strings back when the command runs, so a further case
 * needs no code beyond a constructor.
 */
#include "DemoCases.h"

#include <engine/SceneHubLink.h>

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

CaseDisplay::CaseDisplay(const std::string& key, const std::string& caseName, const std::string& hubName,
                         const QString& tip, const QString& folder)
    : Gizmo(key), m_hubName(hubName), m_tip(tip), m_folder(folder)
{
    name = caseName;
    toolTip = caseName;
    commandType = "案例演示";
}

// The folder is resolved when the command runs, not at construction: with D:/app as the current
// folder, "案例演示/不动产" opens as D:/app/案例演示/不动产.
void CaseDisplay::Active()
{
    e3d::SceneHubLink::Cmd(m_hubName);
    setStatbarTip(m_tip);
    emit isrun(false);
    // A missing folder is left to the desktop to say.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(m_folder)));
}

CairportDisplay::CairportDisplay()
    : CaseDisplay("609 p_CMD_AIRPORTDISPLAY", "机场净空案例", "机场净空案例",
                  QStringLiteral("机场净空案例：机场净空信息的自动提取、查询、管理和统计"),
                  QStringLiteral("案例演示/机场净空"))
{
}

CbuildingDisplay::CbuildingDisplay()
    : CaseDisplay("610 p_CMD_BUILDINGDISPLAY", "不动产案例", "不动产案例",
                  QStringLiteral("不动产案例：房屋信息查询和统计"), QStringLiteral("案例演示/不动产"))
{
}

CgroundChangeDisplay::CgroundChangeDisplay()
    : CaseDisplay("611 p_CMD_GROUNDCHANGEDISPLAY", "变形监测案例", "变形监测案例",
                  QStringLiteral("变形监测案例：多期地形数据的变形监测、查询和统计"),
                  QStringLiteral("案例演示/变形监测"))
{
}

CpipeLineDisplay::CpipeLineDisplay()
    : CaseDisplay("612 p_CMD_PIPELINEDISPLAY", "地下管线案例", "地下管线案例",
                  QStringLiteral("地下管线案例：地下管线的管理和应急"), QStringLiteral("案例演示/地下管线"))
{
}
