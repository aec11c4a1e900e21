// Conditions of the host that tests set up to show how code copes with
// them: a nearly full disk and a locale that writes numbers with a comma.
#pragma once

#include <string>

namespace suitetest {

// A tmpfs of `bytes` mounted on the folder `dir` (created when missing) for
// the object's lifetime. Mounting needs root: ready() is false, with the
// reason in why(), where it is not permitted, and the test should skip.
class SmallDisk
{
public:
    SmallDisk(const std::string& dir, long bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ready() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    const std::string& path() const { return m_dir; }

    // Takes the free space of the disk with a filler file, leaving about
    // `spare` bytes free (rounded to whole pages); false when it could not.
    bool fill(long spare = 0);
    // Gives the filler's space back.
    void empty();

private:
    std::string m_dir;
    std::string m_why;
    bool m_mounted = false;
};

// Switches LC_NUMERIC of the whole process to a German locale (a decimal
// comma) for the object's lifetime, as a program does that takes its
// locale from the environment. When none is installed, one is generated
// with localedef (Debian's "locales" package) below `workDir`; ready() is
// false, with the reason in why(), when neither works.
class CommaLocale
{
public:
    explicit CommaLocale(const std::string& workDir);
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool ready() const { return m_ready; }
    const std::string& why() const { return m_why; }

private:
    std::string m_previous;
    std::string m_why;
    bool m_ready = false;
    bool m_setLocPath = false;
};

} // namespace suitetest
