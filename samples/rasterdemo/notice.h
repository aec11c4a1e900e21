// Warning boxes of the program, from any thread: shown on the window's
// thread (a caller on another thread waits until the box is closed).
#pragma once

#include <QString>

namespace rasterdemo {

// Shows a modal warning box without parent, one OK button.
void showNotice(const QString& title, const QString& text);

// Routes the libraries' message boxes (compat's service) to showNotice with
// the title "错误"; questions get Yes/No(/Cancel) buttons.
void installLibraryMessageBoxes();

} // namespace rasterdemo
