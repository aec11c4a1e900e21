/*
 * Passes the anomaly table calls on to the context's AVWindow, which is looked up anew each time,
 * so that without a window they do nothing and shownId gives -1. setAnomalyTable() overwrites the
 * one shared set.
 */
#include "AnomalyTable.h"

#include "patrolcore/IPTRLContext.h"
#include "patrolcore/AVWindow.h"

namespace ptrl {

namespace {
AVWindow* table()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    return ctx ? dynamic_cast<AVWindow*>(ctx->GetAVWindow()) : nullptr;
}

AnomalyTable makeDefault()
{
    AnomalyTable t;
    t.shownId = [] {
        AVWindow* w = table();
        return w ? w->curdiffdata.diffitem.id : -1;
    };
    t.show = [](Ko_StationItem& observation) {
        if (AVWindow* w = table()) {
            // AddData() works on curdiffdata, so the observation has to be there first.
            w->curdiffdata.diffitem = observation;
            w->AddData();
        }
    };
    t.clear = [](bool completely) {
        if (AVWindow* w = table())
            completely ? w->clearall() : w->clear();
    };
    t.save = [] {
        if (AVWindow* w = table())
            w->save();
    };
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
