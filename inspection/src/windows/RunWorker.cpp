/*
 * Runs a worker thread to its end behind a progress dialog: a local event loop keeps the window
 * alive, owner's update() slot is called every 100 ms and cancel goes to the worker's gameOver.
 */
#include "patrolcore/RunWorker.h"

#include "patrolcore/Workers.h"
#include "patrolcore/ko_progressDlg.h"

#include <QEventLoop>
#include <QTimer>

namespace ptrl {

void RunWorker(QObject* owner, ko_progressDlg& dialog, const QString& text, std::unique_ptr<BasicThread> worker,
               BasicThread*& current)
{
    QEventLoop loop;
    dialog.show();
    dialog.SetMsg(text);
    current = worker.get();
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), SIGNAL(timeout()), owner, SLOT(update()));
    QObject::connect(&dialog, &QProgressDialog::canceled, worker.get(), &BasicThread::gameOver);
    timer->start(100);
    QObject::connect(worker.get(), &QThread::finished, timer.get(), &QTimer::stop);
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(worker.get(), &QThread::finished, &dialog, &QWidget::close);
    // Asked by name because not every BasicThread has this signal.
    if (worker->metaObject()->indexOfSignal("warningBox(QString)") >= 0)
        QObject::connect(worker.get(), SIGNAL(warningBox(QString)), owner, SLOT(Warnings(QString)));
    worker->start(QThread::InheritPriority);
    // finished() may have come before the loop runs: it is queued to this
    // thread, so the loop sees it.
    loop.exec();
    worker->wait();
    timer.reset();
    // Cleared before the worker is deleted, so owner's update() can't reach a dead thread through
    // it.
    current = nullptr;
    worker.reset();
}

} // namespace ptrl
