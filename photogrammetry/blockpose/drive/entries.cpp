// The two main entries: read the project's positions, image list, camera
// file and tie points, run the orientation or the control adjustment, and
// copy the results into the project's "Adjustment" folder.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/ProjectFiles.h"
#include "common.h"

#include "compat/files.h"

namespace {

// What one run of the main entry writes into the work folder and copies on.
const char* const kRunFiles[] = {"in_pts.txt",  "in_cmrs.txt", "out_motion.txt", "out_struction.txt",
                                 "eo_opkjd.eo", "eo_pokhd.eo", "jmd.txt"};

struct Inputs
{
    CString P, N, A;
    ImageListBlock list;
    std::vector<POS> positions;   // one per image row with a position
};

// Steps shared by both entries: paths, positions, list and cameras. False
// (after a message) when the list or the camera file cannot be used.
bool readInputs(CVoxCube2Sb& self, const CString& listPath, ProgramAdjustment* progress, Inputs& in)
{
    using namespace blockpose;
    const Reporter* reporter = &self.GetReporter();
    in.P = ProjectFolder(listPath);
    in.N = ProjectName(listPath);
    in.A = Join(in.P, "Adjustment") + "/";
    if (progress)
        progress->adjustmentFolder = in.A;
    ReportProgress(reporter, progress, "开始读取Orpos\n");
    std::vector<POS> all;
    ReadEoPosFile(Join(in.P, "Adjustment/OrPOS.txt"), all, reporter);
    ReportProgress(reporter, progress, "开始读取list\n");
    const CString lst = Join(in.P, (in.N.str() + ".lst").c_str());
    if (!ReadLstFile(in.list, lst, reporter)) {
        ReportMessage(reporter, lst.str() + "打开失败！");
        return false;
    }
    for (const ListFormat& row : in.list.rows)
        for (const POS& p : all)
            if (p.imageId == row.imageId) {
                POS copy = p;
                copy.thirdText = row.thirdColumn;
                in.positions.push_back(copy);
                break;
            }
    ReportProgress(reporter, progress, "开始读取相机文件\n");
    std::vector<CameraFormat> cameras;
    if (!ReadCmrFile(Join(in.P, (in.N.str() + ".cmr").c_str()), cameras, reporter))
        return false;
    AttachCameraToList(in.list, cameras);
    for (const ListFormat& row : in.list.rows)
        if (row.focalLength == 0) {
            ReportMessage(reporter, "list中相机参数与文件不匹配");
            return false;
        }
    return true;
}

} // namespace

bool CVoxCube2Sb::TransDataVx2Sba(CString listPath, CString workFolder, int, int, ProgramAdjustment* progress)
{
    using namespace blockpose;
    m_progress = progress;
    Inputs in;
    if (!readInputs(*this, listPath, progress, in)) {
        m_progress = nullptr;
        return false;
    }
    const CString W = workFolder;
    Progress(progress, "开始读取tps\n");
    std::vector<std::vector<PointQFJH>> lists;
    std::vector<PointQFJH> controls;
    ReadVoxcTPS_new(Join(in.P, ("Detail/" + in.N.str() + ".tps").c_str()), lists, in.list.rows, in.positions,
                    controls);
    // The work folder is shared with the control adjustment, which leaves its
    // own exchange files and results here: clear them, so that only what this
    // run writes can reach the working copies and the project.
    for (const char* name : kRunFiles)
        compat::DeleteFile(Join(W, name));
    Computer_Initial_Parameter(lists, controls, Join(W, "in_pts.txt"), Join(W, "in_cmrs.txt"), listPath, W,
                               progress);
    // A run that made no complete result (no tie points, no positions, no
    // pair to start from) changes nothing: the working copies and the
    // project's results of the last run stay as a whole.
    for (const char* name : kRunFiles)
        if (!compat::FileExists(Join(W, name))) {
            Progress(progress, "未生成平差结果，保留上次的结果\n");
            m_progress = nullptr;
            return true;
        }
    CopyTextFile(Join(W, "in_pts.txt"), Join(W, "in_pts_temp.txt"));
    CopyTextFile(Join(W, "out_motion.txt"), Join(W, "out_motion_temp.txt"));
    CopyTextFile(Join(W, "out_struction.txt"), Join(W, "out_struction_temp.txt"));
    std::vector<POS> eo;
    if (ReadEoPosFile(Join(W, "eo_opkjd.eo"), eo, &GetReporter())) {
        for (POS& p : eo)
            for (const ListFormat& row : in.list.rows)
                if (row.imageId == p.imageId)
                    p.thirdText = row.thirdColumn;
        WriteEoTextFile(Join(in.A, "eo_opkjd.txt"), eo);
    }
    CopyTextFile(Join(W, "eo_opkjd.eo"), Join(in.A, "eo_opkjd.eo"));
    CopyTextFile(Join(W, "eo_pokhd.eo"), Join(in.A, "eo_pokhd.eo"));
    CopyTextFile(Join(W, "jmd.txt"), Join(in.A, "jmd.txt"));
    m_progress = nullptr;
    return true;
}

bool CVoxCube2Sb::TransDataVx2Sba_control(CString listPath, CString workFolder, int, int, double* settings,
                                          ProgramAdjustment* progress, double& finalError)
{
    using namespace blockpose;
    m_progress = progress;
    Inputs in;
    if (!readInputs(*this, listPath, progress, in)) {
        m_progress = nullptr;
        return false;
    }
    const CString W = workFolder;
    Progress(progress, "开始读取tps\n");
    std::vector<std::vector<PointQFJH>> lists, selected;
    std::vector<PointQFJH> controls;
    ReadVoxcTPS_new(Join(W, "Tps_new.txt"), lists, in.list.rows, in.positions, controls);
    for (const std::vector<PointQFJH>& l : lists)
        for (const ListFormat& row : in.list.rows)
            if (row.imageId == l.front().imageName) {
                selected.push_back(l);
                break;
            }
    Progress(progress, "开始进入平差\n");
    finalError = Control_network_adjustment(selected, listPath, Join(W, "in_pts.txt"), Join(W, "in_cmrs.txt"), W,
                                            settings, finalError);
    m_progress = nullptr;
    return true;
}
