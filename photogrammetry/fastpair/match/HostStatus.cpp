// Status of the matching roads on the caller's controls.
#include "fastpair/OrderMatch.h"

#include "fastpair/Status.h"

void SetStatusText(const ProcessInput& input, const char* text) { fastpair::StatusText(input.statusWnd, text); }

void AddStatusLine(const ProcessInput& input, const char* text) { fastpair::StatusLine(input.hostWnd, text, false); }

void AddStatusLineAndSelect(const ProcessInput& input, const char* text)
{
    fastpair::StatusLine(input.hostWnd, text, true);
}
