/*
 * Maps a Windows library name to a Linux file name, and looks for a bare name relative to the
 * running executable rather than the current directory.
 */
#include "compat/library.h"
#include "compat/files.h"
#include "compat/textcodec.h"

#include <strings.h>
#include <unistd.h>

namespace compat {

std::string programFolder()
{
    char buf[4096];
    // readlink writes no terminating zero, so the text is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    const std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string libraryFile(const std::string& name)
{
    const std::string path = NativePath(name);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = path.substr(folder.size());
    if (file.empty())
        return {};
    // "Tilestitch.dll" has 14 characters and is cut to 10, "Tilestitch"; a file called just ".dll"
    // is not cut.
    if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".dll") == 0)
        file.resize(file.size() - 4);
    const bool shared = (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) ||
                        file.find(".so.") != std::string::npos;
    if (!shared)
        file = "lib" + file + ".so";
    if (!folder.empty())
        return folder + file;
    const std::string here = programFolder();
    // A folder that happens to have the library's name is passed over.
    for (const std::string& candidate : {here + "/" + file, here + "/../lib/" + file})
        if (FileExists(candidate.c_str()) && !IsDirectory(candidate.c_str()))
            return candidate;
    return file;
}

} // namespace compat
