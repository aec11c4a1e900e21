// The context's message window: a dock whose work is the inspection log
// file "<base>.log" in the current folder (ptrllog.log from construction).
// Each line is the local time "%Y/%m/%d/%X", 11 blanks and the text; the
// first line is "start", `clear` writes "end" and closes the file. A file
// that cannot be opened leaves the log closed and lines are dropped
// silently. The progress operations are declared for a progress display
// and do nothing. GUI thread only.
#pragma once

#include "patrolcore/IWindows.h"

#include <ctime>
#include <fstream>
#include <string>

class PATROL_EXPORT MsgView : public IMsgWindow
{
    Q_OBJECT
public:
    explicit MsgView(QWidget* parent = nullptr);
    ~MsgView() override;

    void clear() override;                      // "end", then closelog
    void insetlog(std::string text) override;   // one line when the log is open
    void startlog(std::string base);            // closes an open log, opens (empties) base.log
    void closelog();

    void SetFunctionMsg(std::string) {}
    void SetDetailMsg(std::string, int) {}
    void SetProgressValue(int) {}

    // The line written for a text at a given time (without its end of
    // line); texts are cut so that the line stays within 1023 bytes.
    static std::string FormatLine(const std::string& text, std::time_t when);

public slots:
    void SetCancleState() {}
    void update() {}

signals:
    void StateChangeed(bool state);
    void CancleStateChanged();

private:
    std::ofstream m_log;
};
