// How Blockpose talks to its host while it runs: progress lines, messages and
// yes/no questions go through callbacks. A callback left empty takes the
// compat route: progress lines to the list box of the progress record
// (LB_ADDSTRING through SendMessageA), messages and questions to the compat
// message-box service (AfxMessageBox), which the host replaces; nothing here
// opens a modal window itself.
#pragma once

#include "blockpose/BlockposeExport.h"

#include <functional>
#include <string>

struct ProgramAdjustment;

namespace blockpose {

struct BLOCKPOSE_EXPORT Reporter
{
    // One progress line (UTF-8, ends in "\n" as the library sends it).
    std::function<void(const std::string& line)> progress;
    // A note or an error for the user.
    std::function<void(const std::string& text)> message;
    // A question; unattendedAnswer is what a run without a user should take.
    // Returns true for yes.
    std::function<bool(const std::string& question, bool unattendedAnswer)> ask;
};

BLOCKPOSE_EXPORT void ReportProgress(const Reporter* reporter, const ProgramAdjustment* progress,
                                     const std::string& line);
BLOCKPOSE_EXPORT void ReportMessage(const Reporter* reporter, const std::string& text);
BLOCKPOSE_EXPORT bool ReportQuestion(const Reporter* reporter, const std::string& question, bool unattendedAnswer);

} // namespace blockpose
