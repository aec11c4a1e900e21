// Tracks from pairwise matches: SifterApp reads every .Index file of a
// match folder, prunes reused features and thin lists, mirrors the lists
// and joins the matches breadth-first into tracks (one feature per image at
// most). The unordered road then writes one .scp point file per image and
// the .tps tie-point file.
#pragma once

#include "fastpair/FeatureFiles.h"
#include "fastpair/Records.h"

#include <utility>
#include <vector>

// (feature number in image i, feature number in image j)
using MatchPairs = std::vector<std::pair<int, int>>;
// (image index, feature number) observations of one ground point.
using TrackData = std::vector<std::pair<int, int>>;

// Per image, its neighbour entries sorted by neighbour index.
class FASTPAIR_EXPORT MatchTable
{
public:
    struct Entry
    {
        int neighbour = 0;
        MatchPairs matches;
    };

    void Resize(int imageCount);
    int ImageCount() const { return int(m_images.size()); }
    bool Contains(int i, int j) const;
    void SetMatch(int i, int j);                 // adds an empty entry when absent
    MatchPairs& GetMatchList(int i, int j);      // adds the entry when absent
    void AddMatch(int i, int j, std::pair<int, int> pair);
    void ClearMatch(int i, int j);
    void RemoveMatch(int i, int j);
    void Clear();
    const std::vector<Entry>& Neighbours(int i) const { return m_images[size_t(i)]; }
    std::vector<Entry>& Neighbours(int i) { return m_images[size_t(i)]; }

private:
    std::vector<std::vector<Entry>> m_images;
};

struct FASTPAIR_EXPORT ImageData
{
    int featureCount = 0;
    std::vector<char> visited;   // one flag per feature, made by ComputeTracks
};

class FASTPAIR_EXPORT SifterApp
{
public:
    explicit SifterApp(int imageCount);

    // Reads every .Index file of the folder (any letter case), then prunes
    // with 16. Files that cannot be read whole, or whose image indices are
    // not two different images of this run, are skipped with a line on
    // standard output.
    void LoadIndexFiles(CString folder);
    // Per list, a later pair reusing a feature of the second image goes;
    // lists left with fewer than `minMatches` pairs go. Reports on standard
    // output.
    void PruneDoubleMatches(int imageCount, int minMatches);
    void SetFeatureCounts(int imageCount, const std::vector<int>& counts);
    void MakeMatchesSymmetric();
    // Joins matches into tracks (two or more observations each). Feature
    // numbers beyond an image's feature count are ignored.
    void ComputeTracks(int unused);

    int imageCount;
    MatchTable matchTable;
    std::vector<TrackData> tracks;
    std::vector<ImageData> images;
};

// One key point found with several orientations is several features at one
// position, and so may end in several tracks. Tracks that hold the same
// position of one image are merged into the first of them; an image in which
// the merged track then has different positions is left out of it (the
// matches disagree), and a track left with fewer than two images goes.
// Observations whose feature has no key point are taken as they are.
FASTPAIR_EXPORT void MergeCoincidentTracks(std::vector<TrackData>& tracks,
                                           const std::vector<ImageFeatures>& features);

// Full paths of the files of a folder matching "*.txt", "*.Index" and
// "*.index" (the extension compared without regard to case). An empty
// folder text shows "传进来的路径为空" and lists nothing.
FASTPAIR_EXPORT std::vector<CString> ListTxtFiles(CString folder);
FASTPAIR_EXPORT std::vector<CString> ListIndexFiles(CString folder);
FASTPAIR_EXPORT std::vector<CString> ListIndexFilesLower(CString folder);

// Builds the tracks of the match folder (coincident tracks merged) and
// appends, per image, one line
// "track\tx\ty\t0\tsize" for every track it is in to point folder + image
// stem + ".scp" (positions times `factor`: full-resolution pixels). Track
// names count from `firstTrack`.
FASTPAIR_EXPORT void Fun_WriteTrackPoints(int imageCount, const std::vector<ListFormat>& list,
                                          const std::vector<ImageFeatures>& features, CString matchDir, int factor,
                                          CString instripDir, int firstTrack);
