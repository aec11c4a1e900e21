// A host's view of Tilestitch: the library loaded by file name and its C
// entry points bound by name, as a calling program does it.
#pragma once

#include "tilestitch/Tilestitch.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class TilestitchLibrary
{
public:
    // `copyInto`: load a copy of the library placed in that folder, so that
    // the frame calls start from a freshly loaded library's state whatever
    // an earlier load of the same process left behind.
    explicit TilestitchLibrary(const std::string& copyInto = std::string())
    {
        const char* bin = std::getenv("SUITE_BINARY_DIR");
        std::string path = std::string(bin ? bin : ".") + "/lib/libTilestitch.so";
        if (!copyInto.empty()) {
            const std::string copy = copyInto + "/libTilestitch-copy.so";
            EXPECT_EQ(std::system(("cp '" + path + "' '" + copy + "'").c_str()), 0);
            path = copy;
        }
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << dlerror();
    }
    ~TilestitchLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    TilestitchLibrary(const TilestitchLibrary&) = delete;
    TilestitchLibrary& operator=(const TilestitchLibrary&) = delete;

    template <typename F>
    F* bind(const char* name)
    {
        void* f = m_handle ? dlsym(m_handle, name) : nullptr;
        EXPECT_NE(f, nullptr) << name;
        return reinterpret_cast<F*>(f);
    }

private:
    void* m_handle = nullptr;
};
