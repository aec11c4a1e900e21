#include "patrolcore/InspectionDialogs.h"

namespace ptrl {

// ---- anomaly table ----
namespace {
DiffAttributeHandler& diffAttributeHandler()
{
    static DiffAttributeHandler handler;
    return handler;
}
} // namespace

DiffAttributeHandler SetDiffAttributeHandler(DiffAttributeHandler handler)
{
    DiffAttributeHandler old = std::move(diffAttributeHandler());
    diffAttributeHandler() = std::move(handler);
    return old;
}

DiffAttributeResult RunDiffAttributeDialog()
{
    const DiffAttributeHandler handler = diffAttributeHandler();  // it may replace itself
    return handler ? handler() : DiffAttributeResult();
}

} // namespace ptrl
