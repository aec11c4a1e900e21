// Terrastage: the globe embedded in a host program through plain C
// functions. The host calls Initosg once with its window; the globe then
// runs its frames on a render thread of its own, the user draws areas,
// flight lines and mark points or measures with the mouse, and the library
// tells the host window with blocking window messages (compat's
// SendMessageA): 2024 area, 2025 flight line, 2026 mark point, 2027 frame,
// each with a {dwData 0, cbData, lpData} record carrying a GBK text. Texts
// passed in are 8-bit local (GBK) texts; valid UTF-8 is taken as it is.
//
// Threads (one rule set for the whole library):
// - Every function below may be called from any host thread. Host-side
//   state (the track store, the layer tables) is guarded by one mutex.
// - The host's side never touches the live scene. Every scene change (new
//   marks, tracks, layers, fly-to, removals) is a request to the scene
//   hub, carried out on the render thread between frames, in call order.
// - The mouse handlers run on the render thread. What they share with the
//   host (modes, selections, results) is guarded by a mutex that the
//   handlers release before they send a notification, so the host may call
//   the getters from inside its message handling. The render thread waits
//   for the host to return from the message: a host receives on the thread
//   that registered the window (compat::RegisterReceiver) and must keep
//   running that thread's queued messages (compat::ProcessPendingMessages
//   or compat::WaitPendingMessages) while the globe is up.
// - Initosg: a second call is ignored. The viewer, its data folder and its
//   viewport, the handlers and the hub callback all exist before the render
//   thread starts.
// - The render thread needs the scene hub library (libScenehub.so) in the
//   data folder as a presence check; the hub actually run is the one this
//   library is linked with. Without it "Scenehub.dll加载失败" is printed,
//   no frame runs and every call still returns.
#pragma once

#include <cstdint>
#include <vector>

#define TERRASTAGE_EXPORT __attribute__((visibility("default")))

struct HWND__;
using HWND = HWND__*;

// A window-id slot for the host; the library neither reads nor writes it.
TERRASTAGE_EXPORT extern HWND m_hwnd;

// Decorated exports: a check value and the end of every edit mode.
TERRASTAGE_EXPORT int fnTerrastage();
TERRASTAGE_EXPORT void clearFun();

class TERRASTAGE_EXPORT CTerrastage
{
public:
    CTerrastage() = default;
};

extern "C" {

// parent is not used; width and height size the main camera's viewport.
// In a host that already has the process's globe viewer (g_pCXviewer) and
// runs the hub's frames itself, the globe joins that viewer: no second
// viewer, no render thread, the viewport left as it is.
TERRASTAGE_EXPORT void Initosg(void* parent, int width, int height, HWND window, const char* dataFolder);
// Stops the render thread and waits for it, running the calling thread's
// queued messages meanwhile (a notification in flight to one of its
// receivers is delivered). A host that ends without calling it is served
// all the same: the render thread is stopped at exit, before the globe's
// objects go away. Called from a notification (on the render thread) it
// only asks the thread to end.
TERRASTAGE_EXPORT void Uninitosg();
TERRASTAGE_EXPORT void Create_scane();
TERRASTAGE_EXPORT void Earth_Compass();

// Notifications for hosts without compat's receivers, such as plain C hosts
// that pass their own X window id as the notify window: a notification for
// a window that is no compat receiver goes to `proc` (null: none), called
// like a window procedure with the window the mode was started with, the
// message, the code and the {dwData, cbData, lpData} record. It runs on the
// render thread, which waits for it to return; it may call the getters
// (getAirArea, getPointInfor, ...), and the record lives for the call only.
typedef intptr_t (*TerrastageNotifyProc)(HWND window, unsigned message, uintptr_t code, intptr_t record);
TERRASTAGE_EXPORT void setNotifyCallback(TerrastageNotifyProc proc);

// The names of the scene hub requests the library posts to itself and
// serves in its own hub callback, ending with a null pointer. A host that
// serves the same hub and tells of requests it does not know passes these
// by: they are answered here.
TERRASTAGE_EXPORT const char* const* terrastageRequestNames();

// Area drawing: message 2024 when an outline is closed or reshaped.
TERRASTAGE_EXPORT void setRegionalMode(HWND notify);
TERRASTAGE_EXPORT void getAirArea(double* out);
TERRASTAGE_EXPORT void getAirAreaPoints(std::vector<double>* out);
TERRASTAGE_EXPORT void romoveRegionalMode();

// Flight lines: message 2025.
TERRASTAGE_EXPORT void setAirlineMode(HWND notify);
TERRASTAGE_EXPORT void getAirLineDistance(double* out);
TERRASTAGE_EXPORT void getAirLinePoints(std::vector<double>* out);
TERRASTAGE_EXPORT void removeAirlineMode();

// Distance measuring (labels only, no message).
TERRASTAGE_EXPORT void openRanging(const char* dataFolder);

// Mark points: message 2026 on a right click or double click on a mark.
TERRASTAGE_EXPORT void addTargetPoint(HWND notify, const char* id, const char* imageId, const char* type, float lon,
                                      float lat, const char* folder);
TERRASTAGE_EXPORT void removeTargetPoint(const char* id);
// Buffers of at least 20, 20 and 10 bytes; longer texts are cut there,
// always zero-terminated.
TERRASTAGE_EXPORT void getPointInfor(char* id, char* imageId, char* type, float* lon, float* lat, bool* highlighted,
                                     int* clickKind);

// Image frames: message 2027 on a double click on a frame.
TERRASTAGE_EXPORT void LoadSpliceMarkLayers(HWND notify, const char* name, double lon, double lat, double value5,
                                            double angleDeg, double value7, double value8, double width,
                                            double height, double scale, bool show);
// A buffer of at least 20 bytes; a longer name is cut there, zero-terminated.
TERRASTAGE_EXPORT void getPolygonInfor(char* out);
TERRASTAGE_EXPORT void deleteassitlay(const char* name);
TERRASTAGE_EXPORT void deleteAllAssitlay();

// Tracks and view.
TERRASTAGE_EXPORT void drawMapPoint(const char** ids, const char** records, int count, const char* folder);
TERRASTAGE_EXPORT void removeTrack(const char* id);
TERRASTAGE_EXPORT void Quick_Local(double lon, double lat);

// Local and online imagery.
TERRASTAGE_EXPORT void LoadLocalMap(const char* path, bool show, int zone, const char* dataFolder);
TERRASTAGE_EXPORT void spliceSuperpositon(const char* path, bool show, int zone, const char* dataFolder);
TERRASTAGE_EXPORT void DeleteLocalIma(const char* path);
TERRASTAGE_EXPORT void DeleteSuperpositon(const char* path);
TERRASTAGE_EXPORT void LoadOnlineMap(bool on);
}
