// Compiled into a test program (not a library, so that it is always linked):
// gives the process a temporary folder of its own below SUITE_TEST_TMP, so
// that two runs of the same test at once do not share their fixtures.
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct PrivateTestTmp {
    PrivateTestTmp()
    {
        const char* base = getenv("SUITE_TEST_TMP");
        if (!base || !*base)
            return;
        const std::string dir = std::string(base) + "/run-" + std::to_string(getpid());
        mkdir(base, 0755);
        if (mkdir(dir.c_str(), 0755) == 0)
            setenv("SUITE_TEST_TMP", dir.c_str(), 1);
    }
};

const PrivateTestTmp g_privateTestTmp;

} // namespace
