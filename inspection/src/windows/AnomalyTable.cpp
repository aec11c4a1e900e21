#include "AnomalyTable.h"

#include "patrolcore/IPTRLContext.h"
#include "patrolcore/IWindows.h"

namespace ptrl {

namespace {
IDockWindow* table()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    return ctx ? ctx->GetAVWindow() : nullptr;
}

AnomalyTable makeDefault()
{
    AnomalyTable t;
    t.shownId = [] { return -1; };
    t.show = [](Ko_StationItem&) {};
    t.clear = [](bool) {
        if (IDockWindow* w = table())
            w->clear();
    };
    t.save = [] {};
    return t;
}
} // namespace

AnomalyTable& anomalyTable()
{
    static AnomalyTable t = makeDefault();
    return t;
}

void setAnomalyTable(const AnomalyTable& t)
{
    anomalyTable() = t;
}

} // namespace ptrl
