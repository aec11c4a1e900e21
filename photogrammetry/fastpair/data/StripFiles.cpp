// Re-flown strips merged into their base strips, the relation table, the
// per-image file paths of a project and its block sub-projects.
#include "fastpair/BasicOperation.h"

#include "StripList.h"
#include "TextIO.h"

#include "compat/files.h"
#include "compat/messagebox.h"
#include "compat/textcodec.h"

#include <algorithm>

using namespace fastpair;

// The strips and counts must run parallel, and the counts must agree with the rows; neither is
// checked here.
void fastpair::AdoptStripList(CBasicOperation& op, const std::vector<CString>& strips, const std::vector<int>& counts,
                              const std::vector<ListFormat>& rows)
{
    op.stripIds = strips;
    op.stripImageCounts = counts;
    op.listRows = rows;
    op.imageNames.clear();
    op.imageIds.clear();
    for (const ListFormat& r : op.listRows) {
        op.imageNames.push_back(r.imageName);
        op.imageIds.push_back(r.imageId);
    }
}

namespace {

CString baseName(const CString& imageName)
{
    const CString leaf = LeafName(imageName);
    const int dot = leaf.ReverseFind('.');
    // A leaf without a dot gives an empty base, and only the last dot counts: "b.01.tif" gives
    // "b.01".
    return dot < 0 ? CString() : leaf.Left(dot);
}

CString joinPath(const CString& folder, const CString& name) { return folder + "/" + name; }

// Takes the leading digits only: "12B3" gives "12", and an id that starts with a letter gives an
// empty string.
CString numericBase(const CString& id)
{
    int n = 0;
    while (n < id.GetLength() && id[n] >= '0' && id[n] <= '9')
        ++n;
    return id.Left(n);
}

// Collects the digits from anywhere in the id, so "12B3" gives "123" where numericBase stops at
// "12".
CString digitForm(const CString& id)
{
    CString out;
    for (int i = 0; i < id.GetLength(); ++i)
        if (id[i] >= '0' && id[i] <= '9')
            out += id[i];
    return out;
}

using Photo = std::pair<CString, CString>;   // image id, image name

} // namespace

void CBasicOperation::GetAllFilePath(CString folder, std::vector<CString>& files)
{
    files.clear();
    for (const CString& name : imageNames)
        files.push_back(joinPath(folder, baseName(name) + ".scp"));
}

// Fills both lists from the same rows, so strips[k] is the strip of files[k].
void CBasicOperation::GetAllFilePath(CString folder, std::vector<CString>& files, std::vector<CString>& strips)
{
    files.clear();
    strips.clear();
    for (const ListFormat& r : listRows) {
        files.push_back(joinPath(folder, baseName(r.imageName) + ".scp"));
        strips.push_back(r.stripId);
    }
}

// The files keep the order of the list rows. An unknown strip gives an empty list.
void CBasicOperation::GetStripFiles(CString strip, CString folder, std::vector<CString>& files)
{
    files.clear();
    for (const ListFormat& r : listRows)
        if (r.stripId == strip)
            files.push_back(joinPath(folder, baseName(r.imageName) + ".scp"));
}

// The image keeps its extension; only its folder is replaced.
void CBasicOperation::GetStripImgFiles(CString strip, CString folder, std::vector<CString>& files)
{
    files.clear();
    for (const ListFormat& r : listRows)
        if (r.stripId == strip)
            files.push_back(joinPath(folder, LeafName(r.imageName)));
}

void CBasicOperation::GetAllImgFiles(CString folder, std::vector<CString>& files)
{
    files.clear();
    for (const ListFormat& r : listRows)
        files.push_back(joinPath(folder, LeafName(r.imageName)));
}

void CBasicOperation::GetStripGrdFiles(CString strip, CString folder, std::vector<CString>& files)
{
    files.clear();
    for (const ListFormat& r : listRows)
        if (r.stripId == strip)
            files.push_back(joinPath(folder, baseName(r.imageName) + ".ground"));
}

// Walks the rows with the same test as GetStripFiles, so ids[k] belongs to the k-th file of that
// strip.
void CBasicOperation::GetStripImgIndex(CString strip, std::vector<CString>& ids)
{
    ids.clear();
    for (const ListFormat& r : listRows)
        if (r.stripId == strip)
            ids.push_back(r.imageId);
}

// The prefix joins the base name directly: "p1.tif" becomes "Attp1.scp" in the folder.
void CBasicOperation::GetStripAttFiles(CString strip, CString folder, std::vector<CString>& files)
{
    files.clear();
    for (const ListFormat& r : listRows)
        if (r.stripId == strip)
            files.push_back(folder + "/Att" + baseName(r.imageName) + ".scp");
}

void CBasicOperation::GetAllFilePath1(CString folder, std::vector<CString>& files)
{
    if (folder.IsEmpty())
        AfxMessageBox("传进来的路径为空", MB_OK);
    files.clear();
    // The result is grouped by pattern in this order, not sorted by name.
    for (const char* pattern : {"*.scp", "*.InMP", "*.cp", "*.sd"}) {
        CFileFind ff;
        bool more = ff.FindFile(joinPath(folder, pattern));
        while (more) {
            // FindNextFile has to run before the entry can be queried. It tells whether another
            // one follows, so the last file is still handled in the pass where more turns false.
            more = ff.FindNextFile();
            if (!ff.IsDirectory() && !ff.IsDots())
                files.push_back(ff.GetFilePath());
        }
    }
}

// Empties the folder but leaves the folder itself to the caller; the recursive call relies on that
// and removes each subfolder afterwards.
void CBasicOperation::myDeleteDirectory(CString folder)
{
    CFileFind ff;
    bool more = ff.FindFile(joinPath(folder, "*.*"));
    while (more) {
        more = ff.FindNextFile();
        // Following the dot entries would lead the recursion back into this folder or up into its
        // parent.
        if (ff.IsDots())
            continue;
        const CString path = ff.GetFilePath();
        // A link is removed itself: what it points to may lie outside.
        if (ff.IsDirectory() && !compat::IsSymbolicLink(path)) {
            myDeleteDirectory(path);
            compat::RemoveFolder(path);
        } else {
            compat::DeleteFile(path);
        }
    }
}

// Returns 0 when the list cannot be read or the blocks still need merging, 1 when the project has
// no blocks in use, and 2 when both merge results exist. The user gets a message from here only
// for unmerged blocks.
int CBasicOperation::IsExistBlockPrjInMainPrj(CString path)
{
    if (!Readlst(path))
        return 0;
    const CString native = compat::NativePath(path.str());
    const int slash = native.ReverseFind('/');
    // A bare file name has no slash, so its folder is the current one.
    const CString folder = slash < 0 ? CString(".") : native.Left(slash);
    const CString block = folder + "/block";
    if (!compat::IsDirectory(block))
        return 1;
    {
        CStdioFile f;
        CString line;
        // A block folder counts only if its block.txt opens and holds a line; otherwise the
        // project is treated as undivided. The enclosing braces close the file before the merge
        // results are checked.
        if (!f.Open(block + "/block.txt", CFile::modeRead | CFile::shareDenyNone) || !f.ReadString(line))
            return 1;
    }
    CStdioFile merged;
    if (!merged.Open(block + "/MergeTPS.txt", CFile::modeRead | CFile::shareDenyNone)) {
        AfxMessageBox("工程存在分区，请先合区！", MB_OK);
        return 0;
    }
    merged.Close();
    // Merged tie points without the merged list: the blocks are not merged.
    if (compat::FileExists(block + "/MergeLst.lst"))
        return 2;
    AfxMessageBox("工程存在分区，请先合区！", MB_OK);
    return 0;
}

// Returns false only when the file cannot be opened, so true with no rows is possible.
bool CBasicOperation::ReadImgIndexRelation(CString path, std::vector<ListFormat>& rows)
{
    rows.clear();
    CStdioFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
        AfxMessageBox("文件" + path + "打开失败，请检查！", MB_OK);
        return false;
    }
    CString line;
    // The first line is consumed unused; rows start at the second.
    f.ReadString(line);
    while (f.ReadString(line)) {
        CString noBlanks = line;
        // This removes spaces only. A line of tabs gets past the test and is dropped by the token
        // count below.
        noBlanks.Remove(' ');
        if (noBlanks.IsEmpty())
            continue;
        // Rows of fewer than three tokens are skipped rather than filled
        // with the tokens of the row before.
        CString id, name, strip;
        if (ScanLine(line.str(), "%s  %s  %s", {&id, &name, &strip}) < 3)
            continue;
        ListFormat r;
        r.imageId = id;
        r.imageName = name;
        r.stripId = strip;
        rows.push_back(r);
    }
    return true;
}

// Merges neighbouring strips whose ids share their leading digits into one strip named by those
// digits: "12", "12A", "13" become "12" and "13". Only a consecutive run is grouped, so re-flown
// strips must stand next to their base strip in stripIds. Photos of a re-flown strip go behind the
// base photo with the same number, or are placed by number when there is none.
void CBasicOperation::ChangLstBF()
{
    std::vector<CString> bases;
    for (const CString& s : stripIds)
        bases.push_back(numericBase(s));

    std::vector<CString> newStrips;
    std::vector<int> newCounts;
    std::vector<ListFormat> newRows;
    size_t i = 0;
    while (i < stripIds.size()) {
        const CString base = bases[i];
        size_t end = i + 1;
        while (end < stripIds.size() && bases[end] == base)
            ++end;
        // The strip whose id is the bare digits serves as base even when it is not first, as in
        // "12A", "12". Without one, the first strip of the group serves.
        size_t baseStrip = i;
        for (size_t k = i; k < stripIds.size(); ++k)
            if (stripIds[k] == base) {
                baseStrip = k;
                break;
            }

        // W is the working list: it starts with the base photos and takes in one re-flown strip
        // after another.
        std::vector<Photo> W;
        for (const ListFormat& r : listRows)
            if (r.stripId == stripIds[baseStrip])
                W.emplace_back(r.imageId, r.imageName);
        const size_t M = W.size();
        // The first two ids decide the flight direction, and fewer than two photos count as
        // ascending. Ids compare as text, so this follows the numbers only where they have the
        // same width.
        const bool descending = M >= 2 && !(W[0].first < W[1].first);
        newStrips.push_back(base);

        for (size_t s = i; s < end; ++s) {
            if (s == baseStrip)
                continue;
            std::vector<Photo> R;
            for (const ListFormat& r : listRows)
                if (r.stripId == stripIds[s])
                    R.emplace_back(r.imageId, r.imageName);

            // Matches are gathered per base photo first, so W does not change while it is being
            // searched. With W 101, 102 and R 101A, 101B, 105A, the first two go to after[0] and
            // 105A to fresh, with "105" in F.
            std::vector<std::vector<Photo>> after(W.size());
            std::vector<Photo> fresh;
            std::vector<CString> F;
            for (const Photo& r : R) {
                const CString digits = digitForm(r.first);
                bool matched = false;
                for (size_t w = 0; w < W.size(); ++w)
                    if (W[w].first == digits) {
                        after[w].push_back(r);
                        matched = true;
                    }
                if (!matched) {
                    fresh.push_back(r);
                    F.push_back(digits);
                }
            }
            std::vector<Photo> rebuilt;
            for (size_t w = 0; w < W.size(); ++w) {
                // In the example W becomes 101, 101A, 101B, 102, the repeats keeping their own
                // order.
                rebuilt.push_back(W[w]);
                rebuilt.insert(rebuilt.end(), after[w].begin(), after[w].end());
            }
            W.swap(rebuilt);
            if (fresh.empty())
                continue;

            // G is a sorted copy because F must keep its order: F[k] is the number of fresh[k],
            // and its ends are compared with the base strip below.
            std::vector<CString> G = F;
            std::sort(G.begin(), G.end());
            auto photoOf = [&](const CString& g) {
                for (size_t k = 0; k < F.size(); ++k)
                    if (F[k] == g)
                        return fresh[k];
                return fresh[0];
            };
            std::vector<Photo> ascending, descendingPhotos;
            for (const CString& g : G)
                ascending.push_back(photoOf(g));
            descendingPhotos.assign(ascending.rbegin(), ascending.rend());

            std::vector<Photo> result;
            const CString& first = F.front();
            const CString& last = F.back();
            // Element M-1 of the working list, M the base strip's photo count.
            const CString endId = M > 0 ? W[std::min(M, W.size()) - 1].first : CString();
            if (!descending) {
                // New photos beyond the end are appended as a block: 105, 106 after 101 to 103.
                if (M > 0 && first > endId) {
                    result = W;
                    result.insert(result.end(), ascending.begin(), ascending.end());
                } else if (!W.empty() && last < W.front().first) {
                    // New photos before the start go in front as a block.
                    result = ascending;
                    result.insert(result.end(), W.begin(), W.end());
                } else {
                    result.clear();
                    size_t p = 0, prev = 0;
                    // Otherwise they are woven in. With W 101, 103, 105 and G 102, 104, the gap
                    // for 102 gives p = 1 and the result 101, 102; the gap for 104 gives p = 2 and
                    // adds 103, 104; the final loop adds 105.
                    for (const CString& g : G) {
                        for (size_t c = 0; c + 1 < W.size(); ++c)
                            if (W[c].first < g && W[c + 1].first > g) {
                                p = c + 1;
                                break;
                            }
                        for (size_t k = prev; k < p; ++k)
                            result.push_back(W[k]);
                        // prev marks how much of W has been copied and must not fall, or photos
                        // would appear twice.
                        prev = std::max(prev, p);
                        result.push_back(photoOf(g));
                    }
                    for (size_t k = prev; k < W.size(); ++k)
                        result.push_back(W[k]);
                }
            } else {
                // The mirror image for a descending strip: higher numbers go in front, lower ones
                // behind, and the block itself runs downwards.
                if (!W.empty() && first > W.front().first) {
                    result = descendingPhotos;
                    result.insert(result.end(), W.begin(), W.end());
                } else if (M > 0 && last < endId) {
                    result = W;
                    result.insert(result.end(), descendingPhotos.begin(), descendingPhotos.end());
                } else {
                    size_t p = 0, prev = 0;
                    // Walking G backwards keeps the result falling: W 105, 103, 101 with 102, 104
                    // gives 105, 104, 103, 102, 101.
                    for (auto it = G.rbegin(); it != G.rend(); ++it) {
                        for (size_t c = 0; c + 1 < W.size(); ++c)
                            if (W[c].first > *it && W[c + 1].first < *it) {
                                p = c + 1;
                                break;
                            }
                        for (size_t k = prev; k < p; ++k)
                            result.push_back(W[k]);
                        prev = std::max(prev, p);
                        result.push_back(photoOf(*it));
                    }
                    for (size_t k = prev; k < W.size(); ++k)
                        result.push_back(W[k]);
                }
            }
            // The next strip of the group is placed against this merged list, while M and the
            // direction still come from the base strip.
            W.swap(result);
        }

        // The count is taken from the merged list and every row gets the base id, so a lone "12A"
        // is renamed to "12" as well.
        newCounts.push_back(int(W.size()));
        for (const Photo& ph : W) {
            ListFormat r;
            r.imageId = ph.first;
            r.imageName = ph.second;
            r.stripId = base;
            newRows.push_back(r);
        }
        i = end;
    }

    // Installed only at the end, because the loops above read stripIds and listRows throughout.
    AdoptStripList(*this, newStrips, newCounts, newRows);
}
