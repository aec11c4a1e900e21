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

class QWidget;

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

} // namespace ptrl
