#include "PipeReport.h"

#include <engine/Console.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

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
        std::lock_guard<std::mutex> lock(g_mutex);
        reporter = g_reporter;
    }
    if (reporter)
        reporter(text);
    else
        e3d::Console::Instance()->Error(text);
}

} // namespace

PipeReporter setPipeReporter(PipeReporter reporter)
{
    std::lock_guard<std::mutex> lock(g_mutex);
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
