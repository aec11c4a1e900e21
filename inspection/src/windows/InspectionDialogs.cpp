/*
 * Keeps the dialogs replaceable: the code that needs an answer calls a Run, Show or Choose
 * function, and a handler installed beforehand supplies it. Each handler lives in a function-local
 * static reached through an accessor, and its Set function returns the previous handler so that a
 * caller can put it back. With no handler installed, the Run functions return a default result,
 * ShowEoInfoDialog does nothing, and the two Choose functions open Qt's own file dialogs.
 */
#include "patrolcore/InspectionDialogs.h"
#include <QFileDialog>
#include <utility>

namespace ptrl {

// ---- anomaly table ----
namespace {
// The static is built on first use, so a handler can be installed even while other files' globals
// are still being initialised.
DiffAttributeHandler& diffAttributeHandler()
{
    static DiffAttributeHandler handler;
    return handler;
}
} // namespace

DiffAttributeHandler SetDiffAttributeHandler(DiffAttributeHandler handler)
{
    // The old handler is moved out before the new one is stored, because both use the same slot.
    DiffAttributeHandler old = std::move(diffAttributeHandler());
    diffAttributeHandler() = std::move(handler);
    return old;
}

DiffAttributeResult RunDiffAttributeDialog()
{
    const DiffAttributeHandler handler = diffAttributeHandler();  // it may replace itself
    return handler ? handler() : DiffAttributeResult();
}

// ---- layer tree, image window ----

namespace {
LayerFilterHandler& layerFilterHandler()
{
    static LayerFilterHandler handler;
    return handler;
}
EoInfoHandler& eoInfoHandler()
{
    static EoInfoHandler handler;
    return handler;
}
FolderChoiceHandler& folderChoiceHandler()
{
    static FolderChoiceHandler handler;
    return handler;
}
FileChoiceHandler& fileChoiceHandler()
{
    static FileChoiceHandler handler;
    return handler;
}
} // namespace

LayerFilterHandler SetLayerFilterHandler(LayerFilterHandler handler)
{
    // An empty handler is accepted too: it uninstalls the current one, and the calls below then
    // take their default branch.
    return std::exchange(layerFilterHandler(), std::move(handler));
}

LayerFilterResult RunLayerFilterDialog(QWidget* parent)
{
    return layerFilterHandler() ? layerFilterHandler()(parent) : LayerFilterResult{};
}

EoInfoHandler SetEoInfoHandler(EoInfoHandler handler)
{
    return std::exchange(eoInfoHandler(), std::move(handler));
}

void ShowEoInfoDialog(const std::vector<ImageData>& images)
{
    if (eoInfoHandler())
        eoInfoHandler()(images);
}

FolderChoiceHandler SetFolderChoiceHandler(FolderChoiceHandler handler)
{
    return std::exchange(folderChoiceHandler(), std::move(handler));
}

FileChoiceHandler SetFileChoiceHandler(FileChoiceHandler handler)
{
    return std::exchange(fileChoiceHandler(), std::move(handler));
}

// An installed handler replaces the Qt dialog completely, so its answer is returned as it is. From
// the Qt dialog, an empty string means that the user cancelled.
QString ChooseFolder(QWidget* parent, const QString& caption)
{
    if (folderChoiceHandler())
        return folderChoiceHandler()(parent, caption);
    return QFileDialog::getExistingDirectory(parent, caption, QString(),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& filter)
{
    if (fileChoiceHandler())
        return fileChoiceHandler()(parent, caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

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
} // namespace

ObservationDialogHandler SetObservationDialogHandler(ObservationDialogHandler handler)
{
    return std::exchange(observationHandler(), std::move(handler));
}

// The initial values only reach the handler. Without one, the result is default-constructed and
// not a copy of initial, so callers must not take it for unchanged input.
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

// The station's code and id and the current date are passed through unchecked; what they must hold
// is up to the installed handler.
CompareDialogResult RunCompareDialog(QWidget* parent, int stationCode, int stationId, const QString& currentDate)
{
    return compareHandler() ? compareHandler()(parent, stationCode, stationId, currentDate) : CompareDialogResult{};
}

} // namespace ptrl
