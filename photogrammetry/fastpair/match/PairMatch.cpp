// Pair choice, descriptor matching, filters and the pair files.
#include "fastpair/PairMatch.h"

#include "MatchFiles.h"
#include "SiftObjects.h"

#include "compat/files.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace fastpair;

// Looks only at images after i, so a pair is met once, with the smaller index first, and the last
// image has no candidates. Without positions every later image is chosen; with them only the
// nearest kNearestCandidates are.
std::vector<int> Fun_ChooseCandidates(std::vector<ListFormat>& list, int i, bool hasPos)
{
    std::vector<int> chosen;
    const int n = int(list.size());
    if (!hasPos) {
        for (int j = i + 1; j < n; ++j)
            chosen.push_back(j);
        return chosen;
    }
    std::vector<ListFormat> candidates;
    for (int j = i + 1; j < n; ++j) {
        // r refers to the caller's row, so distance and listIndex are overwritten there for each
        // new i. The distance is taken in plan and ignores Z: (0,0) and (3,4) are 5 apart.
        ListFormat& r = list[size_t(j)];
        r.distance = std::sqrt((r.X - list[size_t(i)].X) * (r.X - list[size_t(i)].X) +
                               (r.Y - list[size_t(i)].Y) * (r.Y - list[size_t(i)].Y));
        r.listIndex = j;
        candidates.push_back(r);
    }
    // A stable sort keeps list order between equally distant images, so the choice is the same
    // from run to run.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ListFormat& a, const ListFormat& b) { return a.distance < b.distance; });
    // After sorting, the place in candidates no longer tells the image; listIndex leads back to
    // the row in list.
    for (size_t k = 0; k < candidates.size() && k < size_t(kNearestCandidates); ++k)
        chosen.push_back(candidates[k].listIndex);
    return chosen;
}

void Fun_MatchNearestImages(std::vector<ListFormat>& list, ListFormat, int i, const std::vector<ImageFeatures>& features,
                            CString matchDir)
{
    for (int j : Fun_ChooseCandidates(list, i, true))
        Fun_MatchPair(list, i, j, features, matchDir);
}

void Fun_MatchLaterImages(std::vector<ListFormat>& list, ListFormat, int i, const std::vector<ImageFeatures>& features,
                          CString matchDir)
{
    for (int j : Fun_ChooseCandidates(list, i, false))
        Fun_MatchPair(list, i, j, features, matchDir);
}

// The order of a and b is part of the name: A&&B and B&&A are different files.
// Fun_RefineImageMatches takes the name apart at the ampersands and swaps the ending to reach the
// .txt file, so both path builders must keep the same pattern.
CString PairIndexPath(CString matchDir, CString a, CString b)
{
    return InFolder(matchDir, FileNameOf(a) + "&&" + FileNameOf(b) + ".Index");
}

CString PairMatchPath(CString matchDir, CString a, CString b)
{
    return InFolder(matchDir, FileNameOf(a) + "&&" + FileNameOf(b) + ".txt");
}

// Matches one pair unless an earlier run has already finished it. A pair that failed the filters
// has no .Index file and is therefore tried again on the next run. An index outside list or
// features is passed over silently.
void Fun_MatchPair(const std::vector<ListFormat>& list, int i, int j, const std::vector<ImageFeatures>& features,
                   CString matchDir)
{
    if (i < 0 || j < 0 || size_t(i) >= list.size() || size_t(j) >= list.size() || size_t(i) >= features.size() ||
        size_t(j) >= features.size())
        return;
    const CString indexPath = PairIndexPath(matchDir, list[size_t(i)].imagePath, list[size_t(j)].imagePath);
    if (compat::FileExists(indexPath))
        return;
    std::vector<DoubCpoint> matches;
    Fun_GpuMatchPair(features[size_t(i)], features[size_t(j)], matches);
    Fun_KeepPairMatches(matches, indexPath, PairMatchPath(matchDir, list[size_t(i)].imagePath, list[size_t(j)].imagePath),
                        i, j);
}

// Close matches go first, because RANSAC counts supporters and a dense cluster would otherwise
// weigh more than its one place deserves. Mode 1 adds the homography test to the epipolar one.
bool Fun_FilterPairMatches(std::vector<DoubCpoint>& matches)
{
    Fun_RemoveCloseMatches(matches, kCloseMatchRadius);
    Fun_FilterMatchesRansac(matches, kEpipolarThreshold, 1);
    return int(matches.size()) >= kMinPairMatches;
}

// Thins matches in place, so the caller sees the filtered list even on false. A rejected pair
// writes neither file.
bool Fun_KeepPairMatches(std::vector<DoubCpoint>& matches, CString indexPath, CString matchPath, int first, int second)
{
    if (!Fun_FilterPairMatches(matches))
        return false;
    // The .Index file marks the pair as done, so it is written last.
    return Write_MatchFile(matchPath, matches, first, second) && Write_IndexFile(indexPath, matches, first, second);
}

// False means that the matcher could not be opened; a pair without any match still gives true with
// an empty list.
bool Fun_GpuMatchPair(const ImageFeatures& first, const ImageFeatures& second, std::vector<DoubCpoint>& matches)
{
    matches.clear();
    SiftObjects sift;
    if (!OpenSift(sift, kPairMatcherCapacity))
        return false;
    sift.matcher->VerifyContextGL();
    // Takes the smallest of the stated count, the keys held and the whole descriptors held, so
    // neither the upload nor the lookup below runs past a vector. A count of 500 with 480 keys and
    // 490 descriptors gives 480.
    const int n1 = std::min(first.count, int(std::min(first.keys.size(), first.descriptors.size() / kGpuDescriptorLength)));
    const int n2 = std::min(second.count, int(std::min(second.keys.size(), second.descriptors.size() / kGpuDescriptorLength)));
    sift.matcher->SetDescriptors(0, n1, first.descriptors.data(), -1);
    sift.matcher->SetDescriptors(1, n2, second.descriptors.data(), -1);
    // Room for one index pair per feature of the first image, which is enough because matching is
    // mutual and uses each feature at most once.
    std::vector<int> buffer(static_cast<size_t>(std::max(n1, 1)) * 2);
    const int m = n1 > 0 && n2 > 0
                      ? sift.matcher->GetSiftMatch(n1, reinterpret_cast<int(*)[2]>(buffer.data()), 0.7f, 0.7f, 1)
                      : 0;
    for (int k = 0; k < m; ++k) {
        const GpuKeypoint& a = first.keys[size_t(buffer[size_t(2 * k)])];
        const GpuKeypoint& b = second.keys[size_t(buffer[size_t(2 * k + 1)])];
        DoubCpoint d;
        d.x1 = a.x;
        d.y1 = a.y;
        d.x2 = b.x;
        d.y2 = b.y;
        // The numbers stored are the keypoints' own index fields, not their places in the match
        // buffer. They are what the .Index file carries on to the tracks.
        d.key1 = int(a.index);
        d.key2 = int(b.index);
        matches.push_back(d);
    }
    sift.extractor->DestroyContextGL();
    return true;
}

// Drops a match when an earlier one lies nearer than radius in both images; the earlier one stays,
// so the order of the list matters. With radius 5, (10,10)-(50,50) removes (12,11)-(51,52), about
// 2.2 away on either side, but not (12,11)-(80,50). A distance equal to the radius is kept.
void Fun_RemoveCloseMatches(std::vector<DoubCpoint>& matches, int radius)
{
    if (matches.size() < 2)
        return;
    auto dist = [](double ax, double ay, double bx, double by) {
        const float dx = float(ax - bx), dy = float(ay - by);
        return std::sqrt(dx * dx + dy * dy);
    };
    for (size_t i = 0; i + 1 < matches.size(); ++i) {
        for (size_t j = i + 1; j < matches.size();) {
            const DoubCpoint& a = matches[i];
            const DoubCpoint& b = matches[j];
            // After an erase the next match slides into place j, so j advances only when nothing
            // was removed.
            if (dist(a.x1, a.y1, b.x1, b.y1) < float(radius) && dist(a.x2, a.y2, b.x2, b.y2) < float(radius))
                matches.erase(matches.begin() + long(j));
            else
                ++j;
        }
    }
}

// Mode 0 keeps the epipolar inliers, mode 1 also asks for agreement with one homography, and other
// modes change nothing. With fewer than ten matches or ten inliers the list stays as it was, and
// the caller's own minimum decides.
void Fun_FilterMatchesRansac(std::vector<DoubCpoint>& matches, int threshold, int mode)
{
    constexpr size_t kMinimum = 10;
    if (matches.size() < kMinimum)
        return;
    std::vector<cv::Point2f> p1, p2;
    for (const DoubCpoint& m : matches) {
        p1.emplace_back(float(m.x1), float(m.y1));
        p2.emplace_back(float(m.x2), float(m.y2));
    }
    std::vector<DoubCpoint> inliers;
    std::vector<cv::Point2f> q1, q2;
    try {
        std::vector<uchar> status;
        // Threshold is the largest distance in pixels from the epipolar line, and status gets one
        // entry per match.
        const cv::Mat f = cv::findFundamentalMat(p1, p2, cv::FM_RANSAC, double(threshold), 0.95, status);
        if (f.empty() || status.size() != matches.size())
            return;
        // inliers, q1 and q2 grow together, so the homography mask further down indexes inliers
        // and not matches.
        for (size_t k = 0; k < matches.size(); ++k)
            if (status[k] == 1) {
                inliers.push_back(matches[k]);
                q1.push_back(p1[k]);
                q2.push_back(p2[k]);
            }
        if (inliers.size() < kMinimum)
            return;
        if (mode == 0) {
            matches.swap(inliers);
            return;
        }
        if (mode != 1)
            return;
        std::vector<uchar> mask;
        // The least-median method derives its own inlier limit; the 10.0 is used by the RANSAC
        // methods and has no effect here.
        const cv::Mat h = cv::findHomography(q1, q2, cv::LMEDS, 10.0, mask);
        if (h.empty() || mask.size() != inliers.size()) {
            matches.swap(inliers);   // no homography: the epipolar test alone
            return;
        }
        // This list may fall below ten entries; no further minimum is applied here.
        std::vector<DoubCpoint> kept;
        for (size_t k = 0; k < inliers.size(); ++k)
            if (mask[k] == 1)
                kept.push_back(inliers[k]);
        matches.swap(kept);
    } catch (const cv::Exception&) {
        // Degenerate point sets leave the list as it was.
    }
}

namespace {

template <class T>
void put(std::vector<unsigned char>& out, T value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    // Copies bytes in the host's order. A plain assignment would not do, since the doubles of a
    // match file start behind a 12-byte header and need not be aligned.
    std::memcpy(out.data() + at, &value, sizeof(T));
}

template <class T>
T take(const unsigned char*& in)
{
    // Has no bounds check: the caller must know that sizeof(T) bytes remain, which the exact
    // length test in readPairFile ensures for the two readers.
    T value;
    std::memcpy(&value, in, sizeof(T));
    in += sizeof(T);
    return value;
}

// Reads a whole pair file whose records have `recordBytes` each.
bool readPairFile(const CString& path, size_t recordBytes, int& first, int& second, std::vector<unsigned char>& body,
                  int& count)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary))
        return false;
    int32_t header[3];
    if (file.Read(header, sizeof header) != sizeof header || header[2] < 0)
        return false;
    // The file must be exactly as long as its count says: 20 records of 8 bytes need 12 + 160 =
    // 172 bytes. The sum is done in 64 bits so that a large count cannot overflow, and it comes
    // before body is sized by that count.
    const int64_t length = file.GetLength();
    if (length != int64_t(sizeof header) + int64_t(header[2]) * int64_t(recordBytes))
        return false;
    body.resize(size_t(header[2]) * recordBytes);
    if (file.Read(body.data(), body.size()) != body.size())
        return false;
    // The outputs are set only after everything was read, so a failed read leaves the caller's
    // values alone.
    first = header[0];
    second = header[1];
    count = header[2];
    return true;
}

// Writes three 32-bit integers in the order readPairFile expects them; both sides must change
// together.
std::vector<unsigned char> pairHeader(int first, int second, size_t count)
{
    std::vector<unsigned char> out;
    put<int32_t>(out, first);
    put<int32_t>(out, second);
    put<int32_t>(out, int32_t(count));
    return out;
}

} // namespace

// Each record is 8 bytes, two feature numbers, the size Read_IndexFile passes on.
bool Write_IndexFile(CString path, const std::vector<DoubCpoint>& matches, int first, int second)
{
    std::vector<unsigned char> out = pairHeader(first, second, matches.size());
    for (const DoubCpoint& m : matches) {
        put<int32_t>(out, m.key1);
        put<int32_t>(out, m.key2);
    }
    return WriteWholeFile(path, out.data(), out.size());
}

// Each record is 32 bytes, four doubles. Feature numbers are not stored here, so Read_MatchFile
// can give back coordinates only.
bool Write_MatchFile(CString path, const std::vector<DoubCpoint>& matches, int first, int second)
{
    std::vector<unsigned char> out = pairHeader(first, second, matches.size());
    for (const DoubCpoint& m : matches) {
        put<double>(out, m.x1);
        put<double>(out, m.y1);
        put<double>(out, m.x2);
        put<double>(out, m.y2);
    }
    return WriteWholeFile(path, out.data(), out.size());
}

bool Read_IndexFile(CString path, int& first, int& second, std::vector<std::pair<int, int>>& keys)
{
    std::vector<unsigned char> body;
    int count = 0;
    if (!readPairFile(path, 8, first, second, body, count))
        return false;
    // Cleared only after a good read; on failure the caller keeps its old keys.
    keys.clear();
    const unsigned char* in = body.data();
    for (int k = 0; k < count; ++k) {
        const int a = take<int32_t>(in);
        const int b = take<int32_t>(in);
        keys.emplace_back(a, b);
    }
    return true;
}

bool Read_MatchFile(CString path, int& first, int& second, std::vector<DoubCpoint>& matches)
{
    std::vector<unsigned char> body;
    int count = 0;
    if (!readPairFile(path, 32, first, second, body, count))
        return false;
    matches.clear();
    const unsigned char* in = body.data();
    for (int k = 0; k < count; ++k) {
        DoubCpoint m;
        m.x1 = take<double>(in);
        m.y1 = take<double>(in);
        m.x2 = take<double>(in);
        m.y2 = take<double>(in);
        matches.push_back(m);
    }
    return true;
}
