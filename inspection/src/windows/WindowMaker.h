// The factory's makers of the windows: a window is made only in a process
// with a QApplication (widgets cannot exist without one); a headless context
// (command-line tools, workers' tests) gets null, as for a window without a
// maker.
#pragma once

#include <QApplication>

namespace ptrl {

template <typename Window>
void* MakeWindow()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return new Window(nullptr);
}

} // namespace ptrl
