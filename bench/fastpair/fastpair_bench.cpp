// fastpair_bench [--work DIR] [--width W] [--height H] [--repeat N]
//
// On a generated block of 3 strips x 5 frames (testing/photoblock):
// 1. extraction: Fastpair's SIFT extraction of an image in memory into its
//    .GPU file beside bare OpenCV SIFT (grey conversion and
//    detectAndCompute with the same feature cap), on one thread, per frame
//    the best of N rounds;
// 2. the whole extraction pass (read, extract, write) beside COLMAP's
//    feature_extractor on the CPU (whole process);
// 3. matching of every pair (Fastpair: descriptor matching, close-match
//    removal, epipolar and homography filter; pairs of 21 matches or more
//    kept) beside COLMAP's exhaustive_matcher on the CPU (whole process,
//    matches kept = inliers of its two-view geometries);
// with, for both, the share of kept matches within 1.5 px of the truth.
// COLMAP's part is skipped when the colmap program is not installed.
#include "fastpair/FeatureFiles.h"
#include "fastpair/ImageRead.h"
#include "fastpair/OrderMatch.h"
#include "fastpair/PairMatch.h"

#include "compat/files.h"

#include "photoblock.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One image of the block, decoded once and then shared by the steps that work in memory. The name
// is both the file name inside the block folder and the key of the image in the truth, so matches
// can be scored by it. The pixels are three bytes each, width * height * 3 in all.
struct Frame
{
    std::string name;
    std::string path;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Tally of matches scored against the truth, used alike for both programs and for their matches
// before and after filtering. The caller counts the pairs, since add sees one match at a time.
struct Kept
{
    size_t pairs = 0, matches = 0, good = 0;
    // Carries the point of image a into image b by the truth and calls the match good when it
    // lands within 1.5 px of the matched point. An offset of (0.6, 0.8) is 1.0 px and good, (1.2,
    // 1.6) is 2.0 px and not. A point that Transfer cannot carry over still counts as a match, so
    // it lowers the share.
    void add(const photoblock::Truth& truth, const std::string& a, const std::string& b, double x1, double y1,
             double x2, double y2)
    {
        double tx, ty;
        if (photoblock::Transfer(truth, a, b, x1, y1, tx, ty) && std::hypot(tx - x2, ty - y2) <= 1.5)
            ++good;
        ++matches;
    }
    // Percentage of good matches; no matches at all gives 0 instead of a division by zero.
    double share() const { return matches ? 100.0 * double(good) / double(matches) : 0.0; }
};

// Runs a shell command quietly and returns what std::system reports, 0 meaning success. In a chain
// joined by && the redirection holds for the last command only.
int run(const std::string& cmd) { return std::system((cmd + " > /dev/null 2>&1").c_str()); }

// COLMAP's kept matches: inliers of each image pair's two-view geometry.
// Its keypoints count from the corner of the first pixel: 0.5 is taken off.
bool colmapKept(const std::string& db, const photoblock::Truth& truth, Kept& kept, Kept& raw)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    // Names and keypoints are loaded first, because the match tables refer to images by id and to
    // keypoints by row number.
    std::map<long long, std::string> names;
    std::map<long long, std::vector<float>> keys;
    std::map<long long, int> cols;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "SELECT image_id, name FROM images", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        names[sqlite3_column_int64(s, 0)] = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    sqlite3_finalize(s);
    sqlite3_prepare_v2(h, "SELECT image_id, rows, cols, data FROM keypoints", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const long long id = sqlite3_column_int64(s, 0);
        const int rows = sqlite3_column_int(s, 1), c = sqlite3_column_int(s, 2);
        const float* data = static_cast<const float*>(sqlite3_column_blob(s, 3));
        // The blob belongs to SQLite and is gone at the next step, so its floats are copied. An
        // image without keypoints gives a null blob and gets no entry here.
        if (data)
            keys[id].assign(data, data + size_t(rows) * size_t(c));
        cols[id] = c;
    }
    sqlite3_finalize(s);
    // The same scoring runs over two tables: the verified inliers go to kept, the matches before
    // verification to raw.
    for (Kept* target : {&kept, &raw}) {
        const char* sql = target == &kept ? "SELECT pair_id, rows, data FROM two_view_geometries WHERE rows > 0"
                                          : "SELECT pair_id, rows, data FROM matches WHERE rows > 0";
        sqlite3_prepare_v2(h, sql, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const long long pair = sqlite3_column_int64(s, 0);
            // COLMAP packs two image ids into one number as id1 * 2147483647 + id2. Ids 3 and 7
            // give 6442450948: the remainder is 7, and the division after taking it off gives back
            // 3.
            const long long id2 = pair % 2147483647LL, id1 = (pair - id2) / 2147483647LL;
            const int rows = sqlite3_column_int(s, 1);
            const uint32_t* m = static_cast<const uint32_t*>(sqlite3_column_blob(s, 2));
            if (!m)
                continue;
            ++target->pairs;
            const auto& k1 = keys[id1];
            const auto& k2 = keys[id2];
            for (int r = 0; r < rows; ++r) {
                // Each match row is two keypoint numbers, one per image. The keypoints lie flat
                // with cols floats apiece, x and y first: with 6 columns, keypoint 10 has its x at
                // 60 and its y at 61.
                const size_t a = size_t(m[2 * r]) * size_t(cols[id1]), b = size_t(m[2 * r + 1]) * size_t(cols[id2]);
                target->add(truth, names[id1], names[id2], k1[a] - 0.5, k1[a + 1] - 0.5, k2[b] - 0.5, k2[b + 1] - 0.5);
            }
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return true;
}

// Prints one line of the table, the ratio being ours over the peer's. A peer value of 0 prints as
// dashes, which is how the COLMAP columns stay empty when it was not run.
void row(const char* what, double ours, double peer, const char* unit)
{
    if (peer > 0)
        std::printf("%-58s %10.2f %10.2f %8.2f  %s\n", what, ours, peer, ours / peer, unit);
    else
        std::printf("%-58s %10.2f %10s %8s  %s\n", what, ours, "-", "-", unit);
}

} // namespace

int main(int argc, char** argv)
{
    std::string work = "/tmp/fastpair_bench";
    int width = 1600, height = 1200, repeat = 3;
    // Options are taken two at a time, a flag and its value, so a last argument without a partner
    // is not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--work")
            work = argv[i + 1];
        else if (a == "--width")
            width = std::atoi(argv[i + 1]);
        else if (a == "--height")
            height = std::atoi(argv[i + 1]);
        else if (a == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: fastpair_bench [--work DIR] [--width W] [--height H] [--repeat N]\n");
            return 2;
        }
    }
    const std::string block = work + "/block";
    // The work folder is deleted with everything in it, so --work must not name a folder whose
    // contents matter. Feature files and COLMAP's database thus start from nothing on every run.
    run("rm -rf '" + work + "' && mkdir -p '" + work + "'");
    std::string log;
    if (!photoblock::Make(block, "--width " + std::to_string(width) + " --height " + std::to_string(height), &log)) {
        std::fprintf(stderr, "the block could not be made:\n%s", log.c_str());
        return 1;
    }
    const photoblock::Truth truth = photoblock::ReadTruth(block);
    std::vector<Frame> frames;
    // Frames follow the order of the truth, and their positions here serve as image numbers in
    // every step below.
    for (const auto& [name, h] : truth) {
        Frame f;
        f.name = name;
        f.path = block + "/" + name;
        CImageRead reader;
        if (!reader.Open(f.path.c_str(), GA_ReadOnly) || reader.GetBandsCount() != 3)
            return 1;
        LOCAL_SIZE whole;
        whole.width = f.width = reader.GetImageXsize();
        whole.height = f.height = reader.GetImageYsize();
        reader.GetImg_NoAlign(whole, whole);
        f.rgb.assign(reader.pData, reader.pData + size_t(f.width) * size_t(f.height) * 3);
        reader.Close();
        frames.push_back(std::move(f));
    }
    std::printf("block: %zu frames of %d x %d; extraction on 1 thread, best of %d rounds; the rest on %d threads\n\n",
                frames.size(), width, height, repeat, cv::getNumThreads());

    // 1. Extraction in memory, on one thread: per frame the best of the
    // rounds, ours and OpenCV's taken in turn (a warm-up round first), so
    // that the load of a shared machine touches both alike.
    const std::string gpuDir = work + "/gpu";
    compat::CreateFolder(gpuDir.c_str());
    const int threads = cv::getNumThreads();
    // Limits OpenCV to one thread for the in-memory comparison; the earlier count is put back
    // after the rounds, before the pass and the matching.
    cv::setNumThreads(1);
    std::vector<double> tOurs(frames.size(), 1e30), tBare(frames.size(), 1e30), tBareAll(frames.size(), 1e30);
    size_t oursFeatures = 0, bareFeatures = 0;
    // Round 0 is the warm-up, so repeat + 1 rounds are run. Its times are dropped, and it alone
    // counts the bare features, so that each frame is counted once.
    for (int r = 0; r <= repeat; ++r) {
        for (size_t k = 0; k < frames.size(); ++k) {
            const Frame& f = frames[k];
            LOCAL_SIZE size;
            size.width = f.width;
            size.height = f.height;
            auto t0 = Clock::now();
            // The timed call includes writing the .GPU file. Each round writes to the same path,
            // and the files are read back below for the matching.
            Fun_ExtractGpuFeatures(f.rgb.data(), size, 3, (gpuDir + "/" + f.name + ".GPU").c_str());
            const double ours = since(t0);
            // A cap of 0 makes OpenCV keep every feature it finds; 8192 is the limit also given to
            // COLMAP.
            for (int cap : {8192, 0}) {
                t0 = Clock::now();
                cv::Mat grey;
                // The matrix wraps the frame's pixels without copying them. Its constructor wants
                // a non-const pointer, but the conversion only reads them.
                cv::cvtColor(cv::Mat(f.height, f.width, CV_8UC3, const_cast<unsigned char*>(f.rgb.data())), grey,
                             cv::COLOR_RGB2GRAY);
                std::vector<cv::KeyPoint> points;
                cv::Mat d;
                cv::SIFT::create(cap)->detectAndCompute(grey, cv::noArray(), points, d);
                const double t = since(t0);
                if (r == 0 && cap)
                    bareFeatures += points.size();
                if (r > 0)
                    (cap ? tBare : tBareAll)[k] = std::min((cap ? tBare : tBareAll)[k], t);
            }
            if (r > 0)
                tOurs[k] = std::min(tOurs[k], ours);
        }
    }
    cv::setNumThreads(threads);
    // The totals add up each frame's own best, which may come from different rounds: 0.30 and 0.28
    // s for one frame and 0.50 and 0.52 s for another give 0.78 s.
    double ours = 0, bare = 0, bareAll = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        ours += tOurs[k];
        bare += tBare[k];
        bareAll += tBareAll[k];
    }
    std::vector<ImageFeatures> features(frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        Fun_ReadGpuFeatures((gpuDir + "/" + frames[k].name + ".GPU").c_str(), features[k], 1);
        oursFeatures += size_t(features[k].count);
    }

    // 2. The extraction pass as the road runs it (read, extract, write).
    std::vector<ListFormat> list;
    for (const Frame& f : frames) {
        ListFormat l;
        l.imagePath = f.path.c_str();
        l.imageName = f.name.c_str();
        list.push_back(l);
    }
    const std::string passDir = work + "/Features/";
    compat::CreateFolder(passDir.c_str());
    int factor = 1;
    // Called before the clock starts, so the reading of sizes is not part of the pass's time; the
    // factor is then handed to the extraction.
    Fun_ReadImageSizes(list, factor);
    auto t0 = Clock::now();
    Fun_ExtractAllFeatures(ProcessInput(), list, passDir.c_str(), factor);
    const double pass = since(t0);

    // 3. Every pair (the descriptor matches are kept aside for the counts).
    std::map<size_t, std::vector<DoubCpoint>> raw;
    Kept oursKept, oursRaw;
    t0 = Clock::now();
    // Each unordered pair is matched once: 15 frames make 105 pairs.
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t j = i + 1; j < frames.size(); ++j) {
            std::vector<DoubCpoint> m;
            Fun_GpuMatchPair(features[i], features[j], m);
            // A copy is kept before the two filters below change m in place. The key holds both
            // frame numbers: with 15 frames, pair (2, 7) is 37, and 37 / 15 and 37 % 15 give 2 and
            // 7 back.
            raw[i * frames.size() + j] = m;
            Fun_RemoveCloseMatches(m, fastpair::kCloseMatchRadius);
            Fun_FilterMatchesRansac(m, fastpair::kEpipolarThreshold, 1);
            // A pair below the minimum adds neither to the pairs nor to the matches kept.
            if (int(m.size()) < fastpair::kMinPairMatches)
                continue;
            ++oursKept.pairs;
            for (const DoubCpoint& d : m)
                oursKept.add(truth, frames[i].name, frames[j].name, d.x1, d.y1, d.x2, d.y2);
        }
    const double matching = since(t0);
    // The descriptor matches are scored after the clock has stopped, so this loop does not count
    // as matching time.
    for (const auto& [key, m] : raw) {
        const size_t i = key / frames.size(), j = key % frames.size();
        // Adds 1 for a pair with at least one descriptor match and 0 for an empty one.
        oursRaw.pairs += !m.empty();
        for (const DoubCpoint& d : m)
            oursRaw.add(truth, frames[i].name, frames[j].name, d.x1, d.y1, d.x2, d.y2);
    }

    // COLMAP on the same frames.
    double colmapExtract = 0, colmapMatch = 0;
    Kept colmap, colmapRaw;
    const bool haveColmap = run("command -v colmap") == 0;
    if (haveColmap) {
        const std::string db = work + "/colmap.db", images = work + "/images.txt";
        // The stream is a temporary that closes at the end of this statement, so the list is
        // complete on disk before COLMAP reads it. It holds bare names, relative to the block
        // folder, which therefore agree with the truth's keys.
        std::ofstream(images) << [&] {
            std::string s;
            for (const Frame& f : frames)
                s += f.name + "\n";
            return s;
        }();
        t0 = Clock::now();
        const int e = run("colmap feature_extractor --database_path '" + db + "' --image_path '" + block +
                          "' --image_list_path '" + images +
                          "' --ImageReader.single_camera 1 --SiftExtraction.use_gpu 0"
                          " --SiftExtraction.max_num_features 8192");
        colmapExtract = since(t0);
        t0 = Clock::now();
        // The matcher works on the features the first command left in the same database, so the
        // order of the two is fixed.
        const int m = run("colmap exhaustive_matcher --database_path '" + db + "' --SiftMatching.use_gpu 0");
        colmapMatch = since(t0);
        // The database is read only when both commands returned 0.
        if (e != 0 || m != 0 || !colmapKept(db, truth, colmap, colmapRaw)) {
            std::fprintf(stderr, "COLMAP did not run through\n");
            return 1;
        }
    } else {
        std::printf("colmap is not installed: its columns are left empty\n\n");
    }

    std::printf("%-58s %10s %10s %8s\n", "", "ours", "peer", "ratio");
    row("extraction in memory, 1 thread, s (peer: bare OpenCV SIFT)", ours, bare, "");
    row("  features (peer: bare OpenCV SIFT)", double(oursFeatures), double(bareFeatures), "");
    // Our time is the same as in the first row; only the peer changes, to SIFT without a cap.
    row("  (bare OpenCV SIFT without the cap), 1 thread, s", ours, bareAll, "");
    row("extraction pass, s (peer: COLMAP, whole process)", pass, colmapExtract, "");
    row("matching all pairs, s (peer: COLMAP, whole process)", matching, colmapMatch, "");
    row("  descriptor matches (peer: before verification)", double(oursRaw.matches), double(colmapRaw.matches), "");
    row("  of which within 1.5 px of the truth, %", oursRaw.share(), colmapRaw.share(), "");
    // Our pairs must reach fastpair::kMinPairMatches, while COLMAP's are those its two-view table
    // lists with at least one inlier.
    row("  pairs kept", double(oursKept.pairs), double(colmap.pairs), "");
    row("  matches kept", double(oursKept.matches), double(colmap.matches), "");
    row("  share within 1.5 px of the truth, %", oursKept.share(), colmap.share(), "");
    return 0;
}
