// How long operations report to the calling program: a progress bar stepped
// once per image, status lines in a list box and a status text window.
#pragma once

#include "fastpair/FastpairExport.h"

class CWnd;
class CProgressCtrl;

namespace fastpair {

// Shows the bar, sets range 0 .. count, step 1 and position 0, and reads the
// range back into lower and upper (the bounds travel in 16 bits).
FASTPAIR_EXPORT void ProgressBegin(CProgressCtrl* bar, int count, int& lower, int& upper);
// One image done: a bar at its upper bound starts again at the lower bound.
FASTPAIR_EXPORT void ProgressStep(CProgressCtrl* bar, int lower, int upper);
FASTPAIR_EXPORT void ProgressEnd(CProgressCtrl* bar);

// Adds a line to the list box of `listBox` and, when asked, selects it.
FASTPAIR_EXPORT void StatusLine(CWnd* listBox, const char* text, bool showNewest = true);
FASTPAIR_EXPORT void StatusText(CWnd* window, const char* text);

} // namespace fastpair
