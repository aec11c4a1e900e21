/*
 * Finds the widest vector unit the processor supports, lowers it to what SUITE_SIMD permits and
 * keeps the answer for the process. width() joins the other two steps; allowed() reads nothing but
 * its arguments, so tests can try any setting with any processor.
 */
#include "simd/simd.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace simd {

Width processorWidth()
{
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's run-time check: it also asks the system (XGETBV)
    // whether the wider registers are saved on a task switch.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && __builtin_cpu_supports("avx512f"))
        return Width::Avx512;
    if (avx2)
        return Width::Avx2;
#endif
    return Width::Baseline;
}

Width allowed(const char* setting, Width widest, std::string* why)
{
    if (!setting || !*setting)
        return widest;
    Width cap;
    if (strcasecmp(setting, "baseline") == 0) {
        cap = Width::Baseline;
    } else if (strcasecmp(setting, "avx2") == 0) {
        cap = Width::Avx2;
    } else if (strcasecmp(setting, "avx512") == 0) {
        cap = Width::Avx512;
    } else {
        if (why)
            *why = std::string("SUITE_SIMD=") + setting + " is none of baseline, avx2, avx512: the baseline build runs";
        return Width::Baseline;
    }
    // The enumerators rise with the width, so the smaller one wins: "avx512" on an Avx2 processor
    // gives Avx2.
    return cap < widest ? cap : widest;
}

Width width()
{
    // A static local is initialised once, even with several threads calling. Later changes to the
    // environment have no effect, and the warning appears at most once.
    static const Width chosen = [] {
        std::string why;
        const Width w = allowed(std::getenv("SUITE_SIMD"), processorWidth(), &why);
        if (!why.empty())
            std::fprintf(stderr, "%s\n", why.c_str());
        return w;
    }();
    return chosen;
}

const char* name(Width w)
{
    switch (w) {
    case Width::Avx512:
        return "avx512";
    case Width::Avx2:
        return "avx2";
    default:
        return "baseline";
    }
}

} // namespace simd
