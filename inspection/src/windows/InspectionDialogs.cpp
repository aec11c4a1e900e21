#include "patrolcore/InspectionDialogs.h"
#include <QFileDialog>
#include <utility>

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

} // namespace ptrl
