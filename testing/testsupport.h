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

// A folder of test data made once per build tree and shared by the test
// programs that read it: the first caller runs `command` (its last argument
// the folder) while later callers wait for it; it is made again when a file
// of `inputs` (the scripts that make it) changes. Empty when it could not be
// made. Never write into it: a test that changes data works on a copy.
QString sharedData(const QString& name, const QStringList& command, const QStringList& inputs,
                   int timeoutMs = 300000);

// The globe demo's data (globe/demo/make_demo_data.sh) as sharedData.
QString demoData();

// The embedded globe's data folder (samples/terrastagedemo/make_data.sh, with
// the build's scene hub library) as sharedData.
QString terrastageData();

// Copies a folder and everything below it into `to` (created), symbolic
// links as links. False when something could not be copied.
bool copyFolder(const QString& from, const QString& to);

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
