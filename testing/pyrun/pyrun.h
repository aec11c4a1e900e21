// Test helpers: a private folder per test and Debian's Python (with GDAL
// and NumPy) for fixtures and reference results.
#pragma once

#include "pyworker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace phototest {

inline std::string freshDir(const std::string& name)
{
    const char* base = std::getenv("SUITE_TEST_TMP");
    const std::string d = std::string(base ? base : "/tmp") + "/" + name;
    const std::string cmd = "rm -rf '" + d + "' && mkdir -p '" + d + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return d;
}

// Runs a Python script in `dir` (written to dir/script.py, run by the
// program's Python worker); returns its standard output and error
// (trimmed). The script sees numpy as np, gdal and the folder as D.
inline std::string python(const std::string& dir, const std::string& body)
{
    const std::string script = dir + "/script.py";
    {
        std::ofstream o(script);
        o << "import sys, os\nimport numpy as np\nfrom osgeo import gdal\ngdal.UseExceptions()\n"
          << "D = " << '"' << dir << '"' << "\n"
          << body << "\n";
    }
    std::string out;
    const int rc = pyrun::runScript({script}, out);
    EXPECT_EQ(rc, 0) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Writes `text` to `path` as it is; returns the path for use in place.
inline std::string write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream i(path, std::ios::binary);
    std::stringstream s;
    s << i.rdbuf();
    return s.str();
}

inline bool exists(const std::string& path)
{
    std::ifstream i(path);
    return bool(i);
}

} // namespace phototest
