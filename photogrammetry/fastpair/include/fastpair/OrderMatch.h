// COrderMatch: the two matching roads. The unordered road: Fun_MatchNoOrder turns a folder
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

    // The strip road: features of every image, pairs within strips (image
    // and next image, refined by least squares) and between strips (image
    // and nearest image of the next strip), affine transforms chained to
    // each strip's centre image and to the centre strip, the block mosaic
    // "Mosic.tif" with "Mosic.tfw" in the project folder, and its copy in
    // "Mosice" turned by the flight direction (Tessera) or, when the
    // positions give no direction, unturned. Uses imageGsd and mosaicGsd of
    // the input; `posPath` is optional; the last text is not read. Pair
    // files that exist are reused; everything else is made anew.
    void Fun_MatchImage(ProcessInput input, CString listPath, CString posPath, CString projectDir, CString extraText);
};

// Copies X, Y and Z of every row of the EO/POS file into the list rows of
// the same image and strip ids (status text "检测到有POS数据", then each
// row's image path); false when there is no position file.
FASTPAIR_EXPORT bool Fun_MergePositions(const ProcessInput& input, CString posPath, std::vector<ListFormat>& list);

// The flight direction of the list (radians): the mean of atan(dY / dX)
// over the first three consecutive pairs whose Y differ; 0 when none does.
FASTPAIR_EXPORT double Fun_FlightAngle(const std::vector<ListFormat>& list);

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
