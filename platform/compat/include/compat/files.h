// File classes of the ported MFC code: CFile (bytes), CStdioFile (lines),
// CFileFind (folder search) and a few folder helpers. Paths may use '\' or
// '/'; they are converted at this edge.
#pragma once

#include "compat/cstring.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class COMPAT_EXPORT CFile
{
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoTruncate = 0x10000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        modeCreate = 0x1000,
    };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // A file created for writing (modeCreate without modeNoTruncate) is
    // written to a temporary file beside it and renamed on Close() once every
    // write, the flush and the close succeeded, so a reader never sees it
    // half-written and a full disk never replaces a file by a short one.
    // Abort() drops it instead.
    virtual bool Open(const char* path, unsigned flags);
    // False when a write, the flush or the close failed (a created file then
    // stays as it was before) or nothing was open.
    virtual bool Close();
    void Abort();
    bool IsOpen() const { return m_fp != nullptr; }

    size_t Read(void* buf, size_t n);
    void SeekToEnd();
    bool Write(const void* buf, size_t n);
    int64_t GetLength() const;
    CString GetFilePath() const { return m_path; }

protected:
    FILE* m_fp = nullptr;
    CString m_path;
    std::string m_tempPath;
    bool m_failed = false;
};

class COMPAT_EXPORT CStdioFile : public CFile
{
public:
    // Reads one line without its LF or CR LF; false at the end of the file.
    // A line that is not valid UTF-8 is taken as GBK and converted.
    bool ReadString(CString& line);
    bool WriteString(const char* text);
};

// Folder search with Windows wildcards ('*', '?'), as MFC's CFileFind.
// Entries come in name order.
class COMPAT_EXPORT CFileFind
{
public:
    bool FindFile(const char* pattern = "*.*");
    // True while more entries follow the one just selected (MFC's contract).
    bool FindNextFile();
    void Close();

    CString GetFileName() const;
    CString GetFilePath() const;
    bool IsDirectory() const;
    bool IsDots() const;

private:
    std::string m_folder;
    std::vector<std::string> m_names;
    int m_index = -1;
};

namespace compat {

COMPAT_EXPORT bool FileExists(const char* path);    // any entry, file or folder
COMPAT_EXPORT bool IsDirectory(const char* path);     // follows a symbolic link
COMPAT_EXPORT bool IsSymbolicLink(const char* path);  // the entry itself is a link
COMPAT_EXPORT bool CreateFolder(const char* path);  // one level; true when it exists afterwards
COMPAT_EXPORT bool DeleteFile(const char* path);
COMPAT_EXPORT bool RemoveFolder(const char* path);  // empty folder only
// Puts `size` bytes at `path` whole or not at all (CFile's temporary file
// and rename); false, with any earlier file left as it was, on failure.
COMPAT_EXPORT bool ReplaceFile(const char* path, const void* data, size_t size);
inline bool ReplaceFile(const char* path, const std::string& bytes)
{
    return ReplaceFile(path, bytes.data(), bytes.size());
}
// Wildcard match of a file name, without regard to case as on Windows.
COMPAT_EXPORT bool WildcardMatch(const char* pattern, const char* name);

} // namespace compat
