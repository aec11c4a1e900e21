// The strip road's matching stage: pairs within and between strips.
#include "fastpair/StripMatch.h"

#include "fastpair/OrderMatch.h"
#include "fastpair/PairMatch.h"
#include "fastpair/RefineMatches.h"

#include "MatchFiles.h"

#include "compat/files.h"

#include <cmath>

using namespace fastpair;

namespace {

// Finds tie points between neighbouring images of a strip and between each strip and the next, and
// leaves them in pair files. Fun_MatchStrips reads the sizes, extracts features to files, splits
// the list into strips and then matches; the matching steps load those feature files, so
// extraction has to come first. Coordinates are matched in reduced pixels, and matchAndFilter
// multiplies them by the reduction factor before anything is written. Pair files that exist
// already are reused.
std::vector<ImageFeatures> loadFeatures(const std::vector<ListFormat>& strip, const CString& featuresDir)
{
    std::vector<ImageFeatures> features(strip.size());
    for (size_t i = 0; i < strip.size(); ++i)
        Fun_ReadGpuFeatures(GpuFilePath(featuresDir, strip[i].imagePath), features[i], 1);
    return features;
}

double planarDistance(const ListFormat& a, const ListFormat& b)
{
    return std::sqrt((b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y));
}

// Matches two images' features, filters them, and when enough remain puts
// them in full-resolution pixels; false when too few remain.
bool matchAndFilter(const ImageFeatures& a, const ImageFeatures& b, double factor, std::vector<DoubCpoint>& matches)
{
    // The filter sees reduced pixels, so its limits apply at that scale. With factor 4 a point at
    // 150.5 becomes 602. After a false return the list is still unscaled and must not be used.
    Fun_GpuMatchPair(a, b, matches);
    if (!Fun_FilterPairMatches(matches))
        return false;
    for (DoubCpoint& m : matches) {
        m.x1 *= factor;
        m.y1 *= factor;
        m.x2 *= factor;
        m.y2 *= factor;
    }
    return true;
}

} // namespace

double Fun_MatchStrips(ProcessInput input, std::vector<ListFormat>& list, CString featuresDir, CString matchDir,
                       CString betDir, BetStripLists& betLists, StripList& strips)
{
    int factor = 1;
    betLists.clear();
    if (!Fun_ReadImageSizes(list, factor))
        return double(factor);
    Fun_ExtractAllFeatures(input, list, featuresDir, factor);
    strips.clear();
    // strips takes copies of the records, so the list must be complete before the split.
    Fun_SplitStrips(list, strips);
    for (std::vector<ListFormat>& strip : strips)
        Fun_MatchInStrip(input, strip, featuresDir, matchDir, double(factor));
    if (strips.size() > 1)
        betLists = Fun_MatchBetStrips(input, strips, featuresDir, betDir, double(factor));
    return double(factor);
}

// Starts a strip wherever stripId differs from the record before, so ids 1, 1, 2, 1 give three
// strips. It appends, which is why Fun_MatchStrips clears strips first.
void Fun_SplitStrips(const std::vector<ListFormat>& list, StripList& strips)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (i == 0 || list[i].stripId != list[i - 1].stripId)
            strips.emplace_back();
        strips.back().push_back(list[i]);
    }
}

void Fun_MatchInStrip(ProcessInput input, std::vector<ListFormat>& strip, CString featuresDir, CString matchDir,
                      double factor)
{
    const std::vector<ImageFeatures> features = loadFeatures(strip, featuresDir);
    for (size_t i = 0; i < strip.size(); ++i) {
        AddStatusLine(input, strip[i].imagePath + "正在匹配");
        Fun_MatchInStripPair(strip, strip[i], int(i), features, matchDir, factor);
        AddStatusLineAndSelect(input, strip[i].imagePath + "匹配完成");
    }
}

void Fun_MatchInStripPair(std::vector<ListFormat>& strip, ListFormat record, int i,
                          const std::vector<ImageFeatures>& features, CString matchDir, double factor)
{
    if (i < 0 || size_t(i) + 1 >= strip.size() || size_t(i) + 1 >= features.size())
        return;
    ListFormat& b = strip[size_t(i) + 1];
    // Set before the file test, so that the strip gets its distances and indices on a run that
    // reuses pair files too.
    b.distance = planarDistance(record, b);
    b.listIndex = i + 1;
    const CString path = PairMatchPath(matchDir, record.imagePath, b.imagePath);
    if (compat::FileExists(path))
        return;
    const int j = b.listIndex;
    std::vector<DoubCpoint> matches;
    // With too few pairs no file is written, and Fun_ChainStripImages then takes the identity for
    // this link.
    if (!matchAndFilter(features[size_t(i)], features[size_t(j)], factor, matches))
        return;
    Fun_RefinePairLsm(record, b, matches);
    Write_MatchFile(path, matches, i, j);
}

BetStripLists Fun_MatchBetStrips(ProcessInput input, const StripList& strips, CString featuresDir, CString betDir,
                                 double factor)
{
    BetStripLists lists;
    // Entry k joins strips k and k + 1, which is how Fun_BlockLayout finds it; n strips give n - 1
    // entries.
    for (size_t k = 0; k + 1 < strips.size(); ++k)
        lists.push_back(Fun_MatchBetStripPair(input, strips[k], strips[k + 1], featuresDir, betDir, factor));
    return lists;
}

std::vector<CString> Fun_MatchBetStripPair(ProcessInput input, const std::vector<ListFormat>& stripK,
                                           const std::vector<ListFormat>& stripNext, CString featuresDir,
                                           CString betDir, double factor)
{
    const std::vector<ImageFeatures> fk = loadFeatures(stripK, featuresDir), fn = loadFeatures(stripNext, featuresDir);
    std::vector<CString> paths;
    for (size_t i = 0; i < stripK.size(); ++i) {
        AddStatusLine(input, stripK[i].imagePath + "正在匹配");
        const CString path = Fun_MatchBetStripImage(stripNext, stripK[i], int(i), fk, fn, betDir, factor);
        AddStatusLineAndSelect(input, stripK[i].imagePath + "匹配完成");
        paths.push_back(path);
    }
    return paths;
}

CString Fun_MatchBetStripImage(const std::vector<ListFormat>& stripNext, ListFormat record, int i,
                               const std::vector<ImageFeatures>& featuresK,
                               const std::vector<ImageFeatures>& featuresNext, CString betDir, double factor)
{
    // A partner has to be nearer than kNoPartner; otherwise j stays negative and an empty path
    // marks the image as having none. Of two equally near images the first wins, as the test is
    // strict.
    double best = kNoPartner;
    int j = -99;
    for (size_t n = 0; n < stripNext.size(); ++n) {
        const double d = planarDistance(record, stripNext[n]);
        if (d < best) {
            best = d;
            j = int(n);
        }
    }
    if (j < 0)
        return CString();
    const CString path = PairMatchPath(betDir, record.imagePath, stripNext[size_t(j)].imagePath);
    const CString companion = path.Left(path.ReverseFind('.')) + "Trans.txt";
    // The companion goes even when the pair file is reused, since Fun_TransBetStripSide would take
    // its points as already transformed.
    if (compat::FileExists(companion))
        compat::DeleteFile(companion);
    if (compat::FileExists(path))
        return path;
    std::vector<DoubCpoint> matches;
    if (size_t(i) < featuresK.size() && size_t(j) < featuresNext.size() &&
        matchAndFilter(featuresK[size_t(i)], featuresNext[size_t(j)], factor, matches))
        Write_MatchFile(path, matches, i, j);
    // The path comes back even when no file was written; its readers then find no points.
    return path;
}
