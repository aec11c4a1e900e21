#include "embeddedglobenames.h"

#include <terrastage/Terrastage.h>

#include <dlfcn.h>

#include <set>

// Asked on the GUI thread only (the host's frame loop). Until the library
// is loaded nothing is kept, so a later load is seen.
bool embeddedGlobeServes(const std::string& command)
{
    static std::set<std::string> names;
    static bool read = false;
    if (!read) {
        void* library = dlopen("libTerrastage.so", RTLD_LAZY | RTLD_NOLOAD);
        if (!library)
            return false;
        const auto list =
            reinterpret_cast<decltype(&terrastageRequestNames)>(dlsym(library, "terrastageRequestNames"));
        for (const char* const* name = list ? list() : nullptr; name && *name; ++name)
            names.insert(*name);
        read = true;
        dlclose(library);
    }
    return names.count(command) != 0;
}
