/*
 * Builds the tool bar commands on one shared constructor and forwards two of them to the oilfield
 * window. Those two look the window up at the moment they run, call it if it is there, and then
 * release their button. The lookup yields null when the context or the window is missing, so a
 * command run too early just releases its button.
 */
#include "SpillmarkCommands.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/OilWindow.h>

#include <QToolButton>

namespace spillmark {

OilWindow* oilWindow()
{
    IPTRLContext* context = IPTRLContext::Instance();
    return context ? dynamic_cast<OilWindow*>(context->GetOilWindow()) : nullptr;
}

// The key must be a number, one space and the internal name, because the picture's file name is
// the second space-separated word. A key without a space would give the path ending in "/.png".
OilCommand::OilCommand(const std::string& key, const std::string& display, const std::string& tip)
    : CommandPlugin(key)
{
    name = display;
    toolTip = tip;
    commandType = "油田管线巡检";
    cursor = QCursor(Qt::ArrowCursor);
    // each picture is named after the internal name of its key ("201 New_MeasureArea")
    icon = QIcon(":/Spillmark/images/" + QString::fromStdString(key).section(' ', 1, 1) + ".png");
}

void OilCommand::uncheck()
{
    if (toolButton)
        toolButton->setChecked(false);
}

} // namespace spillmark

CnewMeasureArea::CnewMeasureArea() : OilCommand("201 New_MeasureArea", "新建测区", "新建测区") {}

void CnewMeasureArea::Execute()
{
    if (OilWindow* window = spillmark::oilWindow())
        window->OnNewSurveyArea(true);
    uncheck();
}

CdeleteMeasureArea::CdeleteMeasureArea() : OilCommand("202 Delete_MeasureArea", "删除测区", "删除测区") {}

void CdeleteMeasureArea::Execute()
{
    if (OilWindow* window = spillmark::oilWindow())
        window->OnDeleteSurveyArea(true);
    uncheck();
}

CpipeSimulat::CpipeSimulat() : OilCommand("203 Pipeline_Simulat", "管线仿真", "仿真出真实管线") {}

Coildrawarea::Coildrawarea() : OilCommand("204 Draw_AREA", "标记特殊面", "标记特殊面") {}

Coildrawpoint::Coildrawpoint() : OilCommand("205 Draw_Point", "标记特殊点", "标记特殊点") {}
