/*
 * Puts the host into an awkward state for the code under test and undoes it in destructors.
 * SmallDisk mounts a size-limited tmpfs and uses it up with one filler file, which fill() rewrites
 * and empty() deletes. CommaLocale changes LC_NUMERIC, trying installed locales before it builds
 * one with localedef. Both constructors report failure through a flag and a reason, so callers
 * check ready() first.
 */
#include "hostconditions.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace suitetest {

namespace {

std::string fillerPath(const std::string& dir) { return dir + "/.filler"; }

} // namespace

SmallDisk::SmallDisk(const std::string& dir, long bytes)
    : m_dir(dir)
{
    ::mkdir(dir.c_str(), 0777);
    // A mount left by an earlier run that ended abruptly goes first.
    ::umount2(dir.c_str(), MNT_DETACH);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        m_why = "cannot mount a small tmpfs on " + dir + " (" + std::strerror(errno) +
                "); the test needs root in a sandbox that permits mounting";
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(m_dir.c_str(), MNT_DETACH);
}

bool SmallDisk::fill(long spare)
{
    if (!m_mounted)
        return false;
    // An old filler goes first, so that its space counts as free again and repeated calls do not
    // add up.
    empty();
    const int fd = ::open(fillerPath(m_dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // Large writes first, then single bytes for the last partial page.
    static const char zeros[65536] = {};
    long written = 0;
    // The chunk shrinks from 65536 through 4096, 256 and 16 to 1; the next division gives 0 and
    // ends the loop. Each size repeats until a write fails, and ENOSPC just moves on to the next
    // size.
    for (size_t chunk = sizeof zeros; chunk >= 1; chunk /= 16) {
        ssize_t n;
        while ((n = ::write(fd, zeros, chunk)) > 0)
            written += n;
        if (n < 0 && errno != ENOSPC) {
            ::close(fd);
            return false;
        }
    }
    // Cutting the end off the filler frees the spare room: 1000000 bytes written with a spare of
    // 4096 leave a file of 995904.
    const bool ok = (spare <= 0 || ::ftruncate(fd, written > spare ? written - spare : 0) == 0);
    return ::close(fd) == 0 && ok;
}

void SmallDisk::empty() { ::unlink(fillerPath(m_dir).c_str()); }

CommaLocale::CommaLocale(const std::string& workDir)
{
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    m_previous = current ? current : "C";
    // Formats a number to see the effect, since a locale that loads may still write a point.
    const auto usesComma = [] {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 2.5);
        return std::string(text) == "2,5";
    };
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name) && usesComma()) {
            m_ready = true;
            return;
        }
    // Not installed: generated from Debian's locale sources. Latin-1 is
    // quick to build and LC_NUMERIC does not depend on the character set.
    const std::string dir = workDir + "/locales";
    ::mkdir(dir.c_str(), 0777);
    const std::string command =
        "localedef -i de_DE -f ISO-8859-1 '" + dir + "/de_DE.ISO-8859-1' >/dev/null 2>&1";
    const int rc = std::system(command.c_str());
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) > 1) {   // 1: generated with warnings
        m_why = "no German locale installed, and localedef could not generate one (install Debian's "
                "\"locales\" package)";
        return;
    }
    ::setenv("LOCPATH", dir.c_str(), 1);
    m_setLocPath = true;
    if (std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1") && usesComma()) {
        m_ready = true;
        return;
    }
    m_why = "the locale generated in " + dir + " does not load";
    // The locale may have loaded without giving a comma, so the earlier one is set again.
    std::setlocale(LC_NUMERIC, m_previous.c_str());
}

CommaLocale::~CommaLocale()
{
    std::setlocale(LC_NUMERIC, m_previous.c_str());
    if (m_setLocPath)
        ::unsetenv("LOCPATH");
}

} // namespace suitetest
