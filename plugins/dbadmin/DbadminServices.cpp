/*
 * Gives the dialogs null-tolerant access to the inspection core, looking the context up afresh on
 * each call.
 */
#include "DbadminServices.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/KoTreeWindow.h>
#include <patrolcore/PipelineDataSet.h>

namespace dbadmin {

PipelineDataSet* dataSet()
{
    IPTRLContext* context = IPTRLContext::Instance();
    IDataManager* data = context ? context->GetDatasetManager() : nullptr;
    // A missing context, a missing manager or a dataset of another type gives null, so callers
    // test one pointer.
    return data ? dynamic_cast<PipelineDataSet*>(data->GetDataset(PipelineDataSetType)) : nullptr;
}

QWidget* mainWidget()
{
    IPTRLContext* context = IPTRLContext::Instance();
    return context ? context->GetMainWidget() : nullptr;
}

void inform(QWidget* parent, const QString& text)
{
    ptrl::ShowMessageBox(parent, "提示", text.toStdString(), ptrl::Information, ptrl::OkButton);
}

bool confirm(const QString& text)
{
    // Button 0 is the agreement; other results count as a refusal.
    return ptrl::ShowMessageBox(mainWidget(), "提示", text.toStdString(), ptrl::Question, ptrl::OkCancelButtons) == 0;
}

void closeOpenProject()
{
    IPTRLContext* context = IPTRLContext::Instance();
    if (!context)
        return;
    // The cast turns a null or differently typed window into null, which is skipped.
    for (IDockWindow* window : {context->GetStationWindow(), context->GetOilWindow()})
        if (auto* tree = dynamic_cast<KoTreeWindow*>(window))
            tree->CloseProj();
}

} // namespace dbadmin
