/*
 * Connects the program's requests for inspection dialogs to the dialog classes.
 * InstallInspectionDialogs registers the handlers; a handler builds its dialog, fills it from
 * plain values and, for the modal ones, runs exec and copies the dialog's public members into a
 * result struct. The image list and the parameter form are shown without blocking instead, so they
 * live on the heap behind a static QPointer, which turns null when Qt deletes the dialog.
 */
#include "patrolcore/InstallInspectionDialogs.h"

#include "patrolcore/ko_eoinfodlg.h"
#include "patrolcore/ko_linepathdlg.h"
#include "patrolcore/ko_polygonitemdlg.h"
#include "patrolcore/ko_ptrlparadlg.h"
#include "patrolcore/ko_selectstationitem.h"
#include "patrolcore/ko_setdiffattri.h"
#include "patrolcore/ko_setlocallayfilter.h"
#include "patrolcore/ko_stationdlg.h"
#include "patrolcore/ko_stationitemdlg.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/InspectionDialogs.h>
#include <patrolcore/InspectionServices.h>
#include <patrolcore/KoRecords.h>
#include <patrolcore/ParaSet.h>

#include <QPointer>

namespace ptrl {

namespace {
// A day that does not exist, such as 0-0-0, gives an invalid QDate, the state runObservation tests
// with isValid.
QDate toDate(const Ko_Time& t)
{
    return QDate(t.year, t.month, t.day);
}

// Called here only with dates that passed isValid; an invalid one would become 0, 0, 0.
Ko_Time toTime(const QDate& d)
{
    return Ko_Time{d.year(), d.month(), d.day()};
}

// A Special_Polygon carries the initial values whatever the kind, because initDlg takes one. The
// fields are copied back after a cancel too, so a caller has to look at accepted before using
// them.
NodeDialogResult runNode(QWidget* parent, int kind, const NodeDialogResult& initial)
{
    ko_stationdlg dlg(parent);
    Special_Polygon polygon;
    polygon.type = kind;
    polygon.name = initial.name.toStdString();
    polygon.coor = osg::Vec3d(initial.longitude, initial.latitude, initial.height);
    polygon.kmzstr = initial.path.toStdString();
    polygon.attri = initial.attribute.toStdString();
    dlg.initDlg(&polygon);  // only a special polygon (type 4) shows its attribute
    dlg.B_SetEnable(kind);
    dlg.exec();
    NodeDialogResult r;
    r.accepted = dlg.m_result == 1;
    r.name = dlg.m_name;
    r.longitude = dlg.m_coor.x();
    r.latitude = dlg.m_coor.y();
    r.height = dlg.m_coor.z();
    r.path = dlg.m_linepath;
    r.attribute = dlg.m_attri;
    return r;
}

// For media the single file path travels in dsmPath both ways, and eoPath and domPath of the
// result stay unset. With an invalid initial date initDlg is skipped: the form keeps today's date
// and the initial paths are ignored.
ObservationDialogResult runObservation(QWidget* parent, bool media, const ObservationDialogResult& initial)
{
    ObservationDialogResult r;
    if (media) {
        ko_polygonitemdlg dlg(parent);
        if (initial.date.isValid()) {
            Ko_PolygonItem item;
            item.obdata = toTime(initial.date);
            item.path = initial.dsmPath.toStdString();
            dlg.initDlg(&item);
        }
        dlg.exec();
        r.accepted = dlg.m_result == 1;
        r.date = toDate(dlg.m_item.obdata);
        r.dsmPath = QString::fromStdString(dlg.m_item.path);
        return r;
    }
    ko_stationitemdlg dlg(parent);
    if (initial.date.isValid()) {
        Ko_StationItem item;
        item.obdata = toTime(initial.date);
        item.eo.path = initial.eoPath.toStdString();
        item.dsm.path = initial.dsmPath.toStdString();
        item.dom.path = initial.domPath.toStdString();
        dlg.initDlg(&item);
    }
    dlg.exec();
    r.accepted = dlg.m_result == 1;
    r.date = toDate(dlg.m_item.obdata);
    r.eoPath = QString::fromStdString(dlg.m_item.eo.path);
    r.dsmPath = QString::fromStdString(dlg.m_item.dsm.path);
    r.domPath = QString::fromStdString(dlg.m_item.dom.path);
    return r;
}

// Code 29 picks the oil station overload of initStation, every other code the plain one; just the
// id is filled in.
CompareDialogResult runCompare(QWidget* parent, int stationCode, int stationId)
{
    ko_selectstationitem dlg(parent);
    if (stationCode == 29) {
        Ko_OilStation station;
        station.id = stationId;
        dlg.initStation(station);
    } else {
        Ko_Station station;
        station.id = stationId;
        dlg.initStation(station);
    }
    dlg.exec();
    CompareDialogResult r;
    r.accepted = dlg.m_result == 1;
    r.date = QString::fromStdString(dlg.m_item.obdata.ToString());
    return r;
}

// At most one list stays open: an earlier one drops its tree in Clear and is deleted once control
// is back in the event loop. A list the user closed has deleted itself, which leaves shown null.
void showEoInfo(const std::vector<ImageData>& images)
{
    static QPointer<ko_eoinfodlg> shown;
    if (shown) {
        shown->Clear();
        shown->deleteLater();
    }
    shown = new ko_eoinfodlg(nullptr);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->initDlg(images);
    shown->show();
}

// The dialog is reused between showings. If Qt deletes it, for example along with the main widget,
// the next call builds another.
void showParameters(ParaSet&)
{
    static QPointer<ko_ptrlparadlg> dialog;
    if (!dialog) {
        IPTRLContext* ctx = IPTRLContext::Instance();
        dialog = new ko_ptrlparadlg(ctx ? ctx->GetMainWidget() : nullptr);
    }
    // Read anew every time: the project may have changed since the last
    // showing, and 确定 must never store another project's folder.
    dialog->initDlg();
    dialog->show();
    dialog->raise();
}
} // namespace

void InstallInspectionDialogs()
{
    SetDiffAttributeHandler([] {
        ko_setdiffattri dlg(nullptr);
        dlg.setModal(true);
        dlg.exec();
        return DiffAttributeResult{dlg.m_result == 1, dlg.m_attri};
    });
    SetLayerFilterHandler([](QWidget* parent) {
        ko_setlocallayfilter dlg(parent);
        dlg.exec();
        // m_result is handed on unchanged, where the other modal handlers reduce it to m_result ==
        // 1.
        return LayerFilterResult{dlg.m_result, dlg.m_filters};
    });
    SetEoInfoHandler(showEoInfo);
    SetNodeDialogHandler(runNode);
    SetPathDialogHandler([](QWidget* parent, const QString& path) {
        ko_linepathdlg dlg(parent);
        dlg.SetLinePath(path);
        dlg.exec();
        return PathDialogResult{dlg.m_result == 1, dlg.m_path};
    });
    SetObservationDialogHandler(runObservation);
    SetCompareDialogHandler(
        [](QWidget* parent, int code, int id, const QString&) { return runCompare(parent, code, id); });
    SetParameterDialogHandler(showParameters);
}

} // namespace ptrl
