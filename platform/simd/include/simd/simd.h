#pragma once
// Run-time choice of the vector unit the suite's own loops use.
//
// Every program is built for the x86-64 baseline (SSE2), which each x86-64
// processor has. A loop that gains from wider vectors is written once, as a
// SIMD_BODY function, and built three times by SIMD_WIDE_BUILDS: for the
// baseline, for AVX2 and for AVX-512F. The first call picks one build for the
// rest of the process by simd::width():
//
//   - the widest the processor and the system support (AVX2 counts only with
//     FMA beside it; AVX-512 only with the system saving its registers);
//   - never wider than the environment variable SUITE_SIMD allows:
//     "baseline", "avx2" or "avx512" (any case). Unset or empty allows all;
//     any other value allows only the baseline and says so on stderr. Tests
//     run with each value, so every build is tried on one machine.
//
// The builds must compute the same values: keep each operation its own
// statement, and let no multiply and add be fused (FP_CONTRACT OFF) where the
// results are compared across machines.
//
// The wider builds are placed in the section "suite_wide"; the build's
// check (tests/baseline_scan.py) refuses any instruction beyond the
// baseline outside it.

#include <string>

namespace simd {

enum class Width { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The width chosen for this process (read once, then fixed).
Width width();
// What the processor and system support, whatever SUITE_SIMD says.
Width processorWidth();
// The width a SUITE_SIMD value allows on a processor of `widest`; a value
// that is none of the three names gives the baseline and its reason in `why`.
Width allowed(const char* setting, Width widest, std::string* why = nullptr);
// "baseline", "avx2" or "avx512".
const char* name(Width w);

// The build for width().
template <class F>
F choose(F baseline, F avx2, F avx512)
{
    switch (width()) {
    case Width::Avx512:
        return avx512;
    case Width::Avx2:
        return avx2;
    default:
        return baseline;
    }
}

} // namespace simd

// A loop body to be built for each width: always inlined into the builds, so
// that it is compiled for each one's instructions.
#define SIMD_BODY static inline __attribute__((always_inline))

#if defined(__x86_64__) || defined(__i386__)
#define SIMD_WIDE_TARGET(isa) __attribute__((target(isa), section("suite_wide"), noinline))
#else
#define SIMD_WIDE_TARGET(isa) __attribute__((noinline))
#endif

// SIMD_WIDE_BUILDS(ret, name, body, (params), (args)) defines `ret name(params)`,
// which calls `body(args)` as built for width(). `name` may have been
// declared in a header (its visibility comes from there).
#define SIMD_WIDE_BUILDS(ret, name, body, params, args)                                                \
    SIMD_WIDE_TARGET("avx512f") static ret name##_avx512 params { return body args; }                  \
    SIMD_WIDE_TARGET("avx2") static ret name##_avx2 params { return body args; }                       \
    __attribute__((noinline)) static ret name##_baseline params { return body args; }                  \
    ret name params                                                                                    \
    {                                                                                                  \
        static const auto chosen = simd::choose(name##_baseline, name##_avx2, name##_avx512);          \
        return chosen args;                                                                            \
    }
