// Bundle runs with error-point removal: the block's observations go to the
// exchange files, the adjuster runs up to ten rounds, images that do not fit
// leave the block and the run starts over, and the adjusted poses and points
// come back into the per-image lists.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/ErrorRemoval.h"
#include "blockpose/OrientationRows.h"
#include "blockpose/ProjectFiles.h"
#include "blockpose/TextRows.h"
#include "bundler/bundler.h"
#include "common.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace {

using Lists = std::vector<std::vector<PointQFJH>>;

// What sets the three entry points apart; bundleRun does the rest the same way for them.
struct RunKind
{
    // Once this many images count as already adjusted, they are frozen and handed to the adjuster
    // as fixed cameras.
    size_t freezeThreshold;
    bool withOffsetWriter;             // WirteSbaPt_new1 and the position table
    const std::set<CString>* free = nullptr;   // a local run: only these cameras move
};

// Finds an image's list by the name in its first observation; -1 when no list that still has
// observations carries it.
int listOf(const Lists& lists, const CString& image)
{
    for (size_t i = 0; i < lists.size(); ++i)
        if (!lists[i].empty() && lists[i].front().imageName == image)
            return int(i);
    return -1;
}

// The counter goes up on every observation of the image, so later tests can read it from the first
// one alone.
void dropImage(std::vector<PointQFJH>& list, int PointQFJH::*counter)
{
    for (PointQFJH& o : list) {
        o.status = kStatusNone;
        o.orientationMark = kPoseNotSet;
        ++(o.*counter);
    }
}

// removed asks for a fresh start without the dropped images. spared says that an image failed the
// ratio test but stays, because it has been dropped too often already.
struct CheckResult
{
    bool removed = false;
    bool spared = false;
};

// The image check after rounds 0 and 1.
CheckResult checkImages(Lists& lists, const std::vector<std::vector<Image_pair_info>>& stepPairs,
                        std::vector<int>& removed, const CString& ratioFile)
{
    CheckResult r;
    std::vector<ErrorRatio> ratios;
    blockpose::ReadErrorRatioFile(ratioFile, ratios);
    // Without ratio rows there is nothing to judge, and the round counts as passed.
    if (ratios.empty())
        return r;
    std::vector<int> low, high;
    // For a single step, images with at most three good points are dropped first. The ratio test
    // runs only when there are none, so one start does not remove images for both reasons.
    if (stepPairs.size() == 1) {
        for (const ErrorRatio& e : ratios) {
            const int i = listOf(lists, e.imageName);
            if (i >= 0 && e.good <= 3)
                low.push_back(i);
        }
        if (low.empty())
            for (const ErrorRatio& e : ratios) {
                const int i = listOf(lists, e.imageName);
                if (i < 0 || e.ratio < 15)
                    continue;
                // An image already dropped twice for its ratio is kept, which stops it from being
                // taken out and brought back without end.
                if (lists[size_t(i)].front().ratioRemovals >= 2)
                    r.spared = true;
                else
                    high.push_back(i);
            }
        for (int i : low) {
            removed.push_back(i);
            dropImage(lists[size_t(i)], &PointQFJH::lowCountRemovals);
        }
        for (int i : high) {
            removed.push_back(i);
            dropImage(lists[size_t(i)], &PointQFJH::ratioRemovals);
        }
        r.removed = !low.empty() || !high.empty();
        return r;
    }
    std::vector<int> collected;
    bool pending = false;
    for (const ErrorRatio& e : ratios) {
        const int i = listOf(lists, e.imageName);
        if (i < 0 || e.ratio < 15)
            continue;
        // With several steps the limit is looser: an image is spared only after four drops.
        // Low-count drops add to the same counter in this branch.
        if (lists[size_t(i)].front().ratioRemovals > 3) {
            r.spared = true;
        } else {
            collected.push_back(i);
            pending = true;
        }
    }
    for (const ErrorRatio& e : ratios) {
        const int i = listOf(lists, e.imageName);
        // pending is settled by now, so images with few good points are handled only when no image
        // was collected for its ratio.
        if (i < 0 || e.good >= 4 || pending)
            continue;
        // This counter goes up on the first observation only. An image is collected on its first
        // three hits; from the fourth on it stays in the run, and the final update in bundleRun
        // clears it.
        if (++lists[size_t(i)].front().lowCountCounter <= 3)
            collected.push_back(i);
    }
    // An image that appears twice in the ratio file would be counted twice by dropImage, so
    // duplicates are removed first.
    std::sort(collected.begin(), collected.end());
    collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
    for (int i : collected) {
        removed.push_back(i);
        dropImage(lists[size_t(i)], &PointQFJH::ratioRemovals);
    }
    r.removed = !collected.empty();
    return r;
}

void bundleRun(CVoxCube2Sb& self, Lists& lists, std::vector<Image_pair_info>& pairs,
               std::vector<std::vector<Image_pair_info>>& stepPairs, std::vector<int>& removed, double minimumRound,
               int& freezeState, const CString& pointFile, const CString& cameraFile, const CString& projectFile,
               const CString& W, ProgramAdjustment* progress, bool checkAfterEveryRound, int& pointFileMode,
               const float* axes, RunKind kind)
{
    using namespace blockpose;
    removed.clear();
    // The state at entry is kept because freezeState may change below, and a restart must count
    // images by the same rule as the first start.
    const int S0 = freezeState;
    const CString motionFile = Join(W, "out_motion.txt"), structureFile = Join(W, "out_struction.txt");
    const CString finalFile = Join(W, "out_sbafinal.txt"), errorFile = Join(W, "Error_numpointName.txt");
    const CString ratioFile = Join(W, "Ratio_of_errornum.txt");
    const CString P = ProjectFolder(projectFile);

    std::vector<ErrorNumPoint> errors;
    std::set<CString> frozen;
    std::vector<CString> lostNew;
    std::vector<PointQFJH> block;
    // Each start rebuilds the block, the camera order and the exchange files from lists, since
    // checkImages has changed the marks there. Errors and frozen names of an abandoned start are
    // thrown away.
    for (bool restart = true; restart;) {
        restart = false;
        errors.clear();
        frozen.clear();
        block.clear();
        size_t accepted = 0;
        for (const std::vector<PointQFJH>& list : lists)
            for (const PointQFJH& o : list)
                accepted += o.status == kStatusAccepted ? 1 : 0;
        block.reserve(accepted);
        for (const std::vector<PointQFJH>& list : lists)
            for (const PointQFJH& o : list)
                if (o.status == kStatusAccepted)
                    block.push_back(o);
        std::vector<CString> newNames;
        for (const std::vector<Image_pair_info>& inner : stepPairs) {
            if (inner.empty())
                continue;
            const Image_pair_info& p = inner.front();
            // A state of -1 marks the image this step brings in; the names are kept to see later
            // whether it survived.
            if (p.stateA == -1 && !lists[size_t(p.imageA)].empty())
                newNames.push_back(lists[size_t(p.imageA)].front().imageName);
            if (p.stateB == -1 && !lists[size_t(p.imageB)].empty())
                newNames.push_back(lists[size_t(p.imageB)].front().imageName);
        }
        std::vector<CString> order;
        std::set<CString> adjusted;
        std::set<CString> listed;
        for (const PointQFJH& o : block) {
            // Observations of an image usually follow each other, so comparing with the last name
            // saves most set lookups; the set still catches an image that comes up again later.
            if (order.empty() || order.back() != o.imageName)
                if (listed.insert(o.imageName).second)
                    order.push_back(o.imageName);
            // When nothing was frozen at entry, adjusted and frozen images both count. Afterwards
            // only frozen ones do, so images adjusted since the freeze stay free to move.
            if (S0 == 0 ? (o.orientationMark == kPoseAdjusted || o.orientationMark == kPoseFrozen)
                        : o.orientationMark == kPoseFrozen)
                adjusted.insert(o.imageName);
        }
        size_t F = 0;
        if (adjusted.size() >= kind.freezeThreshold) {
            // The marks change both in lists, so that they outlast this run, and in block, which
            // is a copy and feeds the frozen set just below.
            if (freezeState == 0) {
                for (std::vector<PointQFJH>& list : lists)
                    for (PointQFJH& o : list)
                        if (o.status == kStatusAccepted && o.orientationMark == kPoseAdjusted)
                            o.orientationMark = kPoseFrozen;
                for (PointQFJH& o : block)
                    if (o.orientationMark == kPoseAdjusted)
                        o.orientationMark = kPoseFrozen;
                freezeState = 1;
            }
            for (const PointQFJH& o : block)
                if (o.orientationMark == kPoseFrozen)
                    frozen.insert(o.imageName);
            // The adjuster is told only how many cameras are fixed, so the frozen ones have to
            // come first. The stable partition keeps the order within both groups. F matches the
            // size of frozen, because the adjusted images have just been frozen or were so before.
            std::stable_partition(order.begin(), order.end(), [&](const CString& n) { return frozen.count(n) > 0; });
            F = adjusted.size();
        }
        // Each camera from its image's first block observation.
        std::map<CString, size_t> firstOf;
        for (size_t k = 0; k < block.size(); ++k)
            firstOf.emplace(block[k].imageName, k);
        std::vector<Motion> cameras;
        for (const CString& name : order)
            cameras.push_back(MotionFromObservation(block[firstOf.at(name)]));
        // Worked out anew at each start, so the final update sees the new images missing from the
        // last block.
        lostNew.clear();
        for (const CString& n : newNames)
            if (std::find(order.begin(), order.end(), n) == order.end())
                lostNew.push_back(n);

        // The writers get a copy, so block still holds the original observations for the final
        // update.
        std::vector<PointQFJH> written(block);
        if (kind.withOffsetWriter)
            self.WirteSbaPt_new1(pointFile, written, cameras, pointFileMode, 0);
        else
            self.WirteSbaPt_new(pointFile, written, cameras, pointFileMode, int(F));
        self.WriteSbaCmr_new(cameraFile, written, cameras);

        std::vector<double> table;
        // The table is built only if axes holds something other than zeros; otherwise the adjuster
        // gets a null pointer and no position priors.
        if (kind.withOffsetWriter && axes && (axes[0] != 0 || axes[1] != 0 || axes[2] != 0 || axes[3] != 0)) {
            std::vector<Struction> orpos;
            self.Read_orpos_Data(Join(P, "Adjustment/OrPOS.txt"), orpos);
            const double nan = std::numeric_limits<double>::quiet_NaN();
            for (const Motion& m : cameras) {
                double v[3] = {nan, nan, nan};   // no row: no prior
                for (const Struction& r : orpos)
                    if (r.name == m.imageName) {
                        // axes is a 2 x 2 matrix on the plane coordinates, and Z passes unchanged.
                        // With axes (0, 1, -1, 0) the position (3, 5, 7) becomes (5, -3, 7).
                        v[0] = axes[0] * r.X + axes[1] * r.Y;
                        v[1] = axes[2] * r.X + axes[3] * r.Y;
                        v[2] = r.Z;
                        break;
                    }
                // Three values go in for each camera, found or not, so the table stays in step
                // with cameras.
                table.insert(table.end(), v, v + 3);
            }
        }
        SbaSetInfo settings = DefaultSettings();
        settings.fixedCameraCount = int(F);
        // settings only points into table and held, so both must live until the rounds are over.
        settings.cameraPositions = table.empty() ? nullptr : table.data();
        // A local run holds every camera outside its neighbourhood too, where
        // it stands in the camera file; those keep their marks.
        std::vector<unsigned char> held;
        if (kind.free) {
            // One flag per camera in the order of the camera file, where 1 holds the camera and 0
            // lets it move.
            for (const Motion& m : cameras)
                held.push_back(kind.free->count(m.imageName) ? 0 : 1);
            settings.heldCameras = held.data();
        }
        ReportProgress(&self.GetReporter(), progress, "开始平差\n");

        int passedOver = 0;
        for (int n = 0; n < 10; ++n) {
            settings.round = n;
            const SbaResult result = SbaBundleAdjust(cameraFile, pointFile, nullptr, motionFile, structureFile,
                                                     finalFile, &settings, W);
            CheckResult check;
            // Dropping images makes sense only early, before later rounds build on them. Despite
            // its name, checkAfterEveryRound switches the check off when it is true.
            if (!checkAfterEveryRound && n < 2) {
                check = checkImages(lists, stepPairs, removed, ratioFile);
                if (check.removed) {
                    restart = true;
                    // Leaves the rounds at once, so the outer loop starts over without the dropped
                    // images.
                    break;
                }
            }
            // Only the first round's error rows are kept, and they are read before the error file
            // is passed on to the removal of points. Coming after the image check, this is skipped
            // when round 0 leads to a restart.
            if (n == 0) {
                ReadErrorRows(errorFile, errors);
                self.Fun_DeletErrorPts(pointFile, errorFile);
            }
            // A spared image skips this round's stop test. If that happens in rounds 0 and 1, the
            // run goes on to round 2 at the earliest.
            if (check.spared && passedOver < 2) {
                ++passedOver;
                continue;
            }
            // The adjuster's own stop signal counts only from minimumRound on; without it the loop
            // ends after the tenth round.
            if (n >= minimumRound && result.stop == 1)
                break;
        }
    }

    // Final update.
    self.WriteSbaEo2VxEo_new(motionFile, Join(P, "Adjustment/eo_patbpokhd.eo"), 3, W);
    std::vector<Motion> finalCameras;
    std::vector<Struction> structure;
    ReadMotionRows(motionFile, finalCameras);
    self.Read_Struction_Data(structureFile, structure);
    // In this mode the points reported as extreme are turned into error rows for each of their
    // observations. Their value of 100000 lies above the 9999 limit, so the loop below excludes
    // them like other gross errors.
    if (pointFileMode == 0) {
        std::vector<CString> extreme;
        std::vector<PointQFJH> none;
        self.remove_max_point_rewrite_struction(structureFile, structure, extreme, none);
        for (const PointQFJH& o : block)
            if (std::binary_search(extreme.begin(), extreme.end(), o.pointName))
                for (size_t c = 0; c < finalCameras.size(); ++c)
                    if (finalCameras[c].imageName == o.imageName) {
                        ErrorNumPoint e;
                        e.pointName = o.pointName;
                        e.cameraIndex = int(c);
                        e.errors[0] = e.errors[3] = 100000;
                        errors.push_back(e);
                    }
        structure.clear();
        // The structure is read a second time because the call above works on the file as well,
        // and the poses below must go with what it holds now.
        self.Read_Struction_Data(structureFile, structure);
    }
    for (const ErrorNumPoint& e : errors) {
        // A row counts as a gross error when either value reaches 9999.
        if (e.errors[0] < 9999 && e.errors[3] < 9999)
            continue;
        if (e.cameraIndex < 0 || size_t(e.cameraIndex) >= finalCameras.size())
            continue;
        const int i = listOf(lists, finalCameras[size_t(e.cameraIndex)].imageName);
        if (i < 0)
            continue;
        std::vector<PointQFJH>& list = lists[size_t(i)];
        // Counted again for each error, so exclusions stop once fewer than 40 accepted
        // observations remain: an image with 41 loses two at most.
        const long inBlock = std::count_if(list.begin(), list.end(),
                                           [](const PointQFJH& o) { return o.status == kStatusAccepted; });
        if (inBlock < 40)
            continue;
        PointQFJH key;
        key.pointName = e.pointName;
        // The search gets a key with nothing but the point name filled in.
        const int hit = self.Fun_Search(list, key, 0, int(list.size()) - 1);
        if (hit >= 0)
            list[size_t(hit)].status = kStatusExcluded;
    }
    // Marks both ends of the step's pair; a pair number outside the list is ignored.
    auto setStates = [&](const Image_pair_info& step, int state) {
        if (step.pairNumber >= 0 && size_t(step.pairNumber) < pairs.size())
            pairs[size_t(step.pairNumber)].stateA = pairs[size_t(step.pairNumber)].stateB = state;
    };
    if (stepPairs.size() == 1 && !stepPairs[0].empty()) {
        const Image_pair_info& p = stepPairs[0].front();
        // The image the step added is the one whose state is -1, with B looked at first.
        std::vector<PointQFJH>& image = lists[size_t(p.stateB == -1 ? p.imageB : p.imageA)];
        if (!image.empty()) {
            // An image never dropped for a low count completes its pair. Otherwise the pair stays
            // open for another try, and on the second such run it is closed and removed is
            // emptied, so the caller no longer sees the image as taken out.
            if (image.front().lowCountRemovals == 0) {
                setStates(p, 0);
            } else if (++image.front().repeatCounter >= 2) {
                removed.clear();
                setStates(p, 0);
            }
        }
    } else if (stepPairs.size() >= 2) {
        // All steps are closed first and the lost images reopened afterwards; in the other order
        // the -1 would be overwritten.
        for (const std::vector<Image_pair_info>& inner : stepPairs)
            if (!inner.empty())
                setStates(inner.front(), 0);
        for (const CString& name : lostNew) {
            const int i = listOf(lists, name);
            for (const std::vector<Image_pair_info>& inner : stepPairs) {
                if (inner.empty())
                    continue;
                const Image_pair_info& s = inner.front();
                if (s.imageA != i && s.imageB != i)
                    continue;
                // Only the lost image's side is reopened, and only in the first step that names
                // it. Its observations are reset below, so that it can be oriented from scratch.
                if (s.pairNumber >= 0 && size_t(s.pairNumber) < pairs.size())
                    (s.imageA == i ? pairs[size_t(s.pairNumber)].stateA : pairs[size_t(s.pairNumber)].stateB) = -1;
                break;
            }
            if (i >= 0)
                for (PointQFJH& o : lists[size_t(i)]) {
                    o.status = kStatusNone;
                    o.orientationMark = kPoseNotSet;
                }
        }
    }
    for (const Motion& m : finalCameras) {
        const int i = listOf(lists, m.imageName);
        if (i < 0)
            continue;
        std::vector<PointQFJH>& list = lists[size_t(i)];
        // This is the image that reached its fourth low-count hit in checkImages: it stayed in the
        // adjustment, but its result is thrown away.
        if (list.front().lowCountCounter > 3) {
            for (PointQFJH& o : list) {
                o.status = kStatusNone;
                o.orientationMark = kPoseNotSet;
            }
            continue;
        }
        for (PointQFJH& o : list) {
            blockpose::TakeRowPose(o, m);
            o.refinedFocal = FocalPixels(o);
            o.k1 = o.k2 = 0;
            // Frozen images keep their mark so that the next run counts and fixes them again; the
            // others become candidates for the next freeze.
            o.orientationMark = frozen.count(m.imageName) ? kPoseFrozen : kPoseAdjusted;
        }
        // Runs after the gross errors were excluded, since observations marked that way must not
        // take new coordinates.
        CarryStructure(self, list, structure);
    }
}

} // namespace

namespace blockpose {

// Brings adjusted points into one image's observations. The list must be sorted by pointName,
// because its first and last names serve as the bounds of what it can contain.
void CarryStructure(CVoxCube2Sb& self, std::vector<PointQFJH>& list, const std::vector<Struction>& structure)
{
    if (list.empty())
        return;
    const int last = int(list.size()) - 1;
    for (const Struction& s : structure) {
        // Most points of a large block lie outside one image's name range, and this test spares
        // them the search.
        if (s.name < list.front().pointName || list.back().pointName < s.name)
            continue;
        const int hit = self.Fun_Search_struction(list, s, 0, last);
        if (hit < 0)
            continue;
        PointQFJH& o = list[size_t(hit)];
        // An excluded observation stays excluded, and a point with a coordinate that is not finite
        // excludes its observation too. In both cases the old coordinates remain.
        if (o.status == kStatusExcluded || !Finite3(s.X, s.Y, s.Z)) {
            o.status = kStatusExcluded;
        } else {
            o.X = s.X;
            o.Y = s.Y;
            o.Z = s.Z;
            o.status = kStatusAdjusted;
        }
    }
}

} // namespace blockpose

// Plain run: no position table, and freezing starts at 2500 adjusted images. The unnamed bool and
// float pointer are ignored. minimumRound is only read, while freezeState may come back as 1.
void CVoxCube2Sb::Write_cmr_inpts_adjustment(Lists& lists, std::vector<Image_pair_info>& pairs,
                                             std::vector<std::vector<Image_pair_info>>& stepPairs,
                                             std::vector<int>& removed, double& minimumRound, int& freezeState,
                                             CString pointFile, CString cameraFile, CString projectFile,
                                             CString workFolder, ProgramAdjustment* progress, bool,
                                             bool checkAfterEveryRound, int& pointFileMode, float*)
{
    bundleRun(*this, lists, pairs, stepPairs, removed, minimumRound, freezeState, pointFile, cameraFile, projectFile,
              workFolder, progress, checkAfterEveryRound, pointFileMode, nullptr, {2500, false});
}

// Run with the offset writer and, if axes is not all zeros, position priors; freezing starts at
// 1000 adjusted images.
void CVoxCube2Sb::Write_cmr_inpts_adjustment_new(Lists& lists, std::vector<Image_pair_info>& pairs,
                                                 std::vector<std::vector<Image_pair_info>>& stepPairs,
                                                 std::vector<int>& removed, double& minimumRound, int& freezeState,
                                                 CString pointFile, CString cameraFile, CString projectFile,
                                                 CString workFolder, ProgramAdjustment* progress, bool,
                                                 bool checkAfterEveryRound, int& pointFileMode, float* axes)
{
    bundleRun(*this, lists, pairs, stepPairs, removed, minimumRound, freezeState, pointFile, cameraFile, projectFile,
              workFolder, progress, checkAfterEveryRound, pointFileMode, axes, {1000, true});
}

namespace blockpose {

void LocalBundleRun(CVoxCube2Sb& self, Lists& lists, std::vector<Image_pair_info>& pairs,
                    std::vector<std::vector<Image_pair_info>>& stepPairs, std::vector<int>& removed,
                    double& minimumRound, int& freezeState, const CString& pointFile, const CString& cameraFile,
                    const CString& projectFile, const CString& workFolder, ProgramAdjustment* progress,
                    int& pointFileMode, float* axes, const std::set<CString>& free)
{
    // The set is borrowed, not copied, which is enough because kind lives only as long as this
    // call. The false passed below leaves the image check of the first two rounds switched on.
    RunKind kind{1000, true, &free};
    bundleRun(self, lists, pairs, stepPairs, removed, minimumRound, freezeState, pointFile, cameraFile, projectFile,
              workFolder, progress, false, pointFileMode, axes, kind);
}

} // namespace blockpose
