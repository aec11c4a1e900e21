/*
 * Routes the flight tools' calls either to the library's functions or to a replacement table. The
 * library is loaded on the first embeddedGlobe() call made without a replacement, and that one
 * attempt serves the whole process. A replacement set before then keeps the library from being
 * loaded at all.
 */
#include "EmbeddedGlobe.h"

#include <terrastage/TerrastageApi.h>

#include <QDebug>

#include <dlfcn.h>

namespace flightpath {

namespace {

EmbeddedGlobe loadTerrastage()
{
    // Static because the lambdas below capture nothing and go on using these after the function
    // has returned.
    static TerrastageApi api;
    static bool loaded = false;
    std::string error;
    loaded = api.load("libTerrastage.so", error);
    if (!loaded)
        qWarning().noquote() << "Flightpath: 嵌入式地球不可用:" << QString::fromStdString(error);
    EmbeddedGlobe calls;
    // The library's notify window slot (null: none).
    static HWND__** notifyWindow =
        loaded ? reinterpret_cast<HWND__**>(dlsym(RTLD_DEFAULT, "m_hwnd")) : nullptr;
    calls.start = [](unsigned long window, int width, int height, const std::string& folder) {
        if (!loaded)
            return;
        HWND__* hwnd = reinterpret_cast<HWND__*>(window);
        if (notifyWindow)
            *notifyWindow = hwnd;
        api.Initosg(nullptr, width, height, hwnd, folder.c_str());
    };
    calls.drawMapPoint = [](const std::string& id, const std::string& record, const std::string& folder) {
        if (!loaded || !api.drawMapPoint)
            return;
        // Arrays of one element, matching the count of 1; the pointers belong to the arguments and
        // hold only during the call.
        const char* ids[] = {id.c_str()};
        const char* records[] = {record.c_str()};
        api.drawMapPoint(ids, records, 1, folder.c_str());
    };
    calls.removeTrack = [](const std::string& id) {
        if (loaded && api.removeTrack)
            api.removeTrack(id.c_str());
    };
    calls.hideSpliceLayer = [](const std::string& id, double lon, double lat, double heading) {
        if (loaded && api.LoadSpliceMarkLayers)
            api.LoadSpliceMarkLayers(notifyWindow ? *notifyWindow : nullptr, id.c_str(), lon, lat, 153.205, heading, 0, 0, 5472.0, 3648.0, 0.0218,
                                     false);
    };
    return calls;
}

EmbeddedGlobe*& current()
{
    static EmbeddedGlobe* calls = nullptr;
    return calls;
}

} // namespace

EmbeddedGlobe& embeddedGlobe()
{
    if (current())
        return *current();
    static EmbeddedGlobe library = loadTerrastage();
    return library;
}

void setEmbeddedGlobe(const EmbeddedGlobe& calls)
{
    // The table is copied, so the caller's may go away. A second call overwrites the same holder,
    // and references already handed out to it see the new functions.
    static EmbeddedGlobe holder;
    holder = calls;
    current() = &holder;
}

} // namespace flightpath
