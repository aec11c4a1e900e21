// Small helpers for tests that wait on Qt event loops and need files.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace suitetest {

// Processes events until pred() is true or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Processes events for the given time.
void spin(int ms);

// The test's private temporary base folder (SUITE_TEST_TMP), created on demand.
QString tempBase();

// A fresh, empty folder below tempBase() named after the current test.
QString freshDir(const QString& name);

// A loopback TCP port that was free a moment ago (bound to port 0 and released).
quint16 freePort();

// Debian's interpreter for Python peers.
QString python();

// The source tree root, for fixtures kept in the repository.
QString sourceDir();

// Standard output of a shell command line (bash -c), trimmed; empty when it
// does not finish in time. For checking files with command line tools.
QString commandOutput(const QString& shellCommand, int timeoutMs = 30000);

// Collects every Qt message while it lives (the previous handler comes back
// afterwards), so a test can check what was logged, and what never was.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    void clear();

private:
    QtMessageHandler m_previous;
};

} // namespace suitetest
