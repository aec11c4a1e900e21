/*
 * File access through stdio, folder listing and small path helpers, all taking paths with Windows
 * separators. A truncating Open writes to a temporary file beside the target, and Close renames it
 * over the target only if every write succeeded, so readers see the old content or the complete
 * new one. Write remembers a failure until Close, which makes the result of Close the one to
 * check. A folder search takes all its names at once in FindFile, and FindNextFile then steps
 * through them.
 */
#include "compat/files.h"

#include "compat/textcodec.h"

#include <algorithm>
#include <cstring>
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fnmatch.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

CFile::~CFile() { Close(); }

bool CFile::Open(const char* path, unsigned flags)
{
    // Whatever was open is finished first, even when the new path turns out to be null.
    Close();
    if (!path)
        return false;
    m_path = compat::NativePath(path);
    m_failed = false;
    const bool write = flags & (modeWrite | modeReadWrite);
    const bool create = flags & modeCreate;
    const bool truncate = create && !(flags & modeNoTruncate);
    const char* mode = "rb";
    std::string target = m_path.str();
    if (truncate) {
        static std::mt19937 rng{std::random_device{}()};
        // In the target's own folder, because rename cannot move a file across file systems.
        m_tempPath = target + ".tmp" + std::to_string(rng() % 1000000);
        target = m_tempPath;
        mode = (flags & modeReadWrite) ? "w+b" : "wb";
    } else if (write) {
        // "r+b" does not create a file, so a missing one is made empty first.
        if (create && !compat::FileExists(target.c_str())) {
            FILE* f = std::fopen(target.c_str(), "wb");
            if (!f)
                return false;
            std::fclose(f);
        }
        // Keeps the content and starts at offset 0; to append, call SeekToEnd first.
        mode = "r+b";
    }
    m_fp = std::fopen(target.c_str(), mode);
    if (!m_fp) {
        // A name left here would make the Close of a later plain Open attempt a rename.
        m_tempPath.clear();
        return false;
    }
    if ((flags & 0x70) == shareExclusive && !write) {
        // Exclusive readers fail while another exclusive holder has the file.
        if (flock(fileno(m_fp), LOCK_EX | LOCK_NB) != 0) {
            std::fclose(m_fp);
            m_fp = nullptr;
            return false;
        }
    }
    return true;
}

bool CFile::Close()
{
    if (!m_fp)
        return false;
    // A full disk may show only when the buffer is flushed or the file closed.
    bool ok = std::fflush(m_fp) == 0 && !m_failed;
    // fclose stands before "&& ok" so that it runs even after a failed flush.
    ok = std::fclose(m_fp) == 0 && ok;
    m_fp = nullptr;
    if (!m_tempPath.empty()) {
        ok = ok && std::rename(m_tempPath.c_str(), m_path.str().c_str()) == 0;
        if (!ok)
            std::remove(m_tempPath.c_str());
        m_tempPath.clear();
    }
    return ok;
}

void CFile::Abort()
{
    // Marked as failed, Close deletes the temporary file and leaves the target alone. Without a
    // temporary file, what was already written stays.
    m_failed = true;
    Close();
}

void CFile::SeekToEnd()
{
    if (m_fp)
        std::fseek(m_fp, 0, SEEK_END);
}

size_t CFile::Read(void* buf, size_t n) { return m_fp ? std::fread(buf, 1, n, m_fp) : 0; }

bool CFile::Write(const void* buf, size_t n)
{
    if (!m_fp)
        return false;
    if (std::fwrite(buf, 1, n, m_fp) != n) {
        m_failed = true;
        return false;
    }
    return true;
}

int64_t CFile::GetLength() const
{
    if (!m_fp)
        return 0;
    // Bytes still in the stdio buffer are not counted yet.
    struct stat st;
    if (fstat(fileno(m_fp), &st) != 0)
        return 0;
    return int64_t(st.st_size);
}

bool CStdioFile::ReadString(CString& line)
{
    if (!m_fp)
        return false;
    std::string s;
    int c;
    // Tells an empty line, which is a result, from the end of the file, which is not. A last line
    // without '\n' is still returned.
    bool any = false;
    while ((c = std::fgetc(m_fp)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        s.push_back(char(c));
    }
    if (!any)
        return false;
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
    // Neither GBK nor UTF-8 uses the '\n' byte inside a longer character, so lines can be split
    // before they are converted.
    line = compat::LocalToUtf8(s);
    return true;
}

bool CStdioFile::WriteString(const char* text)
{
    return text ? Write(text, std::strlen(text)) : true;
}

bool CFileFind::FindFile(const char* pattern)
{
    Close();
    std::string p = compat::NativePath(pattern ? pattern : "*.*");
    const size_t slash = p.rfind('/');
    m_folder = slash == std::string::npos ? std::string(".") : p.substr(0, slash);
    if (m_folder.empty())
        m_folder = "/";
    const std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
    DIR* d = opendir(m_folder.c_str());
    if (!d)
        return false;
    // "*.*" means every entry on Windows, also names without a point.
    const bool all = mask == "*.*" || mask == "*";
    while (dirent* e = readdir(d)) {
        if (all || compat::WildcardMatch(mask.c_str(), e->d_name))
            m_names.push_back(e->d_name);
    }
    closedir(d);
    // readdir gives no particular order; sorting makes the listing repeatable.
    std::sort(m_names.begin(), m_names.end());
    return !m_names.empty();
}

// Moves to the next name and tells whether another one follows it. With two names the first call
// returns true and the second false, though the second name is then current, so a loop must handle
// the entry before it tests the result.
bool CFileFind::FindNextFile()
{
    if (m_index + 1 >= int(m_names.size()))
        return false;
    ++m_index;
    return m_index + 1 < int(m_names.size());
}

void CFileFind::Close()
{
    m_names.clear();
    m_index = -1;
}

CString CFileFind::GetFileName() const
{
    return (m_index >= 0 && m_index < int(m_names.size())) ? CString(m_names[size_t(m_index)]) : CString();
}

CString CFileFind::GetFilePath() const
{
    const CString name = GetFileName();
    if (name.IsEmpty())
        return CString();
    return CString(m_folder == "/" ? "/" + name.str() : m_folder + "/" + name.str());
}

bool CFileFind::IsDirectory() const { return compat::IsDirectory(GetFilePath()); }

bool CFileFind::IsDots() const
{
    const CString n = GetFileName();
    return n == "." || n == "..";
}

namespace compat {

bool FileExists(const char* path)
{
    struct stat st;
    return path && *path && stat(NativePath(path).c_str(), &st) == 0;
}

bool IsDirectory(const char* path)
{
    struct stat st;
    return path && *path && stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const char* path)
{
    struct stat st;
    return path && *path && lstat(NativePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool CreateFolder(const char* path)
{
    if (!path || !*path)
        return false;
    const std::string p = NativePath(path);
    ::mkdir(p.c_str(), 0777);
    // The result of mkdir is not looked at: a folder that already exists counts as success.
    // Missing parent folders are not made.
    return IsDirectory(p.c_str());
}

bool DeleteFile(const char* path) { return path && ::unlink(NativePath(path).c_str()) == 0; }

bool RemoveFolder(const char* path) { return path && ::rmdir(NativePath(path).c_str()) == 0; }

bool ReplaceFile(const char* path, const void* data, size_t size)
{
    CFile f;
    if (!f.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return false;
    f.Write(data, size);
    return f.Close();
}

bool WildcardMatch(const char* pattern, const char* name)
{
    return pattern && name && fnmatch(pattern, name, FNM_CASEFOLD) == 0;
}

} // namespace compat
