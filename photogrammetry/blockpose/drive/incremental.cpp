// The incremental orientation: pairs, the initial pair, batches of
// resections with track intersection and bundle runs, and the GPS-supported
// adjustment at the end.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/CText.h"
#include "blockpose/TextRows.h"
#include "common.h"

#include <algorithm>
#include <chrono>

namespace blockpose {

// Grows a block of oriented images batch by batch from a list of image pairs ranked by shared
// points. Computer_Initial_Parameter builds that list, obtains an initial pair and then repeats
// one round: pick pairs with one oriented side, orient the other image, intersect the tracks,
// adjust locally or globally, refresh the plane and the pair states. Those states steer the next
// round, with -1 marking a side still to be oriented, so they must be spread after a run before
// new candidates are picked. Image numbers in a pair index the observation lists throughout.
std::vector<Image_pair_info> BuildPairs(CVoxCube2Sb& self, std::vector<std::vector<PointQFJH>>& lists)
{
    std::vector<Image_pair_info> pairs;
    for (size_t i = 0; i < lists.size(); ++i)
        for (size_t j = i + 1; j < lists.size(); ++j) {
            std::vector<PointQFJH>& a = lists[i];
            std::vector<PointQFJH>& b = lists[j];
            if (a.empty() || b.empty())
                continue;
            Image_pair_info p;
            const int last = int(b.size()) - 1;
            for (size_t k = 0; k < a.size(); ++k) {
                // This test reads only the first and last rows of b, so b must be in point name
                // order.
                if (a[k].pointName < b.front().pointName || b.back().pointName < a[k].pointName)
                    continue;
                const int hit = self.Fun_Search(b, a[k], 0, last);
                if (hit >= 0) {
                    // The two vectors run in parallel: entry n of each is the row of the same
                    // point, in a and in b.
                    p.observationsA.push_back(int(k));
                    p.observationsB.push_back(hit);
                }
            }
            p.commonPoints = int(p.observationsA.size());
            // Nine shared points drop the pair and ten keep it. An image left without a kept pair
            // is not reached by the batch search.
            if (p.commonPoints < 10)
                continue;
            p.imageA = int(i);
            p.imageB = int(j);
            p.cameraA = a.front().cameraName;
            p.cameraB = b.front().cameraName;
            pairs.push_back(std::move(p));
        }
    // Equal counts keep the order of building, so a run repeats exactly.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Image_pair_info& x, const Image_pair_info& y) { return x.commonPoints < y.commonPoints; });
    // The strongest pair stands last, which is why the batch search walks the list from its end.
    return pairs;
}

// Copies the states of each fully oriented pair to every other pair that holds one of its images.
// If (1,2) is oriented, (2,3) gets a state for 2 while 3 stays -1, which makes it a candidate for
// the next batch.
void SpreadStates(std::vector<Image_pair_info>& pairs)
{
    for (const Image_pair_info& p : pairs) {
        // A half-oriented pair must not act as a source, or its -1 would overwrite the state of an
        // oriented image elsewhere.
        if (p.stateA == -1 || p.stateB == -1)
            continue;
        for (Image_pair_info& q : pairs) {
            if (p.imageA == q.imageA)
                q.stateA = p.stateA;
            if (p.imageB == q.imageA)
                q.stateA = p.stateB;
            if (p.imageA == q.imageB)
                q.stateB = p.stateA;
            if (p.imageB == q.imageB)
                q.stateB = p.stateB;
        }
    }
}

// Resets a removed image in every pair that holds it, so it can be picked again through an
// oriented partner.
void MarkRemoved(std::vector<Image_pair_info>& pairs, const std::vector<int>& removed)
{
    for (int r : removed)
        for (Image_pair_info& q : pairs) {
            if (q.imageA == r)
                q.stateA = -1;
            if (q.imageB == r)
                q.stateB = -1;
        }
}

void WritePairStates(const CString& workFolder, const std::vector<Image_pair_info>& pairs,
                     const std::vector<std::vector<PointQFJH>>& lists, bool byIndex)
{
    std::string out;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const Image_pair_info& p = pairs[k];
        if (byIndex) {
            out += CFormat("%d\t%d\t%d\t%d\t%d\t%d\n", int(k), p.imageA, p.imageB, p.commonPoints, p.stateA, p.stateB);
        } else {
            const std::string a = lists[size_t(p.imageA)].empty() ? "" : lists[size_t(p.imageA)].front().imageName.str();
            const std::string b = lists[size_t(p.imageB)].empty() ? "" : lists[size_t(p.imageB)].front().imageName.str();
            out += CFormat("%d\t", int(k)) + a + "\t" + b +
                   CFormat("\t%d\t%d\t%d\n", p.commonPoints, p.stateA, p.stateB);
        }
    }
    WriteTextFile(Join(workFolder, "vec_Imgfor.txt"), out);
}

// Batch size by the number of bundle runs so far.
size_t BatchSize(int runs, size_t images, size_t orientedLastRun)
{
    // The first rounds add one image each, so a small block is adjusted after every addition;
    // later rounds take more.
    if (runs <= 5)
        return 1;
    if (runs <= 10)
        return 2;
    if (runs <= 20)
        return 3;
    if (runs <= 25)
        return 15;
    if (runs <= 30)
        return 30;
    // With 1000 images, 960 oriented exceed the 950 mark and the batch falls from 50 to 30.
    const bool nearlyAll = double(orientedLastRun) > 0.95 * double(images);
    if (images < 2200)
        return nearlyAll ? 30 : 50;
    return nearlyAll ? 40 : 85;
}

// Collects the names of the images a local run works around: each new image of the batch and its
// strongest oriented partners. The set merges partners shared by several new images.
std::set<CString> LocalCameras(const std::vector<Image_pair_info>& pairs,
                               const std::vector<std::vector<Image_pair_info>>& batch,
                               const std::vector<std::vector<PointQFJH>>& lists)
{
    std::set<CString> free;
    auto name = [&](int image) { return lists[size_t(image)].front().imageName; };
    for (const std::vector<Image_pair_info>& inner : batch) {
        const Image_pair_info& step = inner.front();
        // The batch holds copies of the pairs, in which the side at -1 is the new image.
        const int b = step.stateA == -1 ? step.imageA : step.imageB;
        if (lists[size_t(b)].empty())
            continue;
        free.insert(name(b));
        // Oriented partners of the new image by shared points, most first.
        std::vector<std::pair<int, int>> partners;
        // The pair states still date from before the batch, so images added together do not count
        // as each other's partners.
        for (const Image_pair_info& q : pairs) {
            if (q.imageA == b && q.stateB != -1)
                partners.emplace_back(q.commonPoints, q.imageB);
            else if (q.imageB == b && q.stateA != -1)
                partners.emplace_back(q.commonPoints, q.imageA);
        }
        std::stable_sort(partners.begin(), partners.end(),
                         [](const std::pair<int, int>& x, const std::pair<int, int>& y) { return x.first > y.first; });
        for (size_t k = 0; k < partners.size() && k < kLocalNeighbours; ++k)
            if (!lists[size_t(partners[k].second)].empty())
                free.insert(name(partners[k].second));
    }
    return free;
}

} // namespace blockpose

bool CVoxCube2Sb::Computer_Initial_Parameter(std::vector<std::vector<PointQFJH>>& lists, std::vector<PointQFJH>&,
                                             CString pointFile, CString cameraFile, CString projectFile,
                                             CString workFolder, ProgramAdjustment* progress)
{
    using namespace blockpose;
    std::vector<Image_pair_info> pairs = BuildPairs(*this, lists);
    double threshold = 0.5, minimumRound = 1.0;
    int freezeState = 0, pointFileMode = 0;
    float axes[4] = {0, 0, 0, 0};
    double plane[4] = {0, 0, 0, 0};
    double cameraOverride[4] = {0, 0, 0, 0};
    bool sizeFlags[8] = {true, true, true, true, true, true, true, true};
    bool gpsFlag = true, secondPass = false;
    int runs = 0;
    size_t orientedLastRun = 0;
    // Each batch is followed by a local run around its new images; the whole
    // block is adjusted again once it has grown by this share since its last
    // global run (the final adjustment is global as ever).
    constexpr double kGlobalGrowth = 1.2;
    size_t orientedAtGlobal = 0;
    // Counts images by the mark of their first row; empty lists do not count.
    auto oriented = [&lists] {
        return size_t(std::count_if(lists.begin(), lists.end(), [](const std::vector<PointQFJH>& l) {
            return !l.empty() && l.front().orientationMark >= 0;
        }));
    };

    const bool initial = EstimateRelativePose2(pairs, lists, minimumRound, pointFile, cameraFile, projectFile,
                                               workFolder, progress, axes);
    ReadStructionPlane(*this, workFolder, plane);
    if (!initial)
        return true;
    SpreadStates(pairs);
    WritePairStates(workFolder, pairs, lists, false);
    minimumRound = 0.0;
    // The initial block serves as the base against which growth is measured for the first global
    // run.
    orientedLastRun = orientedAtGlobal = oriented();

    for (;;) {
        std::vector<std::vector<Image_pair_info>> batch;
        const auto start = std::chrono::steady_clock::now();
        const size_t s = BatchSize(runs, lists.size(), orientedLastRun);
        for (int P = int(pairs.size()) - 1; P >= 0 && batch.size() < s; --P) {
            const Image_pair_info& pair = pairs[size_t(P)];
            bool added = false;
            // Exactly one side is oriented, so the other can be resected against it.
            if ((pair.stateA == -1) != (pair.stateB == -1)) {
                const int b = pair.stateA == -1 ? pair.imageA : pair.imageB;
                // An image enters a batch once. If its strongest pair fails, a weaker pair may
                // still bring it in during the same search.
                const bool inBatch = std::any_of(batch.begin(), batch.end(), [b](const std::vector<Image_pair_info>& v) {
                    return v.front().imageA == b || v.front().imageB == b;
                });
                if (!inBatch) {
                    std::vector<Image_pair_info> one{pair};
                    one[0].pairNumber = P;
                    // The attempt works on copies, so a failure leaves the block's lists
                    // untouched; on success only the new image's list is taken back.
                    std::vector<std::vector<PointQFJH>> work{lists[size_t(pair.imageA)], lists[size_t(pair.imageB)]};
                    if (Computer_indexi_Pos(one, work, threshold, 0, pointFile, cameraFile, projectFile, workFolder,
                                            progress, plane, cameraOverride)) {
                        batch.push_back(one);
                        lists[size_t(b)] = work[b == pair.imageA ? 0 : 1];
                        added = true;
                    }
                }
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // After two minutes the next candidate that is not added ends the search, so a batch
            // can be smaller than s.
            if (!added && ms > 120000)
                break;
        }
        if (batch.empty()) {
            const bool allOriented = std::all_of(pairs.begin(), pairs.end(), [](const Image_pair_info& p) {
                return p.stateA != -1 && p.stateB != -1;
            });
            // An empty batch first lowers the threshold from 0.5 to 0.35 for the rest of the run;
            // a second empty batch ends the loop.
            if (allOriented || secondPass)
                break;
            threshold = 0.35;
            secondPass = true;
            continue;
        }
        // Intersects the tracks with the new poses before the adjustment, so that the points seen
        // by the new images have coordinates for it.
        QFJH_new(lists, 0.0, plane);
        std::vector<int> removed;
        // With 100 images at the last global run, 100 + 15 stays local, while 110 + 15 passes 120
        // and goes global.
        const bool global = double(orientedLastRun + batch.size()) >= kGlobalGrowth * double(orientedAtGlobal);
        if (global)
            Write_cmr_inpts_adjustment_new(lists, pairs, batch, removed, minimumRound, freezeState, pointFile,
                                           cameraFile, projectFile, workFolder, progress, false, false, pointFileMode,
                                           axes);
        else
            LocalBundleRun(*this, lists, pairs, batch, removed, minimumRound, freezeState, pointFile, cameraFile,
                           projectFile, workFolder, progress, pointFileMode, axes, LocalCameras(pairs, batch, lists));
        orientedLastRun = oriented();
        if (global)
            orientedAtGlobal = orientedLastRun;
        if (orientedLastRun >= 3000 && gpsFlag) {
            double result[5] = {0, 0, 0, 0, 0};
            Control_network_adjustment_GPS(lists, projectFile, pointFile, cameraFile, workFolder, result, true);
            for (int k = 0; k < 4; ++k)
                axes[k] = float(result[k]);
            gpsFlag = false;
        }
        // Each size step from 2000 to 9000 images resets freezeState once. The break allows one
        // step per round, so a jump past two steps resets it in two successive rounds.
        for (int k = 0; k < 8; ++k) {
            const size_t step = size_t(2000 + 1000 * k);
            if (sizeFlags[k] && (k == 7 ? orientedLastRun >= 9001 : orientedLastRun > step)) {
                sizeFlags[k] = false;
                freezeState = 0;
                break;
            }
        }
        ReadStructionPlane(*this, workFolder, plane);
        SpreadStates(pairs);
        // Marking comes after spreading, so -1 is the final state of a removed image.
        MarkRemoved(pairs, removed);
        WritePairStates(workFolder, pairs, lists, false);
        // Removed images can become candidates again, so the number of rounds is capped by the
        // number of pairs. This exit leaves before the final adjustment.
        if (++runs >= int(pairs.size()))
            return true;
    }
    std::string left;
    for (const std::vector<PointQFJH>& l : lists)
        if (!l.empty() && l.front().orientationMark < 0)
            left += " " + l.front().imageName.str();
    if (!left.empty())
        Message("以下影像未能定向:" + left);
    double params[5] = {0, 0, 0, 0, 0};
    // This overload takes no lists and works from the files named here.
    Control_network_adjustment_GPS(projectFile, pointFile, cameraFile, workFolder, params);
    Message("完成");
    return true;
}
