// For hosts that load Terrastage at run time: opens libTerrastage.so and
// resolves its C functions by name (header only; link with -ldl).
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

// A forward declaration is enough for pointers and has the same tag as in Terrastage.h, so a host
// may include both headers.
struct HWND__;

struct TerrastageApi
{
    using Hwnd = HWND__*;
    void (*Initosg)(void*, int, int, Hwnd, const char*) = nullptr;
    void (*Uninitosg)() = nullptr;
    void (*setRegionalMode)(Hwnd) = nullptr;
    void (*getAirArea)(double*) = nullptr;
    // A std::vector crosses the library boundary here, so host and library must be built with
    // compatible standard libraries.
    void (*getAirAreaPoints)(std::vector<double>*) = nullptr;
    void (*romoveRegionalMode)() = nullptr;
    void (*setAirlineMode)(Hwnd) = nullptr;
    void (*getAirLineDistance)(double*) = nullptr;
    void (*getAirLinePoints)(std::vector<double>*) = nullptr;
    void (*removeAirlineMode)() = nullptr;
    void (*openRanging)(const char*) = nullptr;
    void (*addTargetPoint)(Hwnd, const char*, const char*, const char*, float, float, const char*) = nullptr;
    void (*removeTargetPoint)(const char*) = nullptr;
    void (*getPointInfor)(char*, char*, char*, float*, float*, bool*, int*) = nullptr;
    void (*LoadSpliceMarkLayers)(Hwnd, const char*, double, double, double, double, double, double, double, double,
                                 double, bool) = nullptr;
    void (*getPolygonInfor)(char*) = nullptr;
    void (*deleteassitlay)(const char*) = nullptr;
    void (*deleteAllAssitlay)() = nullptr;
    void (*drawMapPoint)(const char**, const char**, int, const char*) = nullptr;
    void (*removeTrack)(const char*) = nullptr;
    void (*Quick_Local)(double, double) = nullptr;
    void (*LoadLocalMap)(const char*, bool, int, const char*) = nullptr;
    void (*DeleteLocalIma)(const char*) = nullptr;
    void (*LoadOnlineMap)(bool) = nullptr;
    // The parameter is TerrastageNotifyProc written out, which keeps this header independent of
    // Terrastage.h.
    void (*setNotifyCallback)(intptr_t (*)(Hwnd, unsigned, uintptr_t, intptr_t)) = nullptr;

    // Loads the library (a path, or a name the loader finds); false with
    // `error` set when the library or one of the functions is missing.
    bool load(const std::string& library, std::string& error)
    {
        // RTLD_NOW makes an unresolved symbol fail here and not at its first call; RTLD_GLOBAL
        // offers the library's symbols to libraries loaded later. The handle is not closed, so the
        // resolved pointers stay valid after load returns.
        void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!lib) {
            // dlerror clears its message when read and may return null, so it is called once and
            // its result kept.
            const char* why = dlerror();
            error = why ? why : "cannot load " + library;
            return false;
        }
        bool ok = true;
        // fn binds to the member itself, so decltype(fn) is a reference type; the reference is
        // stripped to get the pointer type for the cast.
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            if (!fn) {
                // A missing name does not end the search, so one call reports them all, for
                // example "no getAirArea, no removeTrack".
                error += std::string(error.empty() ? "" : ", ") + "no " + name;
                ok = false;
            }
        };
        get(Initosg, "Initosg");
        get(Uninitosg, "Uninitosg");
        get(setRegionalMode, "setRegionalMode");
        get(getAirArea, "getAirArea");
        get(getAirAreaPoints, "getAirAreaPoints");
        get(romoveRegionalMode, "romoveRegionalMode");
        get(setAirlineMode, "setAirlineMode");
        get(getAirLineDistance, "getAirLineDistance");
        get(getAirLinePoints, "getAirLinePoints");
        get(removeAirlineMode, "removeAirlineMode");
        get(openRanging, "openRanging");
        get(addTargetPoint, "addTargetPoint");
        get(removeTargetPoint, "removeTargetPoint");
        get(getPointInfor, "getPointInfor");
        get(LoadSpliceMarkLayers, "LoadSpliceMarkLayers");
        get(getPolygonInfor, "getPolygonInfor");
        get(deleteassitlay, "deleteassitlay");
        get(deleteAllAssitlay, "deleteAllAssitlay");
        get(drawMapPoint, "drawMapPoint");
        get(removeTrack, "removeTrack");
        get(Quick_Local, "Quick_Local");
        get(LoadLocalMap, "LoadLocalMap");
        get(DeleteLocalIma, "DeleteLocalIma");
        get(LoadOnlineMap, "LoadOnlineMap");
        get(setNotifyCallback, "setNotifyCallback");
        // After false for missing names, the functions that were found remain set and the others
        // are null.
        return ok;
    }
};
