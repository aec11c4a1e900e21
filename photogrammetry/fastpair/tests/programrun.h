// Helpers of the fastpair program's end-to-end tests: running the program
// as its own process, counting status lines, listing and dating files.
#pragma once

#include "compat/files.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace programrun {

struct ProgramRun
{
    int rc = -1;
    std::string out;
};

// Runs build/bin/fastpair with `args` (shell words); `input` is typed on its
// standard input (else it reads nothing); `env` goes before the command.
inline ProgramRun runProgram(const std::string& args, const std::string& input = "", const std::string& env = "")
{
    const char* bin = std::getenv("SUITE_BINARY_DIR");
    std::string cmd = env + " '" + std::string(bin ? bin : ".") + "/bin/fastpair' " + args + " 2>&1";
    if (!input.empty())
        cmd = "printf '" + input + "' | " + cmd;
    else
        cmd += " < /dev/null";
    ProgramRun r;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        const int status = pclose(p);
        r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

inline int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

inline long long mtime(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec : -1;
}

// The files (not folders) of `folder` whose names match `pattern`, in name order.
inline std::vector<std::string> files(const std::string& folder, const char* pattern)
{
    std::vector<std::string> out;
    CFileFind f;
    bool more = f.FindFile((folder + "/" + pattern).c_str());
    while (more) {
        more = f.FindNextFile();
        if (!f.IsDirectory())
            out.push_back(f.GetFilePath().str());
    }
    return out;
}

} // namespace programrun
