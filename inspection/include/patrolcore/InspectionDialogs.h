// The dialogs the inspection windows open (node, pipeline path, observation,
// compared observation, anomaly attribute, layer suffixes, orientation
// images), each behind one replaceable hook like InspectionServices.h:
// the dialogs library installs the real dialogs, tests answer at once.
// Without a handler a dialog counts as cancelled (accepted 0) and shows
// nothing. Hooks are called on the GUI thread only.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;
struct ImageData;

namespace ptrl {

// Each window family adds its dialogs in its own section below: a result
// struct, a handler type, Set...Handler (returns the replaced handler) and
// the call the windows make.

// ---- anomaly table ----
// ko_setdiffattri, "自定义异常属性": the attribute text the user entered.
struct DiffAttributeResult
{
    bool accepted = false;  // closed with "确定"
    QString text;
};
using DiffAttributeHandler = std::function<DiffAttributeResult()>;
PATROL_EXPORT DiffAttributeHandler SetDiffAttributeHandler(DiffAttributeHandler handler);
// Runs the dialog modally, without parent.
PATROL_EXPORT DiffAttributeResult RunDiffAttributeDialog();

// ---- layer tree, image window ----

// The suffix dialog of a local layer folder ("设置有效图层后缀"): the name
// patterns ("*.tif", "*.TIFF", "*.jpg", "*.JPG") of the ticked types.
struct LayerFilterResult
{
    int accepted = 0;
    QStringList suffixes;
};
using LayerFilterHandler = std::function<LayerFilterResult(QWidget* parent)>;
PATROL_EXPORT LayerFilterHandler SetLayerFilterHandler(LayerFilterHandler handler);
PATROL_EXPORT LayerFilterResult RunLayerFilterDialog(QWidget* parent);

// The orientation information dialog (ko_eoinfodlg, not modal) on the
// records of the photos a zoom view found.
using EoInfoHandler = std::function<void(const std::vector<ImageData>& images)>;
PATROL_EXPORT EoInfoHandler SetEoInfoHandler(EoInfoHandler handler);
PATROL_EXPORT void ShowEoInfoDialog(const std::vector<ImageData>& images);

// The toolkit's folder and open-file choosers; an empty text is a
// cancelled choice. Without a handler the toolkit's dialogs run.
using FolderChoiceHandler = std::function<QString(QWidget* parent, const QString& caption)>;
using FileChoiceHandler = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;
PATROL_EXPORT FolderChoiceHandler SetFolderChoiceHandler(FolderChoiceHandler handler);
PATROL_EXPORT FileChoiceHandler SetFileChoiceHandler(FileChoiceHandler handler);
PATROL_EXPORT QString ChooseFolder(QWidget* parent, const QString& caption);
PATROL_EXPORT QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& filter);

} // namespace ptrl
