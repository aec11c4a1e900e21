/*
 * Cuts leaf names and stems out of paths, joins a name onto a folder, and writes a buffer out as
 * one whole file.
 */
#include "MatchFiles.h"

#include "TextIO.h"

#include "compat/files.h"

namespace fastpair {

CString FileNameOf(const CString& path) { return LeafName(path); }

CString StemOf(const CString& path)
{
    // The folder part goes first, so that a dot in it is not taken for an extension: "run.1/img"
    // gives "img".
    const CString leaf = LeafName(path);
    const int dot = leaf.ReverseFind('.');
    return dot < 0 ? leaf : leaf.Left(dot);
}

CString InFolder(const CString& folder, const CString& name)
{
    if (folder.IsEmpty())
        return name;
    const char last = folder[folder.GetLength() - 1];
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

bool WriteWholeFile(const CString& path, const void* data, size_t size)
{
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return false;
    if (size > 0 && !file.Write(data, size)) {
        file.Abort();
        return false;
    }
    file.Close();
    return compat::FileExists(path);
}

} // namespace fastpair
