// Text of any script typed with real key events: characters the keyboard
// map lacks (Chinese names, degree signs) are bound to spare key codes for
// as long as the typing takes, so that the program reads each key with a
// map that holds it. Used by Globehost::type().
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace globehosttest {

// Types `text` into the window that has the keyboard focus through
// `xdotool` (given the arguments of one xdotool call). False when the
// display cannot be opened, there are too few spare key codes, or xdotool
// fails.
bool typeText(const QString& text, const std::function<bool(const QStringList&)>& xdotool);

} // namespace globehosttest
