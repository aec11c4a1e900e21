// Test entry point: a Qt application object exists for the whole run, so
// tests can use event loops, timers, sockets and (for GUI tests) widgets.
#include <gtest/gtest.h>

#ifdef SUITE_TEST_GUI
#include <QApplication>
using SuiteApp = QApplication;
#else
#include <QCoreApplication>
using SuiteApp = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    SuiteApp app(argc, argv);
    return RUN_ALL_TESTS();
}
