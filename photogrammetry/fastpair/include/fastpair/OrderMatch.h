// COrderMatch: the unordered matching road. Fun_MatchNoOrder turns a folder
// of overlapping images with their list (and optional positions) into tie
// points: .GPU features, pair files, tracks, one .scp point file per image
// and the .tps tie-point file. Every stage keeps its results as files under
// the project folder and skips work whose file exists, so a run resumes.
// Everything runs on the caller's thread, except the least-squares check,
// which runs on a worker thread at idle priority that the caller waits for.
// Progress goes to the caller's controls (ProcessInput::statusWnd and the
// list box ProcessInput::hostWnd); questions and errors are message boxes.
#pragma once

#include "fastpair/FeatureFiles.h"
#include "fastpair/Records.h"

#include <vector>

class FASTPAIR_EXPORT COrderMatch
{
public:
    // `posPath` is optional (pairs by position when the file exists);
    // `extraText` is not read; `refine` runs the least-squares check.
    void Fun_MatchNoOrder(ProcessInput input, CString listPath, CString posPath, CString projectDir, CString extraText,
                          CString cameraPath, bool refine);
};

// The matching stage: loads every image's features, matches each image
// with its candidates, optionally checks the pair files, then writes the
// tracks as point files.
FASTPAIR_EXPORT void Fun_MatchUnordered(ProcessInput input, std::vector<ListFormat>& list, bool hasPos, int factor,
                                        CString featuresDir, CString matchDir, CString instripDir, bool refine);

// Host status: the window text of `statusWnd`, and lines in the list box
// `hostWnd` (the second one also selects the new line).
FASTPAIR_EXPORT void SetStatusText(const ProcessInput& input, const char* text);
FASTPAIR_EXPORT void AddStatusLine(const ProcessInput& input, const char* text);
FASTPAIR_EXPORT void AddStatusLineAndSelect(const ProcessInput& input, const char* text);
