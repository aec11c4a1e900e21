/*
 * Converts stored poses to rotation matrices and back, fits a similarity between two point sets,
 * reads the whitespace-separated exchange files and passes progress, messages and questions on to
 * the caller or the screen. Observations and camera rows store their quaternion in the same form,
 * so poses are copied field by field and only WorldToCamera and RowQuaternion convert, each
 * undoing the other. The file readers skip lines they cannot parse and fail only when
 * ReadTextLines does. The Report functions prefer a callback of the Reporter and fall back to the
 * Windows interface.
 */
#include "common.h"

#include "blockpose/CText.h"
#include "blockpose/Matrix.h"
#include "blockpose/Rotation.h"
#include "blockpose/TextRows.h"
#include "compat/messagebox.h"
#include "compat/textcodec.h"

#include <cmath>

namespace blockpose {

const char* const kPointFileHeader = "# X Y Z  nframes  frame0 x0 y0  frame1 x1 y1 PointName...\n";

// Slashes at the seam are trimmed on both sides, so "a/" and "/b" give "a/b". An empty folder
// yields the bare name, which keeps it relative instead of turning it into a path from the root.
CString Join(const CString& folder, const char* name)
{
    std::string f = compat::NativePath(folder.str());
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    std::string n = compat::NativePath(name);
    while (!n.empty() && n.front() == '/')
        n.erase(0, 1);
    return CString(f.empty() ? n : f + "/" + n);
}

void WorldToCamera(const double* q, double* R)
{
    // Negating z first gives the quaternion of R^T; the transpose below then yields R itself.
    const double c[4] = {q[0], q[1], q[2], -q[3]};
    double Rt[9];
    QuaternionToRotation(c, Rt);
    matrix_transpose(3, 3, Rt, R);
}

void WorldToCamera(const PointQFJH& o, double* R)
{
    const double q[4] = {o.qw, o.qx, o.qy, o.qz};
    WorldToCamera(q, R);
}

// Reverses the steps of WorldToCamera: transpose, convert, then negate z. Scaling to unit length
// may come before the sign change because the sign does not affect the length.
void RowQuaternion(const double* R, double* q)
{
    double Rt[9];
    matrix_transpose(3, 3, R, Rt);
    RotationToQuaternion(Rt, q);
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i)
        q[i] /= n;
    q[3] = -q[3];
}

void StorePose(PointQFJH& o, const double* R, const double* C)
{
    double q[4];
    RowQuaternion(R, q);
    o.qw = q[0];
    o.qx = q[1];
    o.qy = q[2];
    o.qz = q[3];
    o.Xs = C[0];
    o.Ys = C[1];
    o.Zs = C[2];
}

void CopyPose(const PointQFJH& from, PointQFJH& to)
{
    to.qw = from.qw;
    to.qx = from.qx;
    to.qy = from.qy;
    to.qz = from.qz;
    to.Xs = from.Xs;
    to.Ys = from.Ys;
    to.Zs = from.Zs;
}

void TakeRowPose(PointQFJH& o, const Motion& m)
{
    // Quaternion w, x, y, z at 10 to 13 and the centre at 14 to 16; the quaternion is already in
    // the observation's form, so nothing is converted.
    o.qw = m.values[10];
    o.qx = m.values[11];
    o.qy = m.values[12];
    o.qz = m.values[13];
    o.Xs = m.values[14];
    o.Ys = m.values[15];
    o.Zs = m.values[16];
}

CameraParam TriangulationCamera(const PointQFJH& o, double focal)
{
    CameraParam c;
    WorldToCamera(o, c.rotation);
    const double C[3] = {o.Xs, o.Ys, o.Zs};
    // t = -R C, row by row; with R the identity and C = (10, 20, 30) the position becomes (-10,
    // -20, -30).
    for (int i = 0; i < 3; ++i)
        c.position[i] = -(c.rotation[3 * i] * C[0] + c.rotation[3 * i + 1] * C[1] + c.rotation[3 * i + 2] * C[2]);
    c.focal = focal;
    return c;
}

bool ReadErrorRatioFile(const CString& path, std::vector<ErrorRatio>& rows)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines))
        return false;
    for (const std::string& line : lines) {
        const auto f = SplitWhite(line);
        double v[3];
        int a = 0, b = 0;
        // A row is a name, a real number and two whole numbers; the whole numbers are read as
        // doubles first and the row is dropped if CToInt refuses one.
        if (f.size() < 4 || !ReadNumbers(f, 1, 3, v) || !CToInt(v[1], a) || !CToInt(v[2], b))
            continue;
        rows.push_back({CString(f[0]), v[0], a, b});
    }
    return true;
}

bool FitSimilarity3D(const std::vector<Struction>& source, const std::vector<Struction>& target, double& s,
                     double* R, double* T)
{
    // Pairs are matched by index, so both lists must be in the same order; surplus entries of the
    // longer one are ignored.
    const size_t n = std::min(source.size(), target.size());
    if (n < 3)
        return false;
    double ms[3] = {0, 0, 0}, mt[3] = {0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        const double a[3] = {source[i].X, source[i].Y, source[i].Z}, b[3] = {target[i].X, target[i].Y, target[i].Z};
        for (int k = 0; k < 3; ++k) {
            ms[k] += a[k] / double(n);
            mt[k] += b[k] / double(n);
        }
    }
    // H is the covariance of target against source and var the mean squared distance of the source
    // from its centroid, both divided by n so that the scale below is a plain quotient.
    double H[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}, var = 0;
    for (size_t i = 0; i < n; ++i) {
        const double a[3] = {source[i].X - ms[0], source[i].Y - ms[1], source[i].Z - ms[2]};
        const double b[3] = {target[i].X - mt[0], target[i].Y - mt[1], target[i].Z - mt[2]};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                H[3 * r + c] += b[r] * a[c] / double(n);
        var += (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) / double(n);
    }
    double U[9], S[3], VT[9];
    // var is zero when all source points coincide, which leaves no scale to divide by.
    if (var <= 0 || !dgesvd_driver(3, 3, H, U, S, VT))
        return false;
    double UV[9];
    matrix_product33(U, VT, UV);
    const double det = UV[0] * (UV[4] * UV[8] - UV[5] * UV[7]) - UV[1] * (UV[3] * UV[8] - UV[5] * UV[6]) +
                       UV[2] * (UV[3] * UV[7] - UV[4] * UV[6]);
    // When U VT is a reflection (determinant -1), the last singular direction is flipped so that R
    // is a proper rotation; the scale must then subtract S[2] instead of adding it.
    const double D[9] = {1, 0, 0, 0, 1, 0, 0, 0, det < 0 ? -1.0 : 1.0};
    double UD[9];
    matrix_product33(U, D, UD);
    matrix_product33(UD, VT, R);
    s = (S[0] + S[1] + D[8] * S[2]) / var;
    // Written as a negation so that a NaN scale fails too. R and s are already overwritten at this
    // point, so a caller must reset them after a false result.
    if (!(s > 0))
        return false;
    for (int k = 0; k < 3; ++k)
        T[k] = mt[k] - s * (R[3 * k] * ms[0] + R[3 * k + 1] * ms[1] + R[3 * k + 2] * ms[2]);
    return true;
}

SbaSetInfo DefaultSettings()
{
    SbaSetInfo s{};
    s.constant8 = 1;
    s.constant24 = 24;
    s.constant32 = 1;
    // Fields not set here stay zero; round is a placeholder that controlAdjustment replaces in
    // each of its rounds.
    s.round = -1;
    return s;
}

bool ReadInitialPoints(const CString& path, std::vector<struct_in_pts>& rows)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines))
        return false;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto f = SplitWhite(line);
        double v[4];
        int count = 0;
        // Four numbers, three fields per observation and the name: a count of 2 needs 5 + 6 = 11
        // fields, with the observations at 4 to 9 and the name at 10.
        if (f.size() < 5 || !ReadNumbers(f, 0, 4, v) || !CToInt(v[3], count) || count < 0
            || f.size() < 5 + 3 * size_t(count))
            continue;
        struct_in_pts p;
        p.X = v[0];
        p.Y = v[1];
        p.Z = v[2];
        p.observationCount = count;
        std::string text;
        // Each field gets a tab in front and none follows the last, so a writer puts this text
        // directly after the count and adds a tab before the name.
        for (size_t k = 0; k < 3 * size_t(p.observationCount); ++k)
            text += "\t" + f[4 + k];
        p.observations = text;
        p.pointName = f[4 + 3 * size_t(p.observationCount)];
        rows.push_back(p);
    }
    return true;
}

bool CopyTextFile(const CString& from, const CString& to)
{
    std::vector<std::string> lines;
    FILE* fp = std::fopen(compat::NativePath(from.str()).c_str(), "rb");
    if (!fp)
        return false;
    std::string bytes;
    char buf[65536];
    size_t n;
    // The source is gathered completely before the target is written, and an unopened source
    // returns before the target is touched.
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        bytes.append(buf, n);
    std::fclose(fp);
    return WriteTextFile(to, bytes);
}

void ReportProgress(const Reporter* reporter, const ProgramAdjustment* progress, const std::string& line)
{
    if (reporter && reporter->progress) {
        reporter->progress(line);
        return;
    }
    // SendMessageA returns only after the list box has handled the message, so the pointer into
    // line stays valid for the call. With neither a callback nor a list the line is dropped.
    if (progress && progress->progressList)
        SendMessageA(progress->progressList, LB_ADDSTRING, 0, LPARAM(line.c_str()));
}

void ReportMessage(const Reporter* reporter, const std::string& text)
{
    if (reporter && reporter->message)
        reporter->message(text);
    else
        AfxMessageBox(text, MB_OK);
}

bool ReportQuestion(const Reporter* reporter, const std::string& question, bool unattendedAnswer)
{
    // The unattended answer goes to the callback only; the message box waits for the user and
    // takes nothing but Yes as true.
    if (reporter && reporter->ask)
        return reporter->ask(question, unattendedAnswer);
    return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace blockpose

void CVoxCube2Sb::Progress(const ProgramAdjustment* progress, const char* line) const
{
    // A progress target passed by the caller takes precedence over the one stored in the object.
    blockpose::ReportProgress(&m_reporter, progress ? progress : m_progress, line);
}

void CVoxCube2Sb::Message(const std::string& text) const { blockpose::ReportMessage(&m_reporter, text); }
