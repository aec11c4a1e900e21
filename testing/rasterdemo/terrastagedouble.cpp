// Test double of libTerrastage.so: records every call, answers the getters
// with scripted values (texts cut to the 20, 20 and 10 byte buffers, as the
// globe does) and sends scripted messages from a thread of its own. Like the
// globe it has no ShowALLFrame, HideSingleFrame or Whell_Scoll.
#include "doublerecorder.h"

#include <compat/winmsg.h>

#include <atomic>
#include <cstring>
#include <vector>

// Defines TerrastageDouble_count, _call, _thread and _reset for the test. The reset clears the
// recorded calls only; the scripted values below stay.
DOUBLE_RECORDER(TerrastageDouble)

namespace {

// Guards the scripted values, which a test may set while another thread asks for them. The getters
// record first and lock this afterwards, so it is never held together with the recorder's mutex.
std::mutex g_mutex;
std::string g_id, g_image, g_type, g_frame;
float g_lon = 0, g_lat = 0;
bool g_highlighted = false;
int g_kind = 0;
bool g_haveArea = false;
double g_area = 0;
std::vector<double> g_areaPoints;
std::thread g_sender;
// Atomic, because the sender thread counts up while the test reads it without a lock.
std::atomic<int> g_sent{0};

// Copies at most size - 1 bytes and always ends the text: with size 10, "abcdefghijkl" becomes
// "abcdefghi". The cut counts bytes, not characters, and size must be at least 1, or size - 1
// would wrap around.
void copyCut(char* to, const std::string& from, size_t size)
{
    const size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

} // namespace

// Scripts the answer of getPointInfor. The texts are copied, so the caller may free them, but they
// must not be null. One lock covers all seven values, so a getter never sees half of an old point
// and half of a new one.
DOUBLE_EXPORT void TerrastageDouble_setPoint(const char* id, const char* image, const char* type, float lon,
                                             float lat, bool highlighted, int kind)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_id = id, g_image = image, g_type = type, g_lon = lon, g_lat = lat, g_highlighted = highlighted, g_kind = kind;
}

// Scripts both area getters: setArea(12.5, 6) makes getAirArea give 12.5 and getAirAreaPoints six
// values of 1.5. `values` counts doubles, not points, and must not be negative. Once set, the area
// can be replaced but not taken away.
DOUBLE_EXPORT void TerrastageDouble_setArea(double area, int values)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_haveArea = true;
    g_area = area;
    g_areaPoints.assign(size_t(values), 1.5);
}

DOUBLE_EXPORT void TerrastageDouble_setFrame(const char* id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_frame = id;
}

// Sends `message` `times` times to `hwnd` from a new thread (one send after
// the other, each waiting for its answer); _sent() counts the answered ones.
DOUBLE_EXPORT void TerrastageDouble_sendFromThread(HWND hwnd, unsigned message, int times)
{
    // Assigning to a std::thread that is still joinable ends the program, so the earlier run is
    // joined first. The counter is cleared only after that, or late sends of the earlier run would
    // count for this one.
    if (g_sender.joinable())
        g_sender.join();
    g_sent = 0;
    // Captures by value, since the parameters are gone once this function returns while the thread
    // still runs.
    g_sender = std::thread([=] {
        for (int i = 0; i < times; ++i) {
            compat::SendTextRecord(hwnd, message, 1, "notice");
            ++g_sent;
        }
    });
}

DOUBLE_EXPORT int TerrastageDouble_sent()
{
    return g_sent;
}

// Needed after the last sendFromThread and before the program ends: destroying a joinable
// std::thread terminates the process. Does nothing when no thread was started or it is joined
// already.
DOUBLE_EXPORT void TerrastageDouble_join()
{
    if (g_sender.joinable())
        g_sender.join();
}

DOUBLE_EXPORT void Initosg(void* parent, int width, int height, HWND window, const char* folder)
{
    recorder::record("Initosg", parent, width, height, window, folder);
}
DOUBLE_EXPORT void setRegionalMode(HWND notify) { recorder::record("setRegionalMode", notify); }
// The spelling is part of the interface: names bound at run time must match letter for letter,
// here and in the other exports.
DOUBLE_EXPORT void romoveRegionalMode() { recorder::record("romoveRegionalMode"); }
DOUBLE_EXPORT void setAirlineMode(HWND notify) { recorder::record("setAirlineMode", notify); }
DOUBLE_EXPORT void removeAirlineMode() { recorder::record("removeAirlineMode"); }
DOUBLE_EXPORT void openRanging(const char* folder) { recorder::record("openRanging", folder); }
// lon and lat are floats here, unlike in Quick_Local, so 116.3 is recorded as 116.300003.
DOUBLE_EXPORT void addTargetPoint(HWND notify, const char* id, const char* name, const char* type, float lon, float lat,
                                  const char* folder)
{
    recorder::record("addTargetPoint", notify, id, name, type, lon, lat, folder);
}
DOUBLE_EXPORT void removeTargetPoint(const char* id) { recorder::record("removeTargetPoint", id); }
// Flattens the two arrays into one text, because their addresses would tell a test nothing: ids a,
// b with records 1, 2 give "a=1;b=2", and a count of 0 gives "". Both arrays need `count` non-null
// entries.
DOUBLE_EXPORT void drawMapPoint(const char** ids, const char** records, int count, const char* folder)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += std::string(i ? ";" : "") + ids[i] + "=" + records[i];
    recorder::record("drawMapPoint", list.c_str(), count, folder);
}
DOUBLE_EXPORT void removeTrack(const char* id) { recorder::record("removeTrack", id); }
DOUBLE_EXPORT void Quick_Local(double lon, double lat) { recorder::record("Quick_Local", lon, lat); }
DOUBLE_EXPORT void Earth_Compass(const char* folder, int w, int h) { recorder::record("Earth_Compass", folder, w, h); }
DOUBLE_EXPORT void Create_scane(const char* folder) { recorder::record("Create_scane", folder); }
DOUBLE_EXPORT void LoadLocalMap(const char* path, bool show, int value, const char* folder)
{
    recorder::record("LoadLocalMap", path, show, value, folder);
}
DOUBLE_EXPORT void spliceSuperpositon(const char* path, bool show, int value, const char* folder)
{
    recorder::record("spliceSuperpositon", path, show, value, folder);
}
DOUBLE_EXPORT void DeleteLocalIma(const char* path) { recorder::record("DeleteLocalIma", path); }
DOUBLE_EXPORT void DeleteSuperpositon(const char* path) { recorder::record("DeleteSuperpositon", path); }
DOUBLE_EXPORT void LoadOnlineMap(bool show) { recorder::record("LoadOnlineMap", show); }
DOUBLE_EXPORT void LoadSpliceMarkLayers(HWND notify, const char* id, double lon, double lat, double v5, double v6,
                                        double v7, double v8, double v9, double v10, double v11, bool flag)
{
    recorder::record("LoadSpliceMarkLayers", notify, id, lon, lat, v5, v6, v7, v8, v9, v10, v11, flag);
}
DOUBLE_EXPORT void deleteassitlay(const char* id) { recorder::record("deleteassitlay", id); }
DOUBLE_EXPORT void deleteAllAssitlay() { recorder::record("deleteAllAssitlay"); }

// Leaves *out as the caller set it until an area is scripted, so a test can also play the case
// without one.
DOUBLE_EXPORT void getAirArea(double* out)
{
    recorder::record("getAirArea");
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_haveArea)
        *out = g_area;
}
DOUBLE_EXPORT void getAirAreaPoints(std::vector<double>* out)
{
    recorder::record("getAirAreaPoints");
    std::lock_guard<std::mutex> lock(g_mutex);
    if (out && g_haveArea)
        *out = g_areaPoints;
}
// Records only; *out keeps the caller's value, and so does the vector in getAirLinePoints.
DOUBLE_EXPORT void getAirLineDistance(double* out) { recorder::record("getAirLineDistance"); (void)out; }
DOUBLE_EXPORT void getAirLinePoints(std::vector<double>* out) { recorder::record("getAirLinePoints"); (void)out; }
// The buffers must hold 20, 20 and 10 bytes, ending zero included. Before any setPoint the texts
// come back empty, the numbers 0 and the flag false.
DOUBLE_EXPORT void getPointInfor(char* id, char* image, char* type, float* lon, float* lat, bool* highlighted,
                                 int* kind)
{
    recorder::record("getPointInfor");
    std::lock_guard<std::mutex> lock(g_mutex);
    copyCut(id, g_id, 20);
    copyCut(image, g_image, 20);
    copyCut(type, g_type, 10);
    *lon = g_lon, *lat = g_lat, *highlighted = g_highlighted, *kind = g_kind;
}
// Answers with the id from setFrame, cut to 19 bytes, and returns 0 whether or not one was set.
DOUBLE_EXPORT int getPolygonInfor(char* out)
{
    recorder::record("getPolygonInfor");
    std::lock_guard<std::mutex> lock(g_mutex);
    copyCut(out, g_frame, 20);
    return 0;
}
