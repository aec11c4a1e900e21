#include "patrolcore/InspectionDialogs.h"

#include <utility>

namespace ptrl {

// ---- project trees ----

namespace {
NodeDialogHandler& nodeHandler()
{
    static NodeDialogHandler h;
    return h;
}
CompareDialogHandler& compareHandler()
{
    static CompareDialogHandler h;
    return h;
}
PathDialogHandler& pathHandler()
{
    static PathDialogHandler h;
    return h;
}
ObservationDialogHandler& observationHandler()
{
    static ObservationDialogHandler h;
    return h;
}
EoInfoHandler& eoInfoHandler()
{
    static EoInfoHandler h;
    return h;
}
} // namespace

EoInfoHandler SetEoInfoHandler(EoInfoHandler handler)
{
    return std::exchange(eoInfoHandler(), std::move(handler));
}

void ShowEoInfo(QWidget* parent, const QStringList& imagePaths)
{
    if (eoInfoHandler())
        eoInfoHandler()(parent, imagePaths);
}

ObservationDialogHandler SetObservationDialogHandler(ObservationDialogHandler handler)
{
    return std::exchange(observationHandler(), std::move(handler));
}

ObservationDialogResult RunObservationDialog(QWidget* parent, bool media, const ObservationDialogResult& initial)
{
    return observationHandler() ? observationHandler()(parent, media, initial) : ObservationDialogResult{};
}

PathDialogHandler SetPathDialogHandler(PathDialogHandler handler)
{
    return std::exchange(pathHandler(), std::move(handler));
}

PathDialogResult RunPathDialog(QWidget* parent, const QString& path)
{
    return pathHandler() ? pathHandler()(parent, path) : PathDialogResult{};
}

NodeDialogHandler SetNodeDialogHandler(NodeDialogHandler handler)
{
    return std::exchange(nodeHandler(), std::move(handler));
}

NodeDialogResult RunNodeDialog(QWidget* parent, int kind, const NodeDialogResult& initial)
{
    return nodeHandler() ? nodeHandler()(parent, kind, initial) : NodeDialogResult{};
}

CompareDialogHandler SetCompareDialogHandler(CompareDialogHandler handler)
{
    return std::exchange(compareHandler(), std::move(handler));
}

CompareDialogResult RunCompareDialog(QWidget* parent, int stationCode, int stationId, const QString& currentDate)
{
    return compareHandler() ? compareHandler()(parent, stationCode, stationId, currentDate) : CompareDialogResult{};
}

} // namespace ptrl
