// Running one worker thread to its end behind a window's progress dialog,
// the way every inspection window does it.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <QString>

#include <memory>

class QObject;
class BasicThread;
class ko_progressDlg;

namespace ptrl {

// Shows `dialog` with `text`, points `current` at the worker, polls the
// owner's slot update() every 100 ms, connects the dialog's canceled() to
// the worker's gameOver(), the worker's finished() to the timer's stop, the
// local event loop's quit and the dialog's close, and a warningBox(QString)
// signal of the worker (when it has one) to the owner's slot
// Warnings(QString); starts the worker with the inherited priority and waits
// in a local event loop until it has finished. Afterwards the timer and the
// worker are gone and `current` is null. A cancel request does not end the
// wait: only the worker's end does. GUI thread only; the owner must have the
// two slots.
PATROL_EXPORT void RunWorker(QObject* owner, ko_progressDlg& dialog, const QString& text,
                             std::unique_ptr<BasicThread> worker, BasicThread*& current);

} // namespace ptrl
