/*
 * Keeps a text log in the process's working directory, one stamped line per insetlog call. The
 * constructor starts ptrllog.log afresh and the destructor closes it. clear() does not empty the
 * log: it writes a last line and closes the file, so later insetlog calls are dropped until
 * startlog opens one again.
 */
#include "patrolcore/MsgView.h"

#include "patrolcore/IPTRLContext.h"
#include "windows/WindowMaker.h"

#include <QGridLayout>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {
const bool registered = (T3dFactory::RegisterMaker("MsgWindow", &ptrl::MakeWindow<MsgView>), true);
constexpr size_t kBuffer = 1024;   // a line or a file name, terminating zero included
} // namespace

MsgView::MsgView(QWidget* parent) : IMsgWindow(parent)
{
    setWindowTitle(tr("日志窗口"));
    auto* central = new QWidget(this);
    new QGridLayout(central);
    setWidget(central);
    startlog("ptrllog");
    insetlog("start");
}

MsgView::~MsgView()
{
    closelog();
}

std::string MsgView::FormatLine(const std::string& text, std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d/%X", &local);
    char line[kBuffer];
    // snprintf cuts stamp and text together to 1023 bytes, so a long message loses its end.
    std::snprintf(line, sizeof line, "%s           %s", stamp, text.c_str());
    return line;
}

void MsgView::insetlog(std::string text)
{
    if (!m_log.is_open())
        return;
    m_log << FormatLine(text, std::time(nullptr)) << std::endl;
}

void MsgView::clear()
{
    insetlog("end");
    closelog();
}

void MsgView::startlog(std::string base)
{
    closelog();
    char name[kBuffer];
    std::snprintf(name, sizeof name, "%s.log", base.c_str());
    m_log.open(name, std::ios::out | std::ios::trunc);
}

void MsgView::closelog()
{
    if (m_log.is_open())
        m_log.close();
    // Drops the error flags a failed open may have left.
    m_log.clear();
}
