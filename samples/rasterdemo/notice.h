// Warning boxes of the program, from any thread: shown on the window's
// thread (a caller on another thread waits until the box is closed). Tests
// replace the shower to read the texts.
#pragma once

#include <QString>

#include <functional>

namespace rasterdemo {

using NoticeShower = std::function<void(const QString& title, const QString& text)>;

// Shows a modal warning box without parent, one OK button.
void showNotice(const QString& title, const QString& text);

// Replaces the shower (null: the box again); returns the old one.
NoticeShower setNoticeShower(NoticeShower shower);

// Routes the libraries' message boxes (compat's service) to showNotice with
// the title "错误"; questions get Yes/No(/Cancel) buttons.
void installLibraryMessageBoxes();

} // namespace rasterdemo
