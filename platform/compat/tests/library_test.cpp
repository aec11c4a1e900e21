// Windows library names resolved to real built libraries and loaded.

#include "compat/library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

std::string env(const char* name)
{
    // An unset variable becomes "", because building a std::string from a null pointer is not
    // allowed.
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string realPath(const std::string& path)
{
    // With a null buffer realpath allocates the result, which must be freed; on failure it returns
    // null, which free accepts. Resolving links lets differently spelled paths to one file compare
    // equal.
    char* r = realpath(path.c_str(), nullptr);
    std::string out = r ? r : "";
    free(r);
    return out;
}

// Loads the file and asks it where it was put; "" when it does not load.
std::string loadAndAsk(const std::string& file)
{
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return std::string("not loaded: ") + dlerror();
    auto where = reinterpret_cast<const char* (*)()>(dlsym(lib, "probeWhere"));
    std::string out = where ? where() : "no probeWhere";
    // The answer has been copied into out by now. The pointer from probeWhere may lead into the
    // library's own memory, which can vanish on unloading.
    dlclose(lib);
    return out;
}

TEST(LibraryFile, ProgramFolderFirstThenLibThenLoader)
{
    const std::string bin = env("SUITE_BINARY_DIR");
    ASSERT_FALSE(bin.empty());
    EXPECT_EQ(realPath(compat::programFolder()), realPath(bin + "/tests"));

    // Both folders hold libcompat_probe.so: the program's folder wins.
    const std::string probe = compat::libraryFile("compat_probe.dll");
    EXPECT_EQ(realPath(probe), realPath(bin + "/tests/libcompat_probe.so"));
    EXPECT_EQ(loadAndAsk(probe), "tests");
    EXPECT_EQ(realPath(compat::libraryFile("compat_probe.DLL")), realPath(probe));

    // Only ../lib has the library itself.
    const std::string self = compat::libraryFile("Compat.dll");
    EXPECT_EQ(realPath(self), realPath(bin + "/lib/libCompat.so"));
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so success shows
    // the resolved path is the copy in use. The handle still counts as a reference and needs
    // dlclose.
    void* lib = dlopen(self.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(lib, nullptr) << "not the library this test runs with: " << self;
    if (lib)
        dlclose(lib);

    // Neither: the bare file name, for the loader's own search.
    EXPECT_EQ(compat::libraryFile("NoSuchLibrary.dll"), "libNoSuchLibrary.so");
    // A versioned .so name must pass through unchanged, without a second prefix or suffix.
    const std::string z = compat::libraryFile("libz.so.1");
    EXPECT_EQ(z, "libz.so.1");
    void* zlib = dlopen(z.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(zlib, nullptr) << dlerror();
    if (zlib)
        dlclose(zlib);
}

TEST(LibraryFile, NamesAndFolders)
{
    struct Case
    {
        const char* name;
        const char* file;
    };
    // Backslashes become slashes, a .dll ending is dropped in any letter case, and "lib" and ".so"
    // are added where absent. A folder in the name is kept, and a name with no file part gives "".
    const Case cases[] = {
        {"data\\Scenehub.dll", "data/libScenehub.so"},
        {"/opt/suite/data/Scenehub.dll", "/opt/suite/data/libScenehub.so"},
        {"C:\\maps\\Tilestitch.Dll", "C:/maps/libTilestitch.so"},
        {"plugins/libSketchpad.so", "plugins/libSketchpad.so"},
        {"plugins/Sketchpad", "plugins/libSketchpad.so"},
        {"NoSuchLibrary", "libNoSuchLibrary.so"},
        {"libNoSuchLibrary.so", "libNoSuchLibrary.so"},
        {"", ""},
        {"data\\", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compat::libraryFile(c.name), c.file) << c.name;
}

} // namespace
