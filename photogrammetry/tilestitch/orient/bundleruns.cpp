// Bundle runs of a window: the observations go to the adjuster's exchange
// files, the adjuster runs up to ten times with error points taken out, and
// the adjusted cameras and points come back into the observation lists.
#include "tilestitch/Orientation.h"

#include "tilestitch/ExchangeFiles.h"

#include "blockpose/Matrix.h"
#include "blockpose/Rotation.h"
#include "bundler/bundler.h"

#include <algorithm>
#include <cmath>

namespace {

// The row layout is shared with the read-back in steps 9 and 10: value 0 is the focal length in
// pixels, 5 to 9 the distortion, 10 to 13 the quaternion and 14 to 16 the camera centre. A focal
// length of 50 with a pixel size of 0.005 gives 10000.
Motion cameraRow(const TiePointObs& o)
{
    Motion m;
    m.values[0] = o.focalLength / o.pixelSize;
    m.values[1] = 2 * (o.ppx / o.pixelSize + 0.5 * o.imageWidth);
    m.values[2] = 2 * (o.ppy / o.pixelSize + 0.5 * o.imageHeight);
    m.values[3] = 1.0;
    m.values[4] = 0.0;
    std::copy(o.distortion, o.distortion + 5, m.values + 5);
    m.values[10] = o.qw, m.values[11] = o.qx, m.values[12] = o.qy, m.values[13] = o.qz;
    m.values[14] = o.Xs, m.values[15] = o.Ys, m.values[16] = o.Zs;
    m.stripId = o.stripId;
    m.imageName = o.imageName;
    return m;
}

// An image is recognised by the first observation of its list, so a list must not mix images.
// Empty lists are passed over, and null means that no list carries the name.
std::vector<TiePointObs>* listOfImage(ObsLists& tracks, const CString& image)
{
    for (auto& list : tracks)
        if (!list.empty() && list.front().imageName == image)
            return &list;
    return nullptr;
}

} // namespace

bool Fun_BundleAdjust(ObsLists& tracks, CString folder, CString& status)
{
    return Fun_BundleAdjustMode(tracks, folder, 1, status);
}

// On failure the status is "1" for no usable observation or a code 8 from the adjuster, and "2"
// for an RMS above 10. The lists in tracks are written from step 8 on, so a failed run leaves them
// as they were.
bool Fun_BundleAdjustMode(ObsLists& tracks, CString folder, int mode, CString& status)
{
    // 1, 2: flat list and camera rows.
    std::vector<TiePointObs> flat;
    std::vector<Motion> cameras;
    int position = 0;
    for (auto& list : tracks) {
        bool any = false;
        for (const TiePointObs& o : list)
            if (o.status > 0) {
                flat.push_back(o);
                flat.back().runPosition = position;
                if (!any)
                    cameras.push_back(cameraRow(o));
                any = true;
            }
        // Lists without a usable observation get no camera row and must not use up a number, so
        // that runPosition equals the index in cameras. Lists with 5, 0 and 7 usable observations
        // give positions 0, none and 1.
        position += any;
    }
    if (flat.empty()) {
        status = "1";
        return false;
    }
    const CString cmrs = folder + "/in_cmrs.txt", pts = folder + "/in_pts.txt", motion = folder + "/out_motion.txt",
                  struction = folder + "/out_struction.txt", final = folder + "/out_sbafinal.txt",
                  errors = folder + "/Error_numpointName.txt";
    // 3. Exchange files.
    Fun_WriteInPts(pts, flat, cameras);
    // This must come after Fun_WriteInPts, which may drop camera rows and numbers the frames by
    // what is left. That call also sorts flat by point name, which step 6 needs.
    Fun_WriteInCmrs(cmrs, cameras);
    // 4. Adjuster calls.
    SbaSettings settings;
    settings.head.fixedCameraCount = mode;
    settings.head.constant8 = 1;
    settings.head.constant24 = 24;
    settings.head.constant32 = 1;
    std::vector<ErrorPointRow> errorRows;
    // Round 0 cannot end the loop: its error observations are first taken out of the point file,
    // so at least one more round runs on the reduced points. If no later round stops with 1, the
    // result of the tenth is used.
    for (int k = 0; k < 10; ++k) {
        settings.head.round = k;
        const SbaResult r = SbaBundleAdjust(cmrs, pts, nullptr, motion, struction, final, &settings.head, folder);
        if (r.stop == 8 || r.termination == 8) {
            status = "1";
            return false;
        }
        if (r.finalRms > 10.0) {
            status = "2";
            return false;
        }
        if (k == 0) {
            Fun_ReadErrorRows(errors, errorRows);
            Fun_RemoveErrorObs(pts, errors);
        } else if (r.stop == 1) {
            break;
        }
    }
    // 5. Orientation files.
    std::vector<Motion> adjusted;
    Fun_ReadMotionRows(motion, adjusted);
    Fun_WritePatbEo(motion, "", folder);
    // 6. Extreme points.
    std::vector<GroundPos> points;
    Fun_ReadStructionRows(struction, points);
    std::vector<CString> extremes;
    if (points.size() >= 6)
        Fun_DropExtremeStruction(struction, points, extremes, {});
    for (const CString& name : extremes) {
        // The search relies on flat being in point name order. Every image that saw the extreme
        // point gets an error row, with errors of 100000 so that the 9999 limit in step 8 does not
        // skip it.
        auto it = std::lower_bound(flat.begin(), flat.end(), name,
                                   [](const TiePointObs& o, const CString& n) { return o.pointName < n; });
        for (; it != flat.end() && it->pointName == name; ++it)
            if (it->runPosition < int(adjusted.size())) {
                ErrorPointRow e;
                e.pointName = name;
                e.cameraIndex = it->runPosition;
                e.errors[0] = e.errors[3] = 100000.0;
                errorRows.push_back(e);
            }
    }
    // 7. Points without the extremes.
    points.clear();
    // The file may have been rewritten by step 6, and the reader appends, hence the clear before
    // it.
    Fun_ReadStructionRows(struction, points);
    // 8. Error points in images with at least 40 intersected observations.
    for (const ErrorPointRow& e : errorRows) {
        if (e.errors[0] < 9999.0 && e.errors[3] < 9999.0)
            continue;
        if (e.cameraIndex < 0 || e.cameraIndex >= int(adjusted.size()))
            continue;
        std::vector<TiePointObs>* list = listOfImage(tracks, adjusted[size_t(e.cameraIndex)].imageName);
        if (!list)
            continue;
        // The count is taken anew for every error row, so the marking itself lowers it. An image
        // with 41 such observations can lose two of them and then, at 39, keeps the rest.
        const long intersected = std::count_if(list->begin(), list->end(), [](const TiePointObs& o) { return o.status == 6666; });
        if (intersected < 40)
            continue;
        const int k = Fun_SearchObsName(*list, e.pointName, int(list->size()) - 1);
        if (k >= 0)
            (*list)[size_t(k)].status = -2;
    }
    // 9, 10. Cameras and points back into the lists.
    for (const Motion& m : adjusted) {
        std::vector<TiePointObs>* list = listOfImage(tracks, m.imageName);
        if (!list)
            continue;
        for (TiePointObs& o : *list) {
            o.qw = m.values[10], o.qx = m.values[11], o.qy = m.values[12], o.qz = m.values[13];
            o.Xs = m.values[14], o.Ys = m.values[15], o.Zs = m.values[16];
            o.focalPixels = m.values[0];
            o.ppx = (m.values[1] - 0.5 * o.imageWidth) * o.pixelSize;
            o.ppy = (m.values[2] - 0.5 * o.imageHeight) * o.pixelSize;
            o.k1 = m.values[5];
            o.k2 = m.values[6];
            std::copy(m.values + 5, m.values + 10, o.distortion);
            o.orientationFlag = 0;
        }
        if (list->empty())
            continue;
        // Comparing with the end names spares a search for points outside the image. Both this and
        // the search need the list sorted by point name.
        const CString first = list->front().pointName, last = list->back().pointName;
        for (const GroundPos& p : points) {
            if (p.name < first || last < p.name)
                continue;
            const int k = Fun_SearchObsName(*list, p.name, int(list->size()) - 1);
            if (k < 0)
                continue;
            TiePointObs& o = (*list)[size_t(k)];
            // The stored qz has the opposite sign to the one QuaternionToRotation is given; the
            // other pose readers negate it too.
            const double q[4] = {o.qw, o.qx, o.qy, -o.qz};
            double R[9], Rt[9];
            QuaternionToRotation(q, R);
            matrix_transpose(3, 3, R, Rt);
            const double d[3] = {p.X - o.Xs, p.Y - o.Ys, p.Z - o.Zs};
            double P[3];
            for (int r = 0; r < 3; ++r)
                P[r] = Rt[3 * r] * d[0] + Rt[3 * r + 1] * d[1] + Rt[3 * r + 2] * d[2];
            // The camera looks along its negative Z axis, hence the minus sign. With a focal
            // length of 10000 pixels, P = (1, 0, -100) projects to u = 100.
            const double u = -o.focalPixels * P[0] / P[2], v = -o.focalPixels * P[1] / P[2];
            const double err = std::hypot(u - o.x / o.pixelSize, v - o.y / o.pixelSize);
            // The negated comparison also rejects an error that is NaN, as when P[2] and P[0] are
            // both zero. An observation marked -2 earlier stays out even if it fits.
            if (!(err < 10.0) || !std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z) || o.status == -2) {
                o.status = -2;
            } else {
                o.X = p.X, o.Y = p.Y, o.Z = p.Z;
                o.status = 666;
            }
        }
    }
    return true;
}
