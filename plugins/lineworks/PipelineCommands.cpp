/*
 * Passes each command on to the station window if there is one, then releases the tool button, so
 * a checkable button behaves like a one-shot push. The constructors only fill in the texts, cursor
 * and icon that describe the command.
 */
#include "PipelineCommands.h"

#include "LateIcon.h"
#include "LineworksScene.h"

#include <patrolcore/StationWindow.h>

#include <QToolButton>

Cnewpipeline::Cnewpipeline() : CommandPlugin("201 new pipeline ")
{
    name = "新建管段";
    toolTip = name;
    commandType = "长输管线巡检";
    cursor = QCursor(Qt::ArrowCursor);
    icon = lineworks::lateIcon(":/Patroltools/images/123.png");
}

void Cnewpipeline::Execute()
{
    if (StationWindow* window = lineworks::stationWindow())
        window->OnNewLine(true);
    // Kept outside the test above, so the button comes up even when no window took the command.
    if (toolButton)
        toolButton->setChecked(false);
}

Cdeletepipeline::Cdeletepipeline() : CommandPlugin("202 delete pipeline")
{
    name = "删除管段";
    toolTip = name;
    commandType = "长输管线巡检";
    cursor = QCursor(Qt::ArrowCursor);
    icon = lineworks::lateIcon(":/Patroltools/images/delete.png");
}

void Cdeletepipeline::Execute()
{
    if (StationWindow* window = lineworks::stationWindow())
        window->OnDeleteLine(true);
    if (toolButton)
        toolButton->setChecked(false);
}
