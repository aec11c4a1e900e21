// The GPS-supported adjustment: the free block is carried onto the measured
// camera positions (turned into the block's axes) by a similarity and
// adjusted there with the positions as priors; and the GPS-supported
// incremental orientation.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/BlockFits.h"
#include "blockpose/CText.h"
#include "blockpose/Matrix.h"
#include "blockpose/ErrorRemoval.h"
#include "blockpose/OrientationRows.h"
#include "blockpose/ProjectFiles.h"
#include "blockpose/TextRows.h"
#include "bundler/bundler.h"
#include "common.h"

#include <algorithm>
#include <cmath>
#include <limits>

using blockpose::CFormat;
using blockpose::Join;

namespace blockpose {

// A camera row after the block moved by x' = s Rs x + T: its world-to-camera
// rotation becomes R Rs^T.
std::string MovedCameraRow(const Motion& m, const double* Rs, const double* C, const char* quaternionFormat)
{
    // Undoing the move gives x = Rs^T (x' - T) / s, so the old rotation picks up Rs^T on its
    // right. Scale and shift don't touch the rotation; they reach the row only through the centre
    // C that the caller has already moved.
    double R[9], RsT[9], Rn[9], q[4];
    WorldToCamera(m.values + 10, R);
    matrix_transpose(3, 3, Rs, RsT);
    matrix_product33(R, RsT, Rn);
    RowQuaternion(Rn, q);
    std::string row;
    // Row layout is values 0 to 9 unchanged, the quaternion (10 to 13), the centre (14 to 16),
    // then strip and image name. prepareGps reads the centre back from index 14 on, so the order
    // must stay.
    for (int k = 0; k < 10; ++k)
        row += CFormat("%.8lf\t", m.values[k]);
    for (double v : q)
        row += CFormat(quaternionFormat, v) + "\t";
    for (int k = 0; k < 3; ++k)
        row += CFormat("%.10lf\t", C[k]);
    return row + m.stripId.str() + "\t" + m.imageName.str() + "\n";
}

// Rounds of the adjuster on the exchange files as they stand: error points
// removed after rounds 0 and 1 (also appended to `errors`), stop from round 1.
SbaResult AdjusterRounds(CVoxCube2Sb& self, const CString& cameraFile, const CString& pointFile,
                         const CString& structureFile, const CString& W, SbaSetInfo& settings,
                         std::vector<ErrorNumPoint>* errors)
{
    SbaResult result{};
    const CString errorFile = Join(W, "Error_numpointName.txt");
    for (int i = 0; i < 10; ++i) {
        settings.round = i;
        result = SbaBundleAdjust(cameraFile, pointFile, nullptr, Join(W, "out_motion.txt"), structureFile,
                                 Join(W, "out_sbafinal.txt"), &settings, W);
        if (i < 2) {
            // The error file has to be read before Fun_DeletErrorPts runs and before the next
            // round. `errors` thus gathers the rows of both rounds, and a point may occur in it
            // more than once.
            if (errors)
                ReadErrorRows(errorFile, *errors);
            self.Fun_DeletErrorPts(pointFile, errorFile);
        }
        // A stop value of 1 in round 0 doesn't end the loop, so the adjuster runs at least once
        // more on the point file after its first deletion. Ten rounds is the upper limit, and the
        // result returned is that of the last round run.
        if (i >= 1 && result.stop == 1)
            break;
    }
    return result;
}

} // namespace blockpose

namespace {

// The centroid of a set and its RMS distance from it.
double centreAndSpread(const std::vector<Struction>& set, double* centre)
{
    // An empty set gives a zero centre and a zero spread, so a caller that divides by the spread
    // must test it first, as GPS_Adjustment does. Example: two points at X = 0 and X = 4 with
    // equal Y and Z have their centre at X = 2 and a spread of sqrt((4 + 4) / 2) = 2.
    centre[0] = centre[1] = centre[2] = 0;
    if (set.empty())
        return 0;
    const double n = double(set.size());
    for (const Struction& p : set) {
        centre[0] += p.X / n;
        centre[1] += p.Y / n;
        centre[2] += p.Z / n;
    }
    double sum = 0;
    for (const Struction& p : set)
        sum += std::pow(p.X - centre[0], 2) + std::pow(p.Y - centre[1], 2) + std::pow(p.Z - centre[2], 2);
    return std::sqrt(sum / n);
}

// What prepareGps hands to the two adjustments. The adjuster settings point straight into `table`,
// so the object must outlive the rounds and the table must not grow meanwhile.
struct GpsPrepared
{
    // A 2x2 matrix by rows that turns measured X and Y into the block's axes; Z is left alone. It
    // starts as the identity, which is what remains when no preparation is run.
    float axes[4] = {1, 0, 0, 1};
    // Three doubles per camera row, in the order of the camera file; NaN in all three means the
    // camera has no position prior.
    std::vector<double> table;
};

// Steps 2 to 12 of the GPS adjustment: the free block of W onto the turned
// positions of "OrPOS.txt", written as new exchange files. False, with a
// message, without positions or with fewer than three.
bool prepareGps(CVoxCube2Sb& self, const CString& P, const CString& pointFile, const CString& W,
                const char* quaternionFormat, GpsPrepared& out)
{
    using namespace blockpose;
    std::vector<Motion> cameras;
    std::vector<Struction> structure, orpos;
    ReadMotionRows(Join(W, "out_motion.txt"), cameras);
    self.Read_Struction_Data(Join(W, "out_struction.txt"), structure);
    if (!self.Read_orpos_Data(Join(P, "Adjustment/OrPOS.txt"), orpos)) {
        ReportMessage(&self.GetReporter(), "缺少GPS信息");
        return false;
    }
    std::vector<Struction> centres, matched;
    // Non-null marks a camera that has a measured position. The pointers lead into `orpos`, which
    // must not be resized while they are in use.
    std::vector<const Struction*> rowOf(cameras.size(), nullptr);
    for (size_t c = 0; c < cameras.size(); ++c)
        for (const Struction& r : orpos)
            if (r.name == cameras[c].imageName) {
                // The first position row with the camera's name wins. `centres` and `matched` grow
                // together here, in camera order, and the later walk over `turned` relies on that
                // order.
                rowOf[c] = &r;
                centres.push_back({cameras[c].imageName, cameras[c].values[14], cameras[c].values[15],
                                   cameras[c].values[16]});
                matched.push_back(r);
                break;
            }
    if (centres.size() < 3) {
        ReportMessage(&self.GetReporter(), "像片数小3");
        return false;
    }
    BlockAxes(centres, matched, out.axes);
    const float* o = out.axes;
    // X' = o[0] X + o[1] Y and Y' = o[2] X + o[3] Y. With axes {0, 1, -1, 0}, a position (10, 20,
    // 5) becomes (20, -10, 5).
    std::vector<Struction> turned;
    for (const Struction& r : matched)
        turned.push_back({r.name, o[0] * r.X + o[1] * r.Y, o[2] * r.X + o[3] * r.Y, r.Z});
    // The fit maps old camera centres to turned positions as x' = s Rs x + T, with Rs stored by
    // rows. The same three values then move the cameras and the object points, which keeps the two
    // consistent.
    double s = 1, Rs[9], T[3];
    if (!FitSimilarity3D(centres, turned, s, Rs, T)) {
        ReportMessage(&self.GetReporter(), "像片数小3");
        return false;
    }
    std::vector<struct_in_pts> initial;
    // A failed read is reported but does not end the preparation.
    if (!ReadInitialPoints(Join(W, "in_pts.txt"), initial))
        ReportMessage(&self.GetReporter(), "初始in_pts读取失败");
    // The rows are put in point name order for the Fun_Search lookups below, so this order must
    // hold until the last of them.
    std::sort(initial.begin(), initial.end(),
              [](const struct_in_pts& a, const struct_in_pts& b) { return a.pointName < b.pointName; });

    std::string cameraRows;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    out.table.clear();
    size_t t = 0;
    for (size_t c = 0; c < cameras.size(); ++c) {
        // A camera without a measured position keeps its row, moved with the
        // block, and has no prior (the point rows count camera rows).
        double C[3];
        const double* v = cameras[c].values + 14;
        for (int k = 0; k < 3; ++k)
            C[k] = s * (Rs[3 * k] * v[0] + Rs[3 * k + 1] * v[1] + Rs[3 * k + 2] * v[2]) + T[k];
        double prior[3] = {nan, nan, nan};
        // A camera with a position starts exactly at it, not at its moved centre, and gets the
        // same values as prior. `t` advances only for such cameras: if the second of four has no
        // position, rows 0, 2 and 3 take turned[0], turned[1] and turned[2].
        if (rowOf[c]) {
            const Struction& pos = turned[t++];
            C[0] = prior[0] = pos.X;
            C[1] = prior[1] = pos.Y;
            C[2] = prior[2] = pos.Z;
        }
        cameraRows += MovedCameraRow(cameras[c], Rs, C, quaternionFormat);
        out.table.insert(out.table.end(), prior, prior + 3);
    }
    // Each point row joins moved coordinates from the adjusted structure with the image
    // observations of the initial point file. A structure point with no initial row has no
    // observations to write and is dropped.
    std::string pointRows = kPointFileHeader;
    for (const Struction& p : structure) {
        struct_in_pts key;
        key.pointName = p.name;
        const int hit = self.Fun_Search(initial, key, 0, int(initial.size()) - 1);
        if (hit < 0)
            continue;
        const struct_in_pts& r = initial[size_t(hit)];
        double X[3];
        for (int k = 0; k < 3; ++k)
            X[k] = s * (Rs[3 * k] * p.X + Rs[3 * k + 1] * p.Y + Rs[3 * k + 2] * p.Z) + T[k];
        // Nothing is written between the count and the observations, so the observation text must
        // bring its own leading separator.
        pointRows += CFormat("%.6lf\t%.6lf\t%.6lf\t%d", X[0], X[1], X[2], r.observationCount) + r.observations.str() +
                     "\t" + r.pointName.str() + "\n";
    }
    // Both files are written only after all input has been read, so pointFile may be the very
    // in_pts.txt read above. The cameras go to in_cmrs.txt in the work folder, so callers must
    // pass that same file to the adjuster as cameraFile.
    WriteTextFile(Join(W, "in_cmrs.txt"), cameraRows);
    WriteTextFile(pointFile, pointRows);
    return true;
}

} // namespace

// Adjusts the block left in the work folder's out_motion.txt and out_struction.txt, which must
// therefore exist from an earlier run. prepareGps turns them into new exchange files, the adjuster
// overwrites them with its results, and those go to the project. Returns false before any
// adjustment if the preparation fails.
bool CVoxCube2Sb::Control_network_adjustment_GPS(CString projectFile, CString pointFile, CString cameraFile,
                                                 CString workFolder, double*)
{
    using namespace blockpose;
    const CString P = ProjectFolder(projectFile), W = workFolder;
    GpsPrepared prep;
    if (!prepareGps(*this, P, pointFile, W, "%.15lf", prep))
        return false;
    SbaSetInfo settings = DefaultSettings();
    settings.cameraPositions = prep.table.data();
    const CString structureFile = Join(W, "out_struction.txt"), motionFile = Join(W, "out_motion.txt");
    AdjusterRounds(*this, cameraFile, pointFile, structureFile, W, settings, nullptr);
    WriteSbaEo2VxEo_new(motionFile, Join(P, "Adjustment/eo_opkjd.eo"), 3, W);
    std::vector<Struction> structure;
    std::vector<CString> removed;
    std::vector<PointQFJH> none;
    Read_Struction_Data(structureFile, structure);
    remove_max_point_rewrite_struction(structureFile, structure, removed, none);
    // The bundle copies are taken before Rewrite_EO_struction gets the files and the axes, while
    // jmd.txt is copied after it. Moving either copy across that call could change the frame in
    // which its data is stored.
    const CString B = Join(P, "Detail/bundle");
    CopyTextFile(Join(W, "in_pts.txt"), Join(B, "in_pts_temp.txt"));
    CopyTextFile(motionFile, Join(B, "out_motion_temp.txt"));
    CopyTextFile(structureFile, Join(B, "out_struction_temp.txt"));
    Rewrite_EO_struction(structureFile, motionFile, W, 3, prep.axes);
    CopyTextFile(Join(W, "eo_Koopkjd.eo"), Join(P, "Adjustment/eo_opkjd.eo"));
    CopyTextFile(structureFile, Join(P, "Adjustment/jmd.txt"));
    return true;
}

// The variant that also brings the result back into the observation lists. With `prepare` it first
// carries the block onto the positions and returns the four axis values through `params`, if
// given; without it the exchange files are adjusted as they stand, with no position priors.
bool CVoxCube2Sb::Control_network_adjustment_GPS(std::vector<std::vector<PointQFJH>>& lists, CString projectFile,
                                                 CString pointFile, CString cameraFile, CString workFolder,
                                                 double* params, bool prepare)
{
    using namespace blockpose;
    const CString P = ProjectFolder(projectFile), W = workFolder;
    GpsPrepared prep;
    if (prepare) {
        if (!prepareGps(*this, P, pointFile, W, "%.10lf", prep))
            return false;
        if (params)
            for (int k = 0; k < 4; ++k)
                params[k] = prep.axes[k];
    }
    SbaSetInfo settings = DefaultSettings();
    // The table is empty only when no preparation was run; a null pointer then stands for no
    // priors.
    settings.cameraPositions = prep.table.empty() ? nullptr : prep.table.data();
    const CString structureFile = Join(W, "out_struction.txt"), motionFile = Join(W, "out_motion.txt");
    std::vector<ErrorNumPoint> errors;
    AdjusterRounds(*this, cameraFile, pointFile, structureFile, W, settings, &errors);
    WriteSbaEo2VxEo_new(motionFile, Join(P, "Adjustment/eo_patbpokhd.eo"), 3, W);
    std::vector<Struction> structure;
    std::vector<Motion> cameras;
    std::vector<CString> removed;
    std::vector<PointQFJH> none;
    Read_Struction_Data(structureFile, structure);
    ReadMotionRows(motionFile, cameras);
    remove_max_point_rewrite_struction(structureFile, structure, removed, none);
    for (const ErrorNumPoint& e : errors) {
        // A row is passed over only if both tested errors are below 9999, so 9999 in either one is
        // enough to go on. cameraIndex counts rows of the motion file, hence the bounds check
        // against `cameras`.
        if ((e.errors[0] < 9999 && e.errors[3] < 9999) || e.cameraIndex < 0 || size_t(e.cameraIndex) >= cameras.size())
            continue;
        for (std::vector<PointQFJH>& list : lists) {
            if (list.empty() || list.front().imageName != cameras[size_t(e.cameraIndex)].imageName)
                continue;
            // The accepted observations are counted anew for each error row, so exclusion stops by
            // itself once an image falls below 40. Starting from 41, two accepted points can be
            // excluded; the count is then 39 and the rest stay.
            if (std::count_if(list.begin(), list.end(), [](const PointQFJH& o) { return o.status == kStatusAccepted; }) <
                40)
                continue;
            PointQFJH key;
            key.pointName = e.pointName;
            const int hit = Fun_Search(list, key, 0, int(list.size()) - 1);
            if (hit >= 0)
                list[size_t(hit)].status = kStatusExcluded;
            break;
        }
    }
    // The structure is loaded again so that the lists are filled from the file as it stands after
    // remove_max_point_rewrite_struction, not from the rows read before it.
    structure.clear();
    Read_Struction_Data(structureFile, structure);
    for (const Motion& m : cameras)
        for (std::vector<PointQFJH>& list : lists) {
            if (list.empty() || list.front().imageName != m.imageName)
                continue;
            // From a counter of 4 on, the image is taken out of the block: its observations lose
            // their status, including exclusions set just above, and its pose is marked as not
            // set.
            if (list.front().lowCountCounter > 3) {
                for (PointQFJH& o : list) {
                    o.status = kStatusNone;
                    o.orientationMark = kPoseNotSet;
                }
                continue;
            }
            for (PointQFJH& o : list) {
                blockpose::TakeRowPose(o, m);
                if (!prepare)
                    o.orientationMark = 1;
            }
            if (!structure.empty())
                CarryStructure(*this, list, structure);
            break;
        }
    return true;
}

// Moves an already oriented block into the frame of the measured positions, adjusts it there, and
// then orients the remaining images in small batches, with an adjustment after each batch. With
// fewer than three oriented images that have a position it returns false, having reset only
// ratioRemovals.
bool CVoxCube2Sb::GPS_Adjustment(std::vector<std::vector<PointQFJH>>& lists, std::vector<Image_pair_info>& pairs,
                                 std::vector<std::vector<Image_pair_info>>& stepPairs, std::vector<int>& removed,
                                 double& mode, int, CString pointFile, CString cameraFile, CString projectFile,
                                 CString workFolder, ProgramAdjustment* progress, bool flag, double* plane,
                                 std::vector<POS>& positions)
{
    using namespace blockpose;
    for (std::vector<PointQFJH>& list : lists)
        for (PointQFJH& o : list)
            o.ratioRemovals = 0;
    std::vector<Struction> centres, measured;
    std::vector<size_t> positioned, unpositioned;
    for (size_t i = 0; i < lists.size(); ++i) {
        if (lists[i].empty() || lists[i].front().orientationMark < 0)
            continue;
        const PointQFJH& o = lists[i].front();
        const auto p = std::find_if(positions.begin(), positions.end(),
                                    [&o](const POS& r) { return r.imageId == o.imageName; });
        if (p == positions.end()) {
            unpositioned.push_back(i);
            continue;
        }
        // `centres`, `measured` and `positioned` stay parallel: entry k of each belongs to the
        // same image, which is how turned[k] later finds its list.
        centres.push_back({o.imageName, o.Xs, o.Ys, o.Zs});
        measured.push_back({p->imageId, p->X, p->Y, p->Z});
        positioned.push_back(i);
    }
    if (positioned.size() < 3) {
        Message("像片数小3");
        return false;
    }
    float axes[4];
    BlockAxes(centres, measured, axes);
    // New centres: the turned measured positions. An oriented image without
    // a measured position goes with them by the scale and shift between the
    // old and the new centres (the rotations are kept, so no turn), instead
    // of staying behind in the old frame.
    std::vector<Struction> turned;
    for (const Struction& m : measured)
        turned.push_back({m.name, axes[0] * m.X + axes[1] * m.Y, axes[2] * m.X + axes[3] * m.Y, m.Z});
    std::vector<std::pair<size_t, Struction>> moved;
    for (size_t k = 0; k < positioned.size(); ++k)
        moved.push_back({positioned[k], turned[k]});
    if (!unpositioned.empty()) {
        double from[3], to[3];
        const double spreadFrom = centreAndSpread(centres, from), spreadTo = centreAndSpread(turned, to);
        // The scale is the ratio of the two RMS spreads. With spreads of 2 and 6 it is 3, so an
        // image one unit from the old centroid in X lands three units from the new one. If all old
        // centres coincide, the scale is 1.
        const double scale = spreadFrom > 0 ? spreadTo / spreadFrom : 1.0;
        for (size_t i : unpositioned) {
            const PointQFJH& o = lists[i].front();
            moved.push_back({i, {o.imageName, to[0] + scale * (o.Xs - from[0]), to[1] + scale * (o.Ys - from[1]),
                                 to[2] + scale * (o.Zs - from[2])}});
        }
    }
    // All observations of an image carry the same centre, so each one is updated. Excluded
    // observations keep their status but lose their pose mark; the others return to no status and
    // are judged afresh, with all removal counters at zero.
    for (const auto& [image, C] : moved)
        for (PointQFJH& o : lists[image]) {
            o.Xs = C.X;
            o.Ys = C.Y;
            o.Zs = C.Z;
            if (o.status != kStatusExcluded) {
                o.status = kStatusNone;
                o.orientationMark = 1;
            } else {
                o.orientationMark = kPoseNotSet;
            }
            o.ratioRemovals = o.lowCountRemovals = o.lowCountCounter = o.repeatCounter = 0;
        }
    QFJH_new_GPS(lists, mode);
    // `mode` is the caller's variable: QFJH_new_GPS still gets the value passed in, and the
    // adjustment that follows gets 1.
    mode = 1;
    int local = 0;
    Write_cmr_inpts_adjustment(lists, pairs, stepPairs, removed, mode, local, pointFile, cameraFile, projectFile,
                               workFolder, progress, flag, false, local, axes);
    // The block is in the measured positions' frame now: a plane of the old
    // frame (or none) would fail every resection of the first batch.
    ReadStructionPlane(*this, workFolder, plane);
    // A state of -1 marks an image still to be oriented. Images left without a pose by the
    // adjustment are reopened here so that the batches below try them again.
    for (Image_pair_info& p : pairs) {
        if (lists[size_t(p.imageA)].empty() || lists[size_t(p.imageA)].front().orientationMark == kPoseNotSet)
            p.stateA = -1;
        if (lists[size_t(p.imageB)].empty() || lists[size_t(p.imageB)].front().orientationMark == kPoseNotSet)
            p.stateB = -1;
    }
    double threshold = 0.5, work[4] = {0, 0, 0, 0};
    bool relaxed = false;
    for (int Z = 0; !pairs.empty();) {
        // Batch size grows with the number of finished batches: 5 for Z from 0 to 5, 7 for 6 to
        // 10, then 8. Pairs are tried from the end of the list towards the front.
        const size_t N = Z <= 5 ? 5 : Z <= 10 ? 7 : 8;
        std::vector<std::vector<Image_pair_info>> batch;
        for (int k = int(pairs.size()) - 1; k >= 0 && batch.size() < N; --k) {
            const Image_pair_info& pair = pairs[size_t(k)];
            if (pair.stateA != -1 && pair.stateB != -1)
                continue;
            // `b` is the image this pair would orient; if both are open, imageB is taken. The pair
            // waits for a later batch if `b` already occurs on either side of a pair in this one.
            const int b = pair.stateB == -1 ? pair.imageB : pair.imageA;
            if (std::any_of(batch.begin(), batch.end(), [b](const std::vector<Image_pair_info>& v) {
                    return v.front().imageA == b || v.front().imageB == b;
                }))
                continue;
            std::vector<Image_pair_info> one{pair};
            one[0].pairNumber = k;
            // Orientation works on copies. Only after success are they stored, and only for sides
            // that were open, so a failed attempt leaves the lists as they were and a posed image
            // isn't overwritten.
            std::vector<std::vector<PointQFJH>> copies{lists[size_t(pair.imageA)], lists[size_t(pair.imageB)]};
            if (Computer_indexi_Pos(one, copies, threshold, 0, pointFile, cameraFile, projectFile, workFolder,
                                    progress, plane, work)) {
                batch.push_back(one);
                if (pair.stateA == -1)
                    lists[size_t(pair.imageA)] = copies[0];
                if (pair.stateB == -1)
                    lists[size_t(pair.imageB)] = copies[1];
            }
        }
        // With no pair oriented at 0.5, one further pass is made at 0.35, which then stays in
        // force. The loop ends if nothing is open or the lower threshold has failed too. The retry
        // doesn't raise Z.
        if (batch.empty()) {
            const bool open = std::any_of(pairs.begin(), pairs.end(),
                                          [](const Image_pair_info& p) { return p.stateA == -1 || p.stateB == -1; });
            if (!open || relaxed)
                break;
            threshold = 0.35;
            relaxed = true;
            continue;
        }
        QFJH_new(lists, mode, plane);
        std::vector<int> fresh;
        int runLocal = 0;
        Write_cmr_inpts_adjustment(lists, pairs, batch, fresh, mode, runLocal, pointFile, cameraFile, projectFile,
                                   workFolder, progress, false, false, runLocal, axes);
        // The plane is refreshed after each adjustment because the next batch's resections use it.
        // MarkRemoved follows SpreadStates so that images dropped by this adjustment have the last
        // word on the pair states, which are then written out.
        ReadStructionPlane(*this, workFolder, plane);
        SpreadStates(pairs);
        MarkRemoved(pairs, fresh);
        WritePairStates(workFolder, pairs, lists, true);
        // There are at most as many batches as pairs, which ends the loop even if images keep
        // being oriented and removed again.
        if (++Z >= int(pairs.size()))
            break;
    }
    Rewrite_EO_struction(Join(workFolder, "out_struction.txt"), Join(workFolder, "out_motion.txt"), workFolder, 3,
                         axes);
    return true;
}
