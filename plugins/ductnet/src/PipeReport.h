// Errors of the pipe loaders, told to the user once each, on the GUI thread.
//
// Loaders run on the pager's threads; a message box there would block the
// pager and break Qt. reportPipeError queues the text to the application's
// thread (at once when called there, or when there is no application) and
// drops a text that was reported before, so a broken configuration gives one
// message however many tiles ask for it.
#pragma once

#include <functional>
#include <string>

namespace ductnet {

// Shows a message (UTF-8). The default writes an error line to the host's
// console and, in a widget application, shows it in a critical message box
// (Cancel only) from the event loop: titled "Cannot open database" for the
// database's errors, "Ductnet" for the others. Tests install their own.
// Returns the one it replaces.
using PipeReporter = std::function<void(const std::string& text)>;
PipeReporter setPipeReporter(PipeReporter reporter);

// Any thread. Each distinct text reaches the reporter once per process (or
// until forgetPipeErrors).
void reportPipeError(const std::string& text);
// Lets every text be reported again (tests).
void forgetPipeErrors();

} // namespace ductnet
