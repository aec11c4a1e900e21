// The match table, the track builder and the folder listings.
#include "fastpair/Tracks.h"

#include "fastpair/PairMatch.h"

#include "MatchFiles.h"

#include "compat/files.h"
#include "compat/messagebox.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <tuple>

namespace {

using Entries = std::vector<MatchTable::Entry>;

// Binary search by neighbour number, which works only while each image's entries stay sorted in
// ascending order. The result is the first entry not below j, so it may be end() or belong to a
// larger neighbour; callers compare before they trust it.
Entries::iterator findEntry(Entries& entries, int j)
{
    return std::lower_bound(entries.begin(), entries.end(), j,
                            [](const MatchTable::Entry& e, int value) { return e.neighbour < value; });
}

bool inRange(int i, int n) { return i >= 0 && i < n; }

} // namespace

// A negative count becomes 0. assign() replaces the whole table, so matches held before the call
// are gone.
void MatchTable::Resize(int imageCount) { m_images.assign(size_t(std::max(imageCount, 0)), {}); }

// Only i is range-checked. A j that was never stored, negative or too large included, is simply
// not found.
bool MatchTable::Contains(int i, int j) const
{
    if (!inRange(i, ImageCount()))
        return false;
    // The cast is needed because findEntry takes a mutable reference; the search itself changes
    // nothing.
    Entries& entries = const_cast<Entries&>(m_images[size_t(i)]);
    const auto it = findEntry(entries, j);
    return it != entries.end() && it->neighbour == j;
}

// Creates an empty entry if there is none and leaves an existing match list alone. Inserting at
// the position the search returned is what keeps the entries sorted.
void MatchTable::SetMatch(int i, int j)
{
    if (!inRange(i, ImageCount()))
        return;
    Entries& entries = m_images[size_t(i)];
    const auto it = findEntry(entries, j);
    if (it == entries.end() || it->neighbour != j)
        entries.insert(it, Entry{j, {}});
}

// Get-or-create access. i must be a valid image, since SetMatch ignores a bad one while the index
// below is unchecked. The reference lasts only until an entry is added to or removed from image i.
MatchPairs& MatchTable::GetMatchList(int i, int j)
{
    SetMatch(i, j);
    return findEntry(m_images[size_t(i)], j)->matches;
}

void MatchTable::AddMatch(int i, int j, std::pair<int, int> pair) { GetMatchList(i, j).push_back(pair); }

// Empties the match list but keeps the entry, so j remains a neighbour of i. The test stops
// GetMatchList from creating an entry for an unknown pair.
void MatchTable::ClearMatch(int i, int j)
{
    if (Contains(i, j))
        GetMatchList(i, j).clear();
}

// Unlike ClearMatch this drops the entry itself. Only the direction [i,j] goes; an entry [j,i] is
// untouched.
void MatchTable::RemoveMatch(int i, int j)
{
    if (Contains(i, j))
        m_images[size_t(i)].erase(findEntry(m_images[size_t(i)], j));
}

// Keeps the number of images, so the table can be refilled without Resize.
void MatchTable::Clear()
{
    for (Entries& e : m_images)
        e.clear();
}

SifterApp::SifterApp(int n) : imageCount(std::max(n, 0))
{
    matchTable.Resize(imageCount);
    images.resize(size_t(imageCount));
}

void SifterApp::LoadIndexFiles(CString folder)
{
    matchTable.Clear();
    for (const CString& path : ListIndexFilesLower(folder)) {
        int i = -1, j = -1;
        MatchPairs pairs;
        if (!Read_IndexFile(path, i, j, pairs)) {
            std::printf("[LoadIndexFiles] Skipping unreadable %s\n", path.str().c_str());
            continue;
        }
        // Files left by a run with a longer or other list.
        if (!inRange(i, imageCount) || !inRange(j, imageCount) || i == j) {
            std::printf("[LoadIndexFiles] Skipping %s: images [%d,%d] not in this list of %d\n", path.str().c_str(), i,
                        j, imageCount);
            continue;
        }
        // Assignment replaces the list, so if two files name the same pair in the same order, the
        // one read last wins.
        matchTable.GetMatchList(i, j) = std::move(pairs);
    }
    // Pairs left with 15 or fewer matches are dropped, 16 stay.
    PruneDoubleMatches(imageCount, 16);
}

// Makes each feature of the second image occur once per pair, the earliest match winning. With
// (1,7), (2,7), (3,8) the second is removed and "1 / 3" printed. The minimum is applied to what
// remains, not to the original count.
void SifterApp::PruneDoubleMatches(int n, int minMatches)
{
    for (int i = 0; i < std::min(n, matchTable.ImageCount()); ++i) {
        // Removal waits until the loop over the neighbours ends, because erasing an entry inside
        // it would invalidate the iteration.
        std::vector<int> thin;
        for (MatchTable::Entry& e : matchTable.Neighbours(i)) {
            std::set<int> seen;
            MatchPairs kept;
            int removed = 0;
            for (const auto& p : e.matches) {
                if (seen.insert(p.second).second)
                    kept.push_back(p);
                else
                    ++removed;
            }
            e.matches.swap(kept);
            std::printf("[PruneDoubleMatches] Pruned[%d,%d] = %d / %d\n", i, e.neighbour, removed,
                        removed + int(e.matches.size()));
            if (int(e.matches.size()) < minMatches)
                thin.push_back(e.neighbour);
        }
        for (int j : thin) {
            matchTable.RemoveMatch(i, j);
            std::printf("[PruneDoubleMatches] Removing[%d,%d]\n", i, j);
        }
    }
}

// Images beyond the shorter of n, the image list and counts keep their former count. ComputeTracks
// sizes its visited flags from these values and rejects features outside them, so the counts must
// be set first.
void SifterApp::SetFeatureCounts(int n, const std::vector<int>& counts)
{
    for (int i = 0; i < std::min(n, imageCount) && size_t(i) < counts.size(); ++i)
        images[size_t(i)].featureCount = std::max(counts[size_t(i)], 0);
}

// The list of the lower-numbered image is authoritative: (5,9) in [2,4] becomes (9,5) in [4,2],
// replacing what was there. A pair stored only under the higher image gets no mirror.
void SifterApp::MakeMatchesSymmetric()
{
    for (int i = 0; i < imageCount; ++i) {
        for (const MatchTable::Entry& e : matchTable.Neighbours(i)) {
            const int a = e.neighbour;
            if (a <= i)
                continue;
            // This may insert into image a's entries, which is harmless to the running loop
            // because a is greater than i.
            MatchPairs& mirror = matchTable.GetMatchList(a, i);
            mirror.clear();
            for (const auto& p : e.matches)
                mirror.emplace_back(p.second, p.first);
        }
    }
}

// Grows each track breadth-first from an unvisited feature, following matches from image to image.
// Matches (3,5) in [0,1] and (5,8) in [1,2] give {0,3}, {1,5}, {2,8}. Links are followed only in
// the direction stored, so MakeMatchesSymmetric should run before this.
void SifterApp::ComputeTracks(int)
{
    for (ImageData& d : images)
        d.visited.assign(size_t(d.featureCount), 0);
    // The lookup below is a binary search on the first feature. The stable sort lets the earliest
    // listed match win when a feature has several.
    for (int i = 0; i < imageCount; ++i)
        for (MatchTable::Entry& e : matchTable.Neighbours(i))
            std::stable_sort(e.matches.begin(), e.matches.end(),
                             [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });

    auto valid = [&](int image, int feature) { return feature >= 0 && feature < images[size_t(image)].featureCount; };
    std::vector<char> touched(static_cast<size_t>(imageCount), 0);
    std::vector<int> touchedList;
    std::vector<TrackData> found;
    for (int l = 0; l < imageCount; ++l) {
        if (matchTable.Neighbours(l).empty())
            continue;
        for (int m = 0; m < images[size_t(l)].featureCount; ++m) {
            if (images[size_t(l)].visited[size_t(m)])
                continue;
            // Resets only the images the previous track reached, which is cheaper than clearing
            // the flags of all images for every seed.
            for (int t : touchedList)
                touched[size_t(t)] = 0;
            touchedList.clear();

            // Stays marked even if the seed finds no partner, so no later track can take it.
            images[size_t(l)].visited[size_t(m)] = 1;
            TrackData observations{{l, m}};
            std::deque<std::pair<int, int>> queue{{l, m}};
            touched[size_t(l)] = 1;
            touchedList.push_back(l);
            while (!queue.empty()) {
                const auto [img, f] = queue.front();
                queue.pop_front();
                for (const MatchTable::Entry& e : matchTable.Neighbours(img)) {
                    const int j = e.neighbour;
                    // A track holds at most one observation per image; the first one reached wins.
                    if (touched[size_t(j)])
                        continue;
                    const auto it = std::lower_bound(e.matches.begin(), e.matches.end(), f,
                                                     [](const std::pair<int, int>& p, int v) { return p.first < v; });
                    if (it == e.matches.end() || it->first != f)
                        continue;
                    const int g = it->second;
                    if (!valid(j, g) || images[size_t(j)].visited[size_t(g)])
                        continue;
                    images[size_t(j)].visited[size_t(g)] = 1;
                    observations.emplace_back(j, g);
                    queue.emplace_back(j, g);
                    // Set only after a feature was accepted, so a rejected candidate leaves image
                    // j open to another path.
                    touched[size_t(j)] = 1;
                    touchedList.push_back(j);
                }
            }
            if (observations.size() >= 2)
                found.push_back(std::move(observations));
        }
    }
    tracks.swap(found);
    std::printf("[SifterApp::ComputeTracks] Done!\n");
}

// Joins tracks that observe exactly the same position in the same image under different feature
// numbers, then resolves images seen more than once in a joined track.
void MergeCoincidentTracks(std::vector<TrackData>& tracks, const std::vector<ImageFeatures>& features)
{
    // Union-find over the tracks; a root is its set's smallest track number.
    std::vector<size_t> parent(tracks.size());
    for (size_t t = 0; t < parent.size(); ++t)
        parent[t] = t;
    auto root = [&parent](size_t t) {
        // Path halving: each step also points the node at its grandparent, keeping later lookups
        // short.
        while (parent[t] != t)
            t = parent[t] = parent[parent[t]];
        return t;
    };
    using Position = std::tuple<int, float, float>;
    auto positionOf = [&features](const std::pair<int, int>& o, Position& p) {
        const auto [image, feature] = o;
        // Observations without a known keypoint have no position and so cannot link tracks.
        if (image < 0 || size_t(image) >= features.size() || feature < 0 ||
            size_t(feature) >= features[size_t(image)].keys.size())
            return false;
        const GpuKeypoint& k = features[size_t(image)].keys[size_t(feature)];
        p = Position{image, k.x, k.y};
        return true;
    };
    std::map<Position, size_t> owner;
    bool merged = false;
    for (size_t t = 0; t < tracks.size(); ++t)
        for (const auto& o : tracks[t]) {
            Position p;
            if (!positionOf(o, p))
                continue;
            // emplace keeps the first track seen at a position; later ones are united with it.
            const auto [it, fresh] = owner.emplace(p, t);
            if (fresh)
                continue;
            const size_t a = root(it->second), b = root(t);
            if (a != b) {
                parent[std::max(a, b)] = std::min(a, b);
                merged = true;
            }
        }
    // Without a merge the tracks stay exactly as they came, and the per-image check below is not
    // applied.
    if (!merged)
        return;
    // Ordered by root, so joined tracks appear in the order of their lowest track number.
    std::map<size_t, TrackData> groups;
    for (size_t t = 0; t < tracks.size(); ++t) {
        TrackData& g = groups[root(t)];
        g.insert(g.end(), tracks[t].begin(), tracks[t].end());
    }
    std::vector<TrackData> out;
    for (auto& [first, observations] : groups) {
        (void)first;
        // Per image: one observation when its positions agree, none when not.
        std::map<int, std::vector<size_t>> byImage;
        for (size_t k = 0; k < observations.size(); ++k)
            byImage[observations[k].first].push_back(k);
        // Indices in a set come out ascending, which restores the order of observation that
        // grouping by image lost.
        std::set<size_t> keep;
        for (const auto& [image, ks] : byImage) {
            (void)image;
            bool agree = true;
            Position p0;
            const bool known = positionOf(observations[ks[0]], p0);
            for (size_t k : ks) {
                Position p;
                agree = agree && known && positionOf(observations[k], p) && p == p0;
            }
            // A lone observation stays even with an unknown position. Two at (10,20) leave the
            // first; one at (10,20) and one at (11,20) drop the image from the track.
            if (ks.size() == 1 || agree)
                keep.insert(ks[0]);
        }
        TrackData track;
        for (size_t k : keep)
            track.push_back(observations[k]);
        if (track.size() >= 2)
            out.push_back(std::move(track));
    }
    tracks.swap(out);
}

namespace {

std::vector<CString> listFiles(const CString& folder, const char* pattern)
{
    std::vector<CString> out;
    // An empty folder would otherwise list the file system's root.
    if (folder.IsEmpty()) {
        AfxMessageBox("传进来的路径为空", MB_OK);
        return out;
    }
    CFileFind finder;
    bool more = finder.FindFile(fastpair::InFolder(folder, pattern));
    while (more) {
        // FindNextFile must run before the finder's accessors are valid. Its result tells whether
        // another file follows, so the last file is still handled after it returns false.
        more = finder.FindNextFile();
        if (!finder.IsDots() && !finder.IsDirectory())
            out.push_back(finder.GetFilePath());
    }
    return out;
}

} // namespace

std::vector<CString> ListTxtFiles(CString folder) { return listFiles(folder, "*.txt"); }
// Differs from the next listing only in the case of the pattern; LoadIndexFiles goes through the
// lower-case one.
std::vector<CString> ListIndexFiles(CString folder) { return listFiles(folder, "*.Index"); }
std::vector<CString> ListIndexFilesLower(CString folder) { return listFiles(folder, "*.index"); }
