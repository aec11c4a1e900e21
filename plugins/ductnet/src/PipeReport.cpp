/*
 * Shows each distinct error text once, until forgetPipeErrors clears the record. reportPipeError
 * filters repeats, then moves the call to the application's thread, or delivers at once when there
 * is no application. deliver() prefers the installed reporter and otherwise uses the console and,
 * in a widget application, a message box.
 */
#include "PipeReport.h"

#include <engine/Console.h>

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <set>

namespace ductnet {
namespace {

std::mutex g_mutex;
std::set<std::string> g_reported;
PipeReporter g_reporter;

void deliver(const std::string& text)
{
    PipeReporter reporter;
    {
        // Copied under the lock and called outside it, so a reporter may itself call the functions
        // here without a deadlock.
        std::lock_guard<std::mutex> lock(g_mutex);
        reporter = g_reporter;
    }
    if (reporter) {
        reporter(text);
        return;
    }
    e3d::Console::Instance()->Error(text);
    // And in a window, where the user looks: from the event loop, never
    // from inside a frame (a load may fail while a frame is being drawn).
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [text] {
        const std::string database = QCoreApplication::translate("Ductnet", "Cannot open database").toStdString();
        // "Cannot open database: no such file" becomes a title and the body "no such file"; the 2
        // skips the colon and the space.
        const bool opening = text.rfind(database + ": ", 0) == 0;
        const QString title = QString::fromStdString(opening ? database : std::string("Ductnet"));
        const QString body = QString::fromStdString(opening ? text.substr(database.size() + 2) : text);
        QMessageBox::critical(nullptr, title, body, QMessageBox::Cancel, QMessageBox::NoButton);
    });
}

} // namespace

PipeReporter setPipeReporter(PipeReporter reporter)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // After the swap the parameter holds the former reporter, which the caller can put back later.
    std::swap(g_reporter, reporter);
    return reporter;
}

void reportPipeError(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_reported.insert(text).second)
            return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        deliver(text);
    else
        QMetaObject::invokeMethod(app, [text] { deliver(text); }, Qt::QueuedConnection);
}

void forgetPipeErrors()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_reported.clear();
}

} // namespace ductnet
