/*
 * Builds the nine flight tools and passes each to DynamicClass, with a static flag guarding
 * against a second round.
 */
#include "Tools.h"

#include "ClearTools.h"
#include "EditPoint.h"
#include "FindPoint.h"
#include "TrackArea.h"
#include "TrackLine.h"
#include "TrackPoint.h"

namespace flightpath {

void createTools()
{
    static bool created = false;
    if (created)
        return;
    // Set before the first tool is built, so a call made from within a constructor would also
    // return at once.
    created = true;
    DynamicClass("绘制航域", new Cairtrack_area());
    DynamicClass("航域清空", new Cdelete_airtrackarea());
    DynamicClass("航迹跟踪", new Cairtrack_line());
    DynamicClass("清空航线", new Cdelete_airtrackline());
    DynamicClass("航迹点显示", new Cairtrack_point());
    DynamicClass("航迹点清除", new Cdelete_airtrackpoint());
    DynamicClass("定位点", new Cfind_airpoint());
    DynamicClass("定位点清除", new Cdelete_findtrackpoint());
    DynamicClass("编辑航迹点", new Cedit_airpoint());
}

} // namespace flightpath
