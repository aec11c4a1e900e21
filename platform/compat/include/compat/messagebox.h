// Message boxes through one replaceable service: a desktop program installs
// a handler that shows a dialog; tests install one that answers at once.
#pragma once

#include "compat/compat_export.h"

#include <functional>
#include <string>

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

namespace compat {

// Receives the UTF-8 text and the MB_* type; returns the button (ID*).
using MessageBoxHandler = std::function<int(const std::string& text, unsigned type)>;

// Installs a handler and returns the one it replaces. Without a handler, the
// text goes to standard error and the answer is IDOK (IDYES for questions).
COMPAT_EXPORT MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace compat

COMPAT_EXPORT int AfxMessageBox(const char* text, unsigned type = MB_OK);
inline int AfxMessageBox(const std::string& text, unsigned type = MB_OK) { return AfxMessageBox(text.c_str(), type); }
