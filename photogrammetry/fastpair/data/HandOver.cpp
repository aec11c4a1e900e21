// Hand-over of an adjusted block to surface-model generation.
#include "fastpair/BasicOperation.h"
#include "fastpair/SurfaceHandOver.h"

#include "TextIO.h"

#include "compat/files.h"
#include "compat/messagebox.h"
#include "compat/textcodec.h"

#include <algorithm>

using namespace fastpair;

namespace {

// The photo file's name up to its last point, followed by ".scp".
CString scpName(const CString& imagePath)
{
    // The search below looks for '/' only, so the path goes through NativePath first.
    const std::string p = compat::NativePath(imagePath.str());
    const size_t slash = p.rfind('/');
    const std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t dot = file.rfind('.');
    // Only the last point is cut at: "a.b.tif" becomes "a.b.scp".
    return CString((dot == std::string::npos ? std::string() : file.substr(0, dot)) + ".scp");
}

} // namespace

// Works in two passes. The first checks that there is a file for each photo before anything is
// read, so a missing file returns false with observations untouched. The second appends the rows,
// so a file that fails to open there leaves the rows of earlier photos in the vector.
bool Read_StripScpPoints(CString scpFolder, std::vector<PhotoFormat>& photos, std::vector<PointQFJH>& observations)
{
    std::vector<CString> paths;
    for (const PhotoFormat& p : photos) {
        const CString path = scpFolder + "/" + scpName(p.imagePath);
        if (!compat::FileExists(path)) {
            AfxMessageBox(path + "文件不存在，请检查！", MB_OK);
            return false;
        }
        paths.push_back(path);
    }
    PointQFJH o;
    int a = 0, b = 0;
    for (size_t k = 0; k < paths.size(); ++k) {
        CStdioFile f;
        if (!f.Open(paths[k], CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
            AfxMessageBox(paths[k] + "文件打开失败，请检查！", MB_OK);
            return false;
        }
        CString line;
        while (f.ReadString(line)) {
            // The two trailing integers are parsed into a and b and then dropped.
            ScanLine(line.str(), "%s %lf %lf %d %d", {&o.name, &o.x, &o.y, &a, &b});
            // Photos are numbered from 1 by their place in the vector, so the order of photos must
            // be the same wherever these numbers are used.
            o.imageNo = int(k) + 1;
            observations.push_back(o);
        }
    }
    return true;
}

// Appends to points without clearing it. Returns false only when the file does not open.
bool Read_JmdPoints(CString path, std::vector<JmdPoint>& points)
{
    CStdioFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
        AfxMessageBox(path + "文件打开失败！！", MB_OK);
        return false;
    }
    JmdPoint p;
    CString line;
    while (f.ReadString(line)) {
        // An overlong line ends the reading instead of being skipped. The rows before it are kept
        // and the result is still true.
        if (line.GetLength() >= 128)
            break;
        // p is reused for each row, so the flag is set back to 1 for rows that do not give one.
        p.flag = 1;
        ScanLine(line.str(), "%s %lf %lf %lf %d", {&p.name, &p.X, &p.Y, &p.Z, &p.flag});
        points.push_back(p);
    }
    return true;
}

// Binary search by name, returning an index or -1. The range must be sorted in ascending name
// order. With five points and a key equal to the fourth, mid is 2, then lo becomes 3 and mid is 3,
// the hit. Among equal names it may return any of them.
int Fun_SearchJmdPoint(const std::vector<JmdPoint>& points, const JmdPoint& key, int lo, int hi)
{
    // An empty vector makes the caller pass hi as -1, which ends here.
    if (lo < 0 || hi < 0)
        return -1;
    hi = std::min(hi, int(points.size()) - 1);
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const int c = key.name.Compare(points[size_t(mid)].name);
        if (c == 0)
            return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

void Fun_WriteInitPoints(CString scpFolder, CString jmdPath, std::vector<PhotoFormat>& photos, CString outPath)
{
    std::vector<PointQFJH> obs;
    Read_StripScpPoints(scpFolder, photos, obs);
    // Sorting puts the observations of one name side by side for the grouping loop. Being stable,
    // it keeps them in photo order within a group.
    std::stable_sort(obs.begin(), obs.end(), [](const PointQFJH& a, const PointQFJH& b) { return a.name < b.name; });
    std::vector<JmdPoint> points;
    Read_JmdPoints(jmdPath, points);
    // Fun_SearchJmdPoint needs this order.
    std::stable_sort(points.begin(), points.end(),
                     [](const JmdPoint& a, const JmdPoint& b) { return a.name < b.name; });

    std::string text;
    size_t i = 0;
    while (i < obs.size()) {
        size_t end = i + 1;
        while (end < obs.size() && obs[end].name == obs[i].name)
            ++end;
        JmdPoint key;
        key.name = obs[i].name;
        const int found = Fun_SearchJmdPoint(points, key, 0, int(points.size()) - 1);
        // A name goes out only if it has a ground point and at least two observations.
        if (found >= 0 && end - i >= 2) {
            const JmdPoint& p = points[size_t(found)];
            // One output row is X, Y, Z, the observation count, then image number, x and y for
            // each observation, and the name last. Two observations thus give 4 + 2 * 3 + 1 = 11
            // fields.
            text += FormatC("%lf\t%lf\t%lf\t%d\t", p.X, p.Y, p.Z, int(end - i));
            for (size_t k = i; k < end; ++k)
                text += FormatC("%d\t%lf\t%lf\t", obs[k].imageNo, obs[k].x, obs[k].y);
            text += obs[i].name.str() + "\n";
        }
        i = end;
    }
    CStdioFile out;
    if (out.Open(outPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText) && !out.WriteString(text.c_str()))
        out.Abort();
}

// lines is cleared only after the file has opened, so a failure leaves the caller's content as it
// was.
bool CBasicOperation::ReadProjLines(CString path, std::vector<CString>& lines)
{
    CStdioFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
        AfxMessageBox("proj文件打开失败，请查看是否存在或者有无打开权限！\n文件路径为：" + path, MB_OK);
        return false;
    }
    lines.clear();
    CString line;
    // Empty lines are dropped here, while lines made only of blanks stay.
    while (f.ReadString(line))
        if (!line.IsEmpty())
            lines.push_back(line);
    return true;
}

void CBasicOperation::Fun_TransDSM(CString P, CString lstPath, CString dsmProjectPath, CString cameraPath)
{
    const CString eo = P + "/Adjustment/eo_opkjd.eo";
    const CString jmd = P + "/Adjustment/jmd.txt";
    const CString scp = P + "/Detail/InStrip1";
    const CString dsm = P + "/DSM/";
    const CString xml = dsm + "Eo.xml";
    const CString init = dsm + "InintPt.txt";
    compat::CreateFolder(P + "/DSM");

    // The list is loaded into a separate object, so the photos come from lstPath and not from the
    // rows this object holds.
    CBasicOperation list;
    list.Readlst(lstPath);
    std::vector<CameraFormat> cameras;
    ReadCmrFile_pCube(cameraPath, cameras);
    std::vector<PhotoFormat> photos;
    for (const ListFormat& r : list.listRows) {
        PhotoFormat p;
        p.imagePath = r.imagePath;
        p.cameraName = r.cameraName;
        p.imageId = r.imageId;
        photos.push_back(p);
    }
    // Both exports get the same photos vector. Its order fixes the image numbers written to the
    // initial point file.
    Fun_ExportBlocksExchange(photos, cameras, {eo}, xml);
    Fun_WriteInitPoints(scp, jmd, photos, init);

    std::vector<CString> lines;
    // The whole project file must be in memory before the same path is opened with modeCreate
    // below, which empties it.
    ReadProjLines(dsmProjectPath, lines);
    std::string text;
    for (const CString& l : lines) {
        CString key;
        // The first token must equal the key exactly. Old eopath and ptpath lines are left out and
        // new ones appended at the end, so repeated runs do not pile them up.
        ScanLine(l.str(), "%s", {&key});
        // A line of blanks has no key and is kept as it is.
        if (key != "eopath" && key != "ptpath")
            text += l.str() + "\n";
    }
    text += FormatC("eopath\t%s\n", xml.str().c_str());
    text += FormatC("ptpath\t%s\n", init.str().c_str());
    CStdioFile out;
    if (out.Open(dsmProjectPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText) &&
        !out.WriteString(text.c_str()))
        out.Abort();
}
