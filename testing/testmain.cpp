// Test entry point: a Qt application object exists for the whole run, so
// tests can use event loops, timers, sockets and (for GUI tests) widgets.
//
// Every test program also works in a temporary folder of its own below the
// test's SUITE_TEST_TMP ("run-<pid>"), so that two runs of one test at once
// never share their fixtures. The folders of runs that have ended are
// removed at the next start; the last one stays for a look after a failure.
// A test that runs its own program again (a death test) stays in the folder
// of the process that started it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

#ifdef SUITE_TEST_GUI
#include <QApplication>
using SuiteApp = QApplication;
#else
#include <QCoreApplication>
using SuiteApp = QCoreApplication;
#endif

namespace {

void usePrivateTempFolder()
{
    const QString base = qEnvironmentVariable("SUITE_TEST_TMP");
    if (base.isEmpty() || base == qEnvironmentVariable("SUITE_TEST_OWN_TMP"))
        return;
    const QDir dir(base);
    for (const QString& name : dir.entryList({QStringLiteral("run-*")}, QDir::Dirs)) {
        const long pid = name.mid(4).toLong();
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(dir.filePath(name)).removeRecursively();
    }
    const QString own = dir.filePath(QStringLiteral("run-%1").arg(::getpid()));
    QDir(own).removeRecursively(); // left by an earlier process with this number
    if (QDir().mkpath(own)) {
        qputenv("SUITE_TEST_TMP", QFile::encodeName(own));
        qputenv("SUITE_TEST_OWN_TMP", QFile::encodeName(own));
    }
}

} // namespace

int main(int argc, char** argv)
{
    usePrivateTempFolder();
    ::testing::InitGoogleTest(&argc, argv);
    SuiteApp app(argc, argv);
    return RUN_ALL_TESTS();
}
