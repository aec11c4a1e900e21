/*
 * Turns button presses into single calls on the station window, the parameter dataset or the
 * globe's manipulator. The shared base constructor fills in each command's texts, group and icon.
 * Every Execute() looks its target up afresh, skips the work when the target is null, and unchecks
 * the button in both cases, so a button does not stay down after a call that could do nothing.
 */
#include "OneShotCommands.h"

#include "ToolKit.h"

#include <patrolcore/ParaSet.h>
#include <patrolcore/StationWindow.h>

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/Viewpoint.h>

#include <QToolButton>

OneShotCommand::OneShotCommand(const std::string& key, const std::string& display, const std::string& tip,
                               const char* iconFile)
    : CommandPlugin(key)
{
    name = display;
    toolTip = tip;
    commandType = "巡检工具";
    // The file name is appended to a Qt resource prefix: "north.png" becomes
    // ":/Patroltools/images/north.png".
    icon = QIcon(QString(":/Patroltools/images/") + iconFile);
}

void OneShotCommand::uncheck()
{
    patroltools::setChecked(toolButton, false);
}

CcomputDiff::CcomputDiff() : OneShotCommand("303 comput diff ", "计算异常", "计算当前显示区域的异常信息", "calculate.png") {}

void CcomputDiff::Execute()
{
    if (StationWindow* window = patroltools::stationWindow())
        window->PickCurrentShowItemsDiff();
    uncheck();
}

Coutputreport::Coutputreport() : OneShotCommand("311 output report", "输出报告", "输出巡检报告", "report.png") {}

void Coutputreport::Execute()
{
    if (StationWindow* window = patroltools::stationWindow())
        window->OutPutReport();
    uncheck();
}

Coutputshp::Coutputshp() : OneShotCommand("312 output shape", "输出shape", "输出shape", "report.png") {}

void Coutputshp::Execute()
{
    if (StationWindow* window = patroltools::stationWindow())
        window->OutPutShap();
    uncheck();
}

CSetPara::CSetPara() : OneShotCommand("315 set para", "参数设置", "参数设置", "param.png") {}

void CSetPara::Execute()
{
    if (ParaSet* para = patroltools::parameters())
        para->OnSetPara();
    uncheck();
}

CsetViewPoint::CsetViewPoint() : OneShotCommand("316 set viewpoint ", "正北视图", "将视图设置为正北方向", "north.png") {}

void CsetViewPoint::Execute()
{
    earth::Util::EarthManipulator* manipulator = g_pCXviewer ? g_pCXviewer->getEarthManipulator() : nullptr;
    if (manipulator) {
        // Starting from the current viewpoint keeps its focal point and range; only pitch and
        // heading are replaced.
        earth::Viewpoint viewpoint = manipulator->getViewpoint();
        viewpoint.setPitch(-90.0);
        viewpoint.setHeading(0.0);
        // A duration of 0 seconds makes the view jump there instead of flying.
        manipulator->setViewpoint(viewpoint, 0.0);
    }
    uncheck();
}
