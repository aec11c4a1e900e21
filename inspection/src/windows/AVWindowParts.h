// What the anomaly table's source files share: the context's pieces it uses
// and the calls into the other windows.
#pragma once

#include "patrolcore/KoItems.h"
#include "patrolcore/OsgDataSet.h"
#include "patrolcore/SdiffData.h"

class IPTRLUndoStack;
class QWidget;

namespace avwindow {

OsgDataSet* Scene();         // dataset 2, or null
IPTRLUndoStack* UndoStack();  // the context's, or null
QWidget* MainWidget();
void DropCachedObservation(int id);
// Puts the table's anomaly list of an observation into the cache, so that
// the cache's other readers (the report) see the edits not yet saved.
void KeepCachedList(const Ko_StationItem& item);
// Opens the zoom view of a patch in the image window.
void OpenZoomView(Ko_StationItem& item, SdiffData& patch);

} // namespace avwindow
