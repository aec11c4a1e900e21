// The dialogs the inspection windows open (node, pipeline path, observation,
// compared observation, anomaly attribute, layer suffixes, orientation
// images), each behind one replaceable hook like InspectionServices.h:
// the dialogs library installs the real dialogs, tests answer at once.
// Without a handler a dialog counts as cancelled (accepted 0) and shows
// nothing. Hooks are called on the GUI thread only.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <QDate>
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

// ---- project trees ----

// The node dialog (name, coordinate, line path, attribute). `kind` is the
// table code of the node being made or edited; `initial` holds the values
// the dialog starts with (the node being edited, or empty).
struct PATROL_EXPORT NodeDialogResult
{
    bool accepted = false;
    QString name;
    double longitude = 0, latitude = 0, height = 0;
    QString path;
    QString attribute;
};
using NodeDialogHandler = std::function<NodeDialogResult(QWidget* parent, int kind, const NodeDialogResult& initial)>;
PATROL_EXPORT NodeDialogHandler SetNodeDialogHandler(NodeDialogHandler handler);
PATROL_EXPORT NodeDialogResult RunNodeDialog(QWidget* parent, int kind, const NodeDialogResult& initial);

// The pipeline path dialog ("编辑管线路径"), started with a path.
struct PATROL_EXPORT PathDialogResult
{
    bool accepted = false;
    QString path;
};
using PathDialogHandler = std::function<PathDialogResult(QWidget* parent, const QString& path)>;
PATROL_EXPORT PathDialogHandler SetPathDialogHandler(PathDialogHandler handler);
PATROL_EXPORT PathDialogResult RunPathDialog(QWidget* parent, const QString& path);

// The observation dialog ("观测信息"): date and the paths of the
// orientation file, the surface model and the orthophoto. `media` is the
// high-consequence-area form ("高后果区观测信息"): date and a media path in
// `dsmPath`. `initial` holds the values the dialog starts with.
struct PATROL_EXPORT ObservationDialogResult
{
    bool accepted = false;
    QDate date;
    QString eoPath, dsmPath, domPath;
};
using ObservationDialogHandler =
    std::function<ObservationDialogResult(QWidget* parent, bool media, const ObservationDialogResult& initial)>;
PATROL_EXPORT ObservationDialogHandler SetObservationDialogHandler(ObservationDialogHandler handler);
PATROL_EXPORT ObservationDialogResult RunObservationDialog(QWidget* parent, bool media,
                                                           const ObservationDialogResult& initial);

// The compared-observation dialog: offers the dates of a station's
// observations (table code `stationCode`, row `stationId`) and returns the
// chosen one ("year month day" as the database writes it).
struct PATROL_EXPORT CompareDialogResult
{
    bool accepted = false;
    QString date;
};
using CompareDialogHandler = std::function<CompareDialogResult(QWidget* parent, int stationCode, int stationId,
                                                               const QString& currentDate)>;
PATROL_EXPORT CompareDialogHandler SetCompareDialogHandler(CompareDialogHandler handler);
PATROL_EXPORT CompareDialogResult RunCompareDialog(QWidget* parent, int stationCode, int stationId,
                                                   const QString& currentDate);

} // namespace ptrl
