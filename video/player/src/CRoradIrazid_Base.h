// CRoradIrazid_Base: the abstract player behind a Reelview handle.
#pragma once

#include "reelview/PlayerRoutines.h"
#include "reelview/Reelview.h"

class CRoradIrazid_Base {
public:
    // Opens the player's log file "Log/dll_<local time>.txt" in the base folder.
    CRoradIrazid_Base();
    // Virtual so that a player deleted through the base releases what its
    // own close left (close is still where a player stops its threads).
    virtual ~CRoradIrazid_Base();

    virtual int32_t OpenUrl(inArg_t arg) = 0;           // 0 or more success
    virtual int32_t CloseUrl() = 0;
    virtual void ChangeHandle(void* hwnd) = 0;
    virtual int32_t ScreenShot(const char* path, int32_t type) = 0;
    virtual int32_t Record(int32_t id, const char* path, int32_t on) = 0;
    virtual int32_t ResetandPause(int32_t command) = 0;
    virtual int32_t SeekFile(double position) = 0;

protected:
    CLogFile* m_log = nullptr;
};

namespace reelview {

// Standard output line of the players.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Calls the player callback with the calling thread marked as inside it, so
// that a close asked from the callback is refused rather than deadlocking.
void raise(PlayEventCallback callback, int32_t event, void* userData, char* data, int32_t a,
           int32_t b);
bool insideCallback();

} // namespace reelview
