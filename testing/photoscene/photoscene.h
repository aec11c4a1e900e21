// Test side of the synthetic blocks: a private folder per test and Debian's
// Python with NumPy, SciPy, OpenCV and photoscene.py on its path.
#pragma once

#include "pyworker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace photoscene {

// The folder of photoscene.py.
const char* folder();

inline std::string freshDir(const std::string& name)
{
    const char* base = std::getenv("SUITE_TEST_TMP");
    const std::string d = std::string(base ? base : "/tmp") + "/" + name;
    const std::string cmd = "rm -rf '" + d + "' && mkdir -p '" + d + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return d;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream i(path, std::ios::binary);
    std::stringstream s;
    s << i.rdbuf();
    return s.str();
}

inline std::string writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs `body` in `dir` with numpy as np, photoscene as ps and the folder as
// D (written to dir/script.py, run by the program's Python worker); returns
// standard output and error without the last line end. A failing script
// fails the test.
inline std::string python(const std::string& dir, const std::string& body)
{
    const std::string script = dir + "/script.py";
    {
        std::ofstream o(script);
        o << "import sys, os, json\nsys.path.insert(0, '" << folder() << "')\n"
          << "import numpy as np\nimport photoscene as ps\nD = '" << dir << "'\n"
          << body << "\n";
    }
    std::string out;
    const int rc = pyrun::runScript({script}, out);
    EXPECT_EQ(rc, 0) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The numbers of a text, in order.
inline std::vector<double> numbers(const std::string& text)
{
    std::istringstream s(text);
    std::vector<double> v;
    double x;
    while (s >> x)
        v.push_back(x);
    return v;
}

} // namespace photoscene
