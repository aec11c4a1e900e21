/*
 * Checks how the vector width is chosen and that the chosen build computes the right sum. The cap
 * is tested on made-up processors, the detection against the kernel's own list of flags, and the
 * final choice under whatever SUITE_SIMD this run has. Since the choice is fixed for the process,
 * covering another width takes another run.
 */
#include <simd/simd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using simd::Width;

namespace {

// The processor's flags as the kernel reports them (x86 only).
std::set<std::string> cpuFlags()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // Matches only at the start of the line. The first processor's list is returned; an empty
        // set means that no such line was found.
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            std::set<std::string> flags;
            for (std::string w; words >> w;)
                flags.insert(w);
            return flags;
        }
    }
    return {};
}

SIMD_BODY int sumBody(const int* v, int n)
{
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += v[i] * 3 - 1;
    return s;
}

SIMD_WIDE_BUILDS(int, wideSum, sumBody, (const int* v, int n), (v, n))

} // namespace

TEST(Simd, SettingCapsTheProcessorsWidth)
{
    struct Case {
        const char* setting;
        Width widest;
        Width expected;
        // True when a reason must be written to `why`. Names match whole apart from case, so
        // "avx2" with a trailing blank is refused.
        bool refused;
    } cases[] = {
        {nullptr, Width::Avx512, Width::Avx512, false},
        {"", Width::Avx2, Width::Avx2, false},
        {"baseline", Width::Avx512, Width::Baseline, false},
        {"avx2", Width::Avx512, Width::Avx2, false},
        {"AVX2", Width::Avx512, Width::Avx2, false},
        {"avx2", Width::Baseline, Width::Baseline, false}, // a cap, never more than the processor has
        {"avx512", Width::Avx2, Width::Avx2, false},
        {"avx512", Width::Avx512, Width::Avx512, false},
        {"sse2", Width::Avx512, Width::Baseline, true},
        {"avx", Width::Avx2, Width::Baseline, true},
        {"avx2 ", Width::Avx2, Width::Baseline, true},
    };
    for (const Case& c : cases) {
        // Fresh for each case, as allowed() leaves it untouched when it accepts the setting.
        std::string why;
        EXPECT_EQ(simd::allowed(c.setting, c.widest, &why), c.expected) << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(!why.empty(), c.refused) << why;
    }
}

TEST(Simd, ProcessorWidthAgreesWithTheKernelsFlags)
{
#if defined(__x86_64__)
    const std::set<std::string> flags = cpuFlags();
    ASSERT_FALSE(flags.empty());
    const bool avx2 = flags.count("avx2") && flags.count("fma");
    const Width expected = avx2 && flags.count("avx512f") ? Width::Avx512 : avx2 ? Width::Avx2 : Width::Baseline;
    EXPECT_EQ(simd::processorWidth(), expected) << simd::name(simd::processorWidth());
#else
    EXPECT_EQ(simd::processorWidth(), Width::Baseline);
#endif
}

// Each of this test's runs (SUITE_SIMD unset, avx2, baseline) gets the width
// it asks for, and the builds give one result.
TEST(Simd, EachRunGetsTheWidthItsSettingAllows)
{
    const char* setting = std::getenv("SUITE_SIMD");
    EXPECT_EQ(simd::width(), simd::allowed(setting, simd::processorWidth()));
    // Compares with a fixed width, so this run does not rely on allowed() alone.
    if (setting && std::string(setting) == "baseline")
        EXPECT_EQ(simd::width(), Width::Baseline);
    // The arguments equal the enumerators' values, so a swapped branch in choose() would show.
    EXPECT_EQ(simd::choose(0, 1, 2), int(simd::width()));
    std::printf("vector loops: %s (processor: %s)\n", simd::name(simd::width()), simd::name(simd::processorWidth()));

    int v[1000];
    for (int i = 0; i < 1000; ++i)
        v[i] = i * 7 - 3000;
    // The values run from -3000 to 3993 and the sum is 1488500, well within int.
    EXPECT_EQ(wideSum(v, 1000), sumBody(v, 1000));
    // Three elements are fewer than a vector holds, which exercises the handling of leftovers.
    EXPECT_EQ(wideSum(v, 3), sumBody(v, 3));
}
