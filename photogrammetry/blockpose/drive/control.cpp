// The control-point network adjustment: the free block (the "_temp" files of
// the main run) is moved onto the ground control points, adjusted with the
// control held, and the control points are intersected again for their
// residuals.
//
// Frame: the control rows carry the turned ground coordinates with plain
// heights, the tie rows and the camera centres the free block's values moved
// by the same planimetric shift, all in the adjuster's one frame.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/BlockFits.h"
#include "blockpose/CText.h"
#include "blockpose/OrientationRows.h"
#include "blockpose/PointRuns.h"
#include "blockpose/ProjectFiles.h"
#include "blockpose/TextRows.h"
#include "bundler/bundler.h"
#include "common.h"
#include "exchangetext.h"

#include <algorithm>
#include <cmath>

using blockpose::CFormat;
using blockpose::Join;

namespace {

// Sorting by name brings the observations of one point together, which the point runs below rely
// on; the stable sorts keep the original order within a point.
bool byPointName(const PointQFJH& a, const PointQFJH& b) { return a.pointName < b.pointName; }

// Maps a point type to its block of rows in the point file. Group 0 is written first and its size
// becomes fixedPointCount, so adding a type to it also changes how many points are held.
int groupOfType(int type)
{
    if (type == 2)
        return 0;
    if (type == 4 || type == 22)
        return 1;
    if (type == 21)
        return 2;
    return kNoControlGroup;
}

// Ground coordinates of "control.txt" into the control observations; false
// when the file cannot be opened.
bool readGround(const CString& path, std::vector<PointQFJH>& controls, bool groupByType)
{
    std::vector<std::string> lines;
    if (!blockpose::ReadTextLines(path, lines))
        return false;
    for (const std::string& line : lines) {
        const auto f = blockpose::SplitWhite(line);
        double v[3];
        if (f.size() < 4 || !blockpose::ReadNumbers(f, 1, 3, v))
            continue;
        // The loop does not stop at the first match, because a control point has one observation
        // per image and each must carry the coordinates. If a name occurs twice in the file, the
        // later line wins.
        for (PointQFJH& o : controls)
            if (o.pointName == f[0]) {
                o.X = v[0];
                o.Y = v[1];
                o.Z = v[2];
                // Without grouping by type every point found in the file goes to group 0 and so
                // counts among the fixed points.
                o.controlGroup = groupByType ? groupOfType(o.pointType) : 0;
            }
    }
    return true;
}

// A control observation posed by its camera of the free run, in the
// camera's pixel frame (principal point at the camera row's cx, cy).
void poseControl(PointQFJH& o, const Motion& m, double pixelSize)
{
    // The row's focal length is in pixels; multiplied by the pixel size it takes the unit of
    // focalLength, and FocalPixels divides it back.
    o.focalLength = pixelSize * m.values[0];
    o.cameraName = "cam";
    o.orientationMark = 1;
    // The image size is derived from the principal point, taken as the image centre: cx = 2000
    // gives a width of 4000.
    o.imageWidth = 2 * m.values[1];
    o.imageHeight = 2 * m.values[2];
    o.x0 = o.y0 = 0;
    o.pixelSize = pixelSize;
    blockpose::TakeRowPose(o, m);
    o.status = kStatusNone;
}

// Finds the first camera row of an image, or null when the run has none. The result points into
// the vector, so it holds only while the vector is not changed.
const Motion* cameraOf(const std::vector<Motion>& cameras, const CString& image)
{
    for (const Motion& m : cameras)
        if (m.imageName == image)
            return &m;
    return nullptr;
}

struct ControlRows
{
    std::string text;
    // Running totals, not group sizes: three points in group 0, two in group 1 and none in group 2
    // give 3, 5, 5. The last entry is therefore the number of all control rows.
    int groupEnd[3] = {0, 0, 0};
};

// Control rows group by group (0, 1, 2): points with two or more
// observations and a height not above 100000.
ControlRows controlRows(std::vector<PointQFJH>& work, const std::vector<CString>& names)
{
    ControlRows out;
    int written = 0;
    for (int group = 0; group < 3; ++group) {
        std::vector<PointQFJH> members;
        for (const PointQFJH& o : work)
            if (o.controlGroup == group)
                members.push_back(o);
        std::stable_sort(members.begin(), members.end(), byPointName);
        blockpose::ForEachPointRun(members, [&](size_t first, size_t last) {
            // The run is half open, so last - first is its number of observations.
            if (last - first < 2 || members[first].Z > 100000)
                return;
            std::string obs;
            int count = 0;
            // The number written with an observation is the position of its image in names, so
            // names must list the images in the order of the camera rows. Going through names
            // outside and the observations inside also sorts the observations by camera.
            for (size_t c = 0; c < names.size(); ++c)
                for (size_t i = first; i < last; ++i)
                    if (members[i].imageName == names[c]) {
                        double u, v;
                        blockpose::PixelOf(members[i], u, v);
                        obs += CFormat("%d\t%.15lf\t%.15lf\t", int(c), u, v);
                        ++count;
                    }
            // Counted again, because observations in images outside names were left out above; the
            // row is dropped if fewer than two remain.
            if (count < 2)
                return;
            out.text += CFormat("%.15lf\t%.15lf\t%.15lf\t%d\t", members[first].X, members[first].Y, members[first].Z,
                                count) +
                        obs + members[first].pointName.str() + "\n";
            ++written;
        });
        // written is not reset between groups, which makes the entries cumulative.
        out.groupEnd[group] = written;
    }
    return out;
}

} // namespace

namespace {

// The control adjustment of both forms; lists null for the file form.
double controlAdjustment(CVoxCube2Sb& self, std::vector<std::vector<PointQFJH>>* lists, const CString& listPath,
                         const CString& pointFile, const CString& cameraFile, const CString& W, const double* params,
                         double& error, bool& completed)
{
    using namespace blockpose;
    // Becomes true only at the very end. Every early return gives 0.0 and leaves error as the
    // caller set it, so completed is what tells a stopped run from a finished one.
    completed = false;
    const CString P = ProjectFolder(listPath), T = ProjectName(listPath);
    const Reporter* reporter = &self.GetReporter();
    SbaSetInfo settings = DefaultSettings();
    std::vector<PointQFJH> ties, controls;
    self.ReadVoxcTPS(Join(P, ("Detail/" + T.str() + "GCP.ctp").c_str()), ties, controls);
    if (!readGround(Join(P, "Detail/control.txt"), controls, true))
        ReportMessage(reporter, "控制点文件读取失败");
    std::vector<Motion> all, cameras;
    std::vector<Struction> structure;
    ReadMotionRows(Join(W, "out_motion_temp.txt"), all);
    self.Read_Struction_Data(Join(W, "out_struction_temp.txt"), structure);
    for (const Motion& m : all) {
        // The file form keeps every camera, because it later reuses observation text with camera
        // numbers already in it. The list form numbers its observations afresh and can restrict
        // itself to images that have a non-empty list.
        bool keep = !lists;
        if (lists)
            for (const std::vector<PointQFJH>& l : *lists)
                if (!l.empty() && l.front().imageName == m.imageName) {
                    keep = true;
                    break;
                }
        if (keep)
            cameras.push_back(m);
    }
    // Nothing below can work without the free run's cameras; stop before a
    // file is written.
    if (cameras.empty()) {
        ReportMessage(reporter, "缺少自由网平差结果: " + Join(W, "out_motion_temp.txt").str());
        return 0.0;
    }
    const double ps = params ? params[4] : 0.0;
    std::vector<PointQFJH> work;
    // Taken by value: the pose goes into a copy and controls stays as read. Observations without a
    // camera or a control group do not reach work.
    for (PointQFJH o : controls) {
        const Motion* m = cameraOf(cameras, o.imageName);
        if (!m)
            continue;
        poseControl(o, *m, ps);
        if (o.controlGroup != kNoControlGroup)
            work.push_back(o);
    }
    std::vector<double> D, V;
    std::vector<Struction> A, B;
    // A receives the control points as intersected in the block and B their ground coordinates,
    // index by index; BlockAxes and the shift below depend on this pairing.
    self.QFJH_control(work, 1.0, D, V, A, B, Join(W, "out_struction_temp.txt"));
    float axes[4] = {1, 0, 0, 1};
    BlockAxes(A, B, axes);
    double tx = 0, ty = 0;
    if (!A.empty()) {
        double mA[2] = {0, 0}, mB[2] = {0, 0};
        for (size_t i = 0; i < A.size(); ++i) {
            mA[0] += A[i].X / double(A.size());
            mA[1] += A[i].Y / double(A.size());
            mB[0] += B[i].X / double(A.size());
            mB[1] += B[i].Y / double(A.size());
        }
        // The shift is the mean of the turned ground points minus the mean of the block points.
        // With unturned axes, means of (500, 200) and (480, 190) give tx = 20 and ty = 10. Without
        // points in A both stay zero.
        tx = axes[0] * mB[0] + axes[1] * mB[1] - mA[0];
        ty = axes[2] * mB[0] + axes[3] * mB[1] - mA[1];
    }
    // The control is turned only now, after QFJH_control and BlockAxes have worked with the
    // unturned ground coordinates; turning it earlier would apply the axes twice in the shift.
    // Heights are left alone.
    for (PointQFJH& o : work) {
        const double X = o.X, Y = o.Y;
        o.X = axes[0] * X + axes[1] * Y;
        o.Y = axes[2] * X + axes[3] * Y;
    }
    if (lists)
        for (const Motion& m : cameras)
            for (std::vector<PointQFJH>& list : *lists) {
                if (list.empty() || list.front().imageName != m.imageName)
                    continue;
                // An image with a counter above 3 is taken out of the adjustment: its status is
                // cleared, and the tie rows below accept only adjusted observations. Its camera
                // row is still written.
                if (list.front().lowCountCounter > 3) {
                    for (PointQFJH& o : list) {
                        o.status = kStatusNone;
                        o.orientationMark = kPoseNotSet;
                    }
                    continue;
                }
                // The pose comes from the free run, without the shift, and so do the points
                // CarryStructure brings in; the two must stay in the same frame for the check of
                // the tie observations.
                for (PointQFJH& o : list) {
                    blockpose::TakeRowPose(o, m);
                    o.refinedFocal = FocalPixels(o);
                    o.orientationMark = kPoseAdjusted;
                }
                CarryStructure(self, list, structure);
                break;
            }
    // Cameras and ties move by (tx, ty) onto the control.
    std::string cameraRows;
    // Filled in the same loop as cameraRows, so an index into names is the number of the camera
    // row. Control and tie observations both refer to cameras by it.
    std::vector<CString> names;
    for (const Motion& m : cameras) {
        for (int k = 0; k < 10; ++k)
            cameraRows += CFormat("%.8lf\t", m.values[k]);
        for (int k = 10; k < 14; ++k)
            cameraRows += CFormat("%.15lf\t", m.values[k]);
        // Only the centre moves. A pure shift leaves the rotation unchanged, so the quaternion is
        // written as it was read.
        cameraRows += CFormat("%.15lf\t%.15lf\t%.15lf\t", m.values[14] + tx, m.values[15] + ty, m.values[16]) +
                      m.stripId.str() + "\t" + m.imageName.str() + "\n";
        names.push_back(m.imageName);
    }
    work.erase(std::remove_if(work.begin(), work.end(),
                              [&](const PointQFJH& o) {
                                  return std::find(names.begin(), names.end(), o.imageName) == names.end();
                              }),
               work.end());
    ControlRows rows = controlRows(work, names);
    // Without a control row this would be a free network reported as a
    // control adjustment, and it would replace the results of the last run.
    if (rows.groupEnd[2] == 0) {
        ReportMessage(reporter, "没有可用的控制点（需有地面坐标且在两张以上像片上量测），未进行控制点平差");
        return 0.0;
    }
    std::string tieRows;
    if (lists) {
        std::vector<PointQFJH> tieObs;
        for (const std::vector<PointQFJH>& list : *lists)
            for (const PointQFJH& o : list)
                if (o.status == kStatusAdjusted)
                    tieObs.push_back(o);
        // Puts all images' observations of a point side by side; the first of each run supplies
        // the coordinates for the row.
        std::stable_sort(tieObs.begin(), tieObs.end(), byPointName);
        ForEachPointRun(tieObs, [&](size_t first, size_t last) {
            const PointQFJH& head = tieObs[first];
            if (head.Z > 100000 || !std::isfinite(head.x) || !std::isfinite(head.y) || !std::isfinite(head.Z))
                return;
            std::string obs;
            int count = 0;
            for (size_t i = first; i < last; ++i) {
                const PointQFJH& o = tieObs[i];
                // Tested with the unshifted point against the unshifted pose. The shift is added
                // only when the row is written; adding it to the point alone would falsify the
                // reprojection.
                if (!CheckObservation(o, o.X, o.Y, o.Z, 1.0))
                    continue;
                const auto c = std::find(names.begin(), names.end(), o.imageName);
                if (c == names.end())
                    continue;
                double u, v;
                PixelOf(o, u, v);
                obs += CFormat("%d\t%.6lf\t%.6lf\t", int(c - names.begin()), u, v);
                ++count;
            }
            // The check and the camera search may have thinned out the run, so the two-observation
            // minimum applies to what is left.
            if (count < 2)
                return;
            tieRows += CFormat("%.15lf\t%.15lf\t%.15lf\t%d\t", head.X + tx, head.Y + ty, head.Z, count) + obs +
                       head.pointName.str() + "\n";
        });
    } else {
        std::vector<struct_in_pts> initial;
        if (!ReadInitialPoints(Join(W, "in_pts_temp.txt"), initial))
            ReportMessage(reporter, "初始in_pts读取失败");
        // Fun_Search gets the rows in name order with the full index range, and a negative result
        // means the point has no row. Such a point is left out, as there are no observations to
        // write for it.
        std::sort(initial.begin(), initial.end(),
                  [](const struct_in_pts& a, const struct_in_pts& b) { return a.pointName < b.pointName; });
        for (const Struction& s : structure) {
            struct_in_pts key;
            key.pointName = s.name;
            const int hit = self.Fun_Search(initial, key, 0, int(initial.size()) - 1);
            // The count has no tab after it because the stored observation text begins with one.
            // The camera numbers in that text are copied unchanged, so the camera rows must keep
            // the order of the free run.
            if (hit >= 0)
                tieRows += CFormat("%.15lf\t%.15lf\t%.15lf\t%d", s.X + tx, s.Y + ty, s.Z,
                                   initial[size_t(hit)].observationCount) +
                           initial[size_t(hit)].observations.str() + "\t" + s.name.str() + "\n";
        }
    }
    // Control points alone cannot orient the block.
    if (tieRows.empty()) {
        ReportMessage(reporter, "没有可用的连接点，未进行控制点平差");
        return 0.0;
    }
    const CString cameraRowsFile = Join(W, "in_cmrs.txt");
    // Control rows go before tie rows because the group ends count rows from the top of the point
    // file. A failed write stops the run before the adjuster can work on a mixture of old and new
    // input.
    for (const auto& [path, text] : {std::make_pair(pointFile, kPointFileHeader + rows.text + tieRows),
                                     std::make_pair(cameraRowsFile, cameraRows)})
        if (!WriteTextFile(path, text)) {
            ReportMessage(reporter, "文件写入失败: " + path.str());
            return 0.0;
        }
    settings.fixedPointCount = rows.groupEnd[0];
    for (int g = 0; g < 3; ++g)
        settings.groupEnd[g] = rows.groupEnd[g];

    const CString motionFile = Join(W, "out_motion.txt"), jmd = Join(W, "jmd.txt");
    SbaResult result{};
    // Error points are removed up to this round, and only from this round on may the adjuster's
    // stop flag end the loop. The list form thus runs at least three rounds and the file form two,
    // with ten as the limit for both.
    const int lastRemoval = lists ? 2 : 1;
    for (int i = 0; i < 10; ++i) {
        settings.round = i;
        result = SbaBundleAdjust(cameraFile, pointFile, nullptr, motionFile, jmd, Join(W, "out_sbafinal.txt"),
                                 &settings, W);
        std::vector<Motion> after;
        std::vector<CString> flagged;
        ReadMotionRows(motionFile, after);
        // Asked again in each round that flags images. An unattended run is offered No as its
        // answer, and No ends the adjustment with completed still false, although this round's
        // output files have been written.
        if (ScanErrorRatios(Join(W, "Ratio_of_errornum.txt"), after, flagged)) {
            std::string q = "检测到";
            for (const CString& n : flagged)
                q += n.str() + "\t";
            q += CFormat("等%d张像片附近的控制点不正确，请检查控制点数据确保正确，点击是继续平差，否返回检查控制点",
                         int(flagged.size()));
            if (!ReportQuestion(reporter, q, false))
                return 0.0;
        }
        if (i <= lastRemoval)
            self.Fun_DeletErrorPts(pointFile, Join(W, "Error_numpointName.txt"));
        if (i >= lastRemoval && result.stop == 1)
            break;
    }
    self.WriteSbaEo2VxEo_new(motionFile, Join(P, "Adjustment/eo_pokhd.eo"), 3, W);
    std::vector<Motion> adjusted;
    std::vector<Struction> points;
    std::vector<CString> removed;
    ReadMotionRows(motionFile, adjusted);
    self.Read_Struction_Data(jmd, points);
    self.remove_max_point_rewrite_struction(jmd, points, removed, work);
    // The control observations still carry the poses of the free run; they need the adjusted ones
    // before they are intersected again, or the residuals would describe the old block.
    for (const Motion& m : adjusted)
        for (PointQFJH& o : work)
            if (o.imageName == m.imageName) {
                blockpose::TakeRowPose(o, m);
                o.status = kStatusNone;
            }
    // A and B still hold the first intersection, which served only to find the axes and the shift.
    A.clear();
    B.clear();
    self.QFJH_control(work, 1.0, D, V, A, B, jmd);
    self.Rewrite_EO_struction(jmd, motionFile, W, 1, axes);
    std::string residuals;
    // D holds three values per point of A, so point k uses 3k to 3k + 2: point 2 reads entries 6,
    // 7 and 8. The second condition ends the output if D is shorter than A.
    for (size_t k = 0; k < A.size() && 3 * k + 2 < D.size(); ++k)
        residuals += A[k].name.str() + CFormat("\t%lf\t%lf\t%lf\n", D[3 * k], D[3 * k + 1], D[3 * k + 2]);
    WriteTextFile(Join(W, "control_res.txt"), residuals);
    error = result.finalRms;
    completed = true;
    return error;
}

} // namespace

// The list form also updates the caller's observations with the poses and points of the free run.
// It returns the final RMS, or 0.0 when the adjustment stopped early.
double CVoxCube2Sb::Control_network_adjustment(std::vector<std::vector<PointQFJH>>& lists, CString listPath,
                                               CString pointFile, CString cameraFile, CString workFolder,
                                               double* params, double& error)
{
    bool completed = false;
    return controlAdjustment(*this, &lists, listPath, pointFile, cameraFile, workFolder, params, error, completed);
}

// The file form takes its tie observations from "in_pts_temp.txt" and reports success through the
// return value; the RMS is passed back in error.
bool CVoxCube2Sb::Control_network_adjustment(CString listPath, CString pointFile, CString cameraFile,
                                             CString workFolder, double* params, double& error, CProgressCtrl*,
                                             CWnd*)
{
    bool completed = false;
    controlAdjustment(*this, nullptr, listPath, pointFile, cameraFile, workFolder, params, error, completed);
    return completed;
}

// Moves the block onto the control with a full similarity (scale, rotation and shift) where
// controlAdjustment only shifts it in plan. A readable "GPS.txt" is required; without it the
// method returns false before it writes its input files.
bool CVoxCube2Sb::Control_network_adjustment_free(CString projectFile, CString pointFile, CString cameraFile,
                                                  CString workFolder, double* params)
{
    using namespace blockpose;
    const CString P = ProjectFolder(projectFile), T = ProjectName(projectFile), W = workFolder;
    // The first four parameters are a 2 x 2 matrix for X and Y, row by row, and the fifth is the
    // pixel size; without parameters the matrix is the identity.
    const float o[4] = {float(params ? params[0] : 1), float(params ? params[1] : 0), float(params ? params[2] : 0),
                        float(params ? params[3] : 1)};
    std::vector<PointQFJH> ties, controls;
    ReadVoxcTPS(Join(P, ("Detail/" + T.str() + "GCP.ctp").c_str()), ties, controls);
    if (!readGround(Join(P, "Detail/control.txt"), controls, false))
        Message("控制点文件读取失败");
    // The control is turned before the intersection here, so B already holds turned coordinates
    // and the similarity leads straight into that frame.
    for (PointQFJH& c : controls)
        if (c.controlGroup == 0) {
            const double X = c.X, Y = c.Y;
            c.X = o[0] * X + o[1] * Y;
            c.Y = o[2] * X + o[3] * Y;
        }
    std::vector<Motion> cameras;
    std::vector<Struction> structure, gps;
    ReadMotionRows(Join(W, "out_motion_temp.txt"), cameras);
    Read_Struction_Data(Join(W, "out_struction_temp.txt"), structure);
    if (!Read_Struction_Data(Join(W, "GPS.txt"), gps)) {
        Message("缺少GPS信息");
        return false;
    }
    std::vector<CString> names;
    for (const Motion& m : cameras)
        names.push_back(m.imageName);
    const double ps = params ? params[4] : 0.0;
    std::vector<PointQFJH> work;
    for (PointQFJH c : controls) {
        const Motion* m = cameraOf(cameras, c.imageName);
        if (!m)
            continue;
        poseControl(c, *m, ps);
        work.push_back(c);
    }
    std::vector<double> D, V;
    std::vector<Struction> A, B;
    QFJH_control(work, 1.0, D, V, A, B, Join(W, "out_struction_temp.txt"));
    // The block onto the control points; the GPS positions ride along but do
    // not enter the fit.
    double s = 1, Rs[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, Tr[3] = {0, 0, 0};
    std::vector<Struction> blockControl, groundControl;
    // A pair whose two positions are exactly equal in all three coordinates is kept out of the
    // fit; one differing coordinate is enough to include it.
    for (size_t k = 0; k < A.size(); ++k)
        if (A[k].X != B[k].X || A[k].Y != B[k].Y || A[k].Z != B[k].Z) {
            blockControl.push_back(A[k]);
            groundControl.push_back(B[k]);
        }
    // The fit can fail after it has written the scale and rotation, so all three results are
    // reset; the block then goes into the adjustment unmoved.
    if (!FitSimilarity3D(blockControl, groundControl, s, Rs, Tr)) {
        s = 1;
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(I, I + 9, Rs);
        Tr[0] = Tr[1] = Tr[2] = 0;
    }
    // The one transform for camera centres and tie points alike; using it for both keeps the rays
    // intact. With s = 2, no rotation and a shift of (1, 0, 0), the point (3, 4, 5) goes to (7, 8,
    // 10).
    auto move = [&](double x, double y, double z, double* out) {
        const double v[3] = {x, y, z};
        for (int k = 0; k < 3; ++k)
            out[k] = s * (Rs[3 * k] * v[0] + Rs[3 * k + 1] * v[1] + Rs[3 * k + 2] * v[2]) + Tr[k];
    };
    std::vector<struct_in_pts> initial;
    if (!ReadInitialPoints(Join(W, "in_pts_temp.txt"), initial))
        Message("初始in_pts读取失败");
    std::sort(initial.begin(), initial.end(),
              [](const struct_in_pts& a, const struct_in_pts& b) { return a.pointName < b.pointName; });
    std::string cameraRows;
    for (const Motion& m : cameras) {
        double C[3];
        // The centre is moved here, while the rotation is handed over separately, because the
        // camera's orientation must turn with the block but takes no scale or shift.
        move(m.values[14], m.values[15], m.values[16], C);
        cameraRows += MovedCameraRow(m, Rs, C, "%.15lf");
    }
    WriteTextFile(Join(W, "in_cmrs.txt"), cameraRows);
    work.erase(std::remove_if(work.begin(), work.end(),
                              [&](const PointQFJH& c) {
                                  return std::find(names.begin(), names.end(), c.imageName) == names.end();
                              }),
               work.end());
    ControlRows rows = controlRows(work, names);
    std::string tieRows;
    for (const Struction& p : structure) {
        struct_in_pts key;
        key.pointName = p.name;
        const int hit = Fun_Search(initial, key, 0, int(initial.size()) - 1);
        // A structure point without a row in the initial file has no observations to write and is
        // skipped.
        if (hit < 0)
            continue;
        double X[3];
        move(p.X, p.Y, p.Z, X);
        tieRows += CFormat("%.15lf\t%.15lf\t%.15lf\t%d", X[0], X[1], X[2], initial[size_t(hit)].observationCount) +
                   initial[size_t(hit)].observations.str() + "\t" + p.name.str() + "\n";
    }
    WriteTextFile(pointFile, kPointFileHeader + rows.text + tieRows);
    SbaSetInfo settings = DefaultSettings();
    // readGround put every point it found into group 0, so those that get a row are all counted as
    // fixed here.
    settings.fixedPointCount = rows.groupEnd[0];
    for (int g = 0; g < 3; ++g)
        settings.groupEnd[g] = rows.groupEnd[g];
    const CString structureFile = Join(W, "out_struction.txt");
    AdjusterRounds(*this, cameraFile, pointFile, structureFile, W, settings, nullptr);
    WriteSbaEo2VxEo_new(Join(W, "out_motion.txt"), Join(P, "Adjustment/eo_patbpokhd.eo"), 3, W);
    std::vector<Struction> points;
    std::vector<CString> removed;
    Read_Struction_Data(structureFile, points);
    // Runs on the structure file the adjuster rounds have just produced, so it has to stay after
    // them.
    remove_max_point_rewrite_struction(structureFile, points, removed, work);
    return true;
}
