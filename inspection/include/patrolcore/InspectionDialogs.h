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

class QWidget;

namespace ptrl {

// Each window family adds its dialogs in its own section below: a result
// struct, a handler type, Set...Handler (returns the replaced handler) and
// the call the windows make.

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

// The orientation-information window of an observation (not modal; a new
// one replaces the window's previous one): the photo paths read from its
// orientation file.
using EoInfoHandler = std::function<void(QWidget* parent, const QStringList& imagePaths)>;
PATROL_EXPORT EoInfoHandler SetEoInfoHandler(EoInfoHandler handler);
PATROL_EXPORT void ShowEoInfo(QWidget* parent, const QStringList& imagePaths);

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
