// The C signatures through which the program calls the libraries' entry
// points (bool arguments travel as one byte, handles as compat window ids).
#pragma once

#include <vector>

// Gives C++ shapes to functions that are found by name at run time. LibraryBinding::resolve casts
// the raw address to one of these aliases and nothing checks the match, so a wrong parameter
// order, width or return type still compiles and shows only in the call. One alias can serve
// several entry points of the same shape: getDouble_t is used for both getAirArea and
// getAirLineDistance. Getters write their results through pointers to the caller's storage, and
// getPoints_t passes a std::vector, so program and library must agree on its layout. HWND__ can
// stay incomplete because handles are only passed on as pointers.
struct HWND__;
using RdHwnd = HWND__*;

namespace rasterdemo {

// Tilestitch
using fnTilestitch_t = bool (*)(RdHwnd, const char*, const char*, double, double, const char*, const char*,
                                const char*, double, double, double);
using Fun_ImageMatch_t = bool (*)(RdHwnd, const char*, const char*, double, double, double, const char*,
                                  const char*, const char*, double, double, double, int, double);
using ImageMosaic_Kernel_t = bool (*)(RdHwnd, const unsigned char*, int, int, int, const double*, const char*,
                                      const double*, double, double, double, int);
using fnMuliBandTilestitch_t = bool (*)(const char*, const char*, double, double, double, double, double, double);
using Fun_MultiBandMatch_t = bool (*)(const char*, const char*, double, double, double, double, double, double,
                                      double, int, double);
using Fun_CombinMutiBand_t = bool (*)(const char*, const char*, int, int, const char*, const char*, const char*,
                                      double, const char*, const char*, double, double, double, double);
using Fun_CaculateIndexImage_t = bool (*)(const char*, const char*, int);

// Terrastage
using Initosg_t = void (*)(void*, int, int, RdHwnd, const char*);
using WindowCall_t = void (*)(RdHwnd);
using VoidCall_t = void (*)();
using TextCall_t = void (*)(const char*);
using BoolCall_t = void (*)(bool);
using Compass_t = void (*)(const char*, int, int);
using addTargetPoint_t = void (*)(RdHwnd, const char*, const char*, const char*, float, float, const char*);
using drawMapPoint_t = void (*)(const char**, const char**, int, const char*);
using Quick_Local_t = void (*)(double, double);
using LoadLocalMap_t = void (*)(const char*, bool, int, const char*);
using LoadSpliceMarkLayers_t = void (*)(RdHwnd, const char*, double, double, double, double, double, double, double,
                                        double, double, bool);
using getDouble_t = void (*)(double*);
using getPoints_t = void (*)(std::vector<double>*);
using getPointInfor_t = void (*)(char*, char*, char*, float*, float*, unsigned char*, int*);
using getPolygonInfor_t = int (*)(char*);

} // namespace rasterdemo
