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
    TilestitchLibrary()
    {
        const char* bin = std::getenv("SUITE_BINARY_DIR");
        const std::string path = std::string(bin ? bin : ".") + "/lib/libTilestitch.so";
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
