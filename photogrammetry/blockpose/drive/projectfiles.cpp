// The project's text inputs: image list, camera file, EO files, control
// points, error ratios and the orientation listing.
#include "blockpose/ProjectFiles.h"

#include "blockpose/CText.h"
#include "blockpose/TextRows.h"
#include "common.h"
#include "compat/textcodec.h"
#include "compat/files.h"
#include "fastpair/Point.h"

#include <regex>

using blockpose::CFormat;

namespace blockpose {

// The result has no trailing slash: "/data/block/a.prj" gives "/data/block".
CString ProjectFolder(const CString& path)
{
    const std::string p = compat::NativePath(path.str());
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";            // a bare file name lies in the current folder
    if (slash == 0)
        return "/";
    return CString(p.substr(0, slash));
}

// Drops the folder and the last extension only: "/data/block.v2.prj" gives "block.v2". A name
// without a dot is returned whole.
CString ProjectName(const CString& path)
{
    const std::string p = compat::NativePath(path.str());
    const size_t slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return CString(name);
}

} // namespace blockpose

namespace {

// A field that is absent or not a number counts as 0, so short lines need no check of their own in
// the callers.
int toInt(const std::vector<std::string>& f, size_t i)
{
    int v = 0;
    return f.size() > i && blockpose::CParseInt(f[i], v) ? v : 0;
}

double toDouble(const std::vector<std::string>& f, size_t i)
{
    double v = 0;
    return f.size() > i && blockpose::CParseDouble(f[i], v) ? v : 0.0;
}

} // namespace

// Values are taken by their position after the marker line, and the labels at the start of the
// lines are not checked. A file without any marker still returns true, with no cameras.
bool ReadCmrFile(CString path, std::vector<CameraFormat>& cameras, const blockpose::Reporter* reporter)
{
    cameras.clear();
    std::vector<std::string> lines;
    if (!blockpose::ReadTextLines(path, lines)) {
        blockpose::ReportMessage(reporter, "相机文件打开失败，请确认相机文件是否存在！");
        return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("begin_camera_parameters") == std::string::npos)
            continue;
        std::vector<std::vector<std::string>> v;
        // Always fills ten entries. Lines beyond the end of the file become empty ones, so a
        // cut-off block yields zeros and empty names instead of reading out of range.
        for (size_t k = 1; k <= 10; ++k)
            v.push_back(i + k < lines.size() ? blockpose::SplitWhite(lines[i + k]) : std::vector<std::string>());
        CameraFormat c;
        c.cameraName = v[0].size() > 1 ? v[0][1] : "";
        c.secondName = v[1].size() > 1 ? v[1][1] : "";
        c.focalLength = toDouble(v[2], 1);
        c.x0 = toDouble(v[3], 1);
        c.y0 = toDouble(v[3], 2);
        c.altX0 = toDouble(v[4], 1);
        c.altY0 = toDouble(v[4], 2);
        c.width = toInt(v[5], 1);
        c.height = toInt(v[6], 1);
        c.pixelSizeX = toDouble(v[7], 1);
        c.pixelSizeY = toDouble(v[8], 1);
        cameras.push_back(c);
        // Skips the ten lines just used; the loop's own increment then moves on to the line after
        // the block.
        i += 10;
    }
    return true;
}

bool AttachCameraToList(ImageListBlock& list, std::vector<CameraFormat>& cameras)
{
    // The alternative principal point steps in only when both coordinates are 0; a camera with x0
    // = 0 and y0 = 0.02 keeps its own. The change is made in the caller's cameras, not in a copy.
    for (CameraFormat& c : cameras)
        if (c.x0 == 0 && c.y0 == 0) {
            c.x0 = c.altX0;
            c.y0 = c.altY0;
        }
    for (ListFormat& row : list.rows)
        for (const CameraFormat& c : cameras)
            if (c.cameraName == row.cameraName) {
                row.x0 = c.x0;
                row.y0 = c.y0;
                row.focalLength = c.focalLength;
                row.pixelSize = c.pixelSizeX;
                row.width = c.width;
                row.height = c.height;
                // Among cameras of the same name the first one counts. A row whose camera name is
                // not found passes through unchanged, and the function still returns true.
                break;
            }
    return true;
}

bool MatchListRow(const CString& line, std::vector<CString>& groups)
{
    // The first three columns hold no blanks, but the fourth may, so a path such as "/my
    // data/a.jpg" stays in one piece. Matching is greedy, which means the fourth group can end in
    // blanks that the caller has to trim. Being static, the expression is compiled once.
    static const std::regex row("^[ \\t]*([^ \\t]+)[ \\t]+([^ \\t]+)[ \\t]+([^ \\t]+)[ \\t]+([^\\t]+)[ \\t]+(.*)$");
    std::smatch m;
    // The match results point into s, so s has to live until the groups are copied out.
    const std::string& s = line.str();
    if (!std::regex_match(s, m, row))
        return false;
    // Cleared after the match has succeeded, so a line that fails leaves the caller's groups as
    // they were.
    groups.clear();
    for (size_t i = 1; i <= 5; ++i)
        groups.push_back(CString(m[i].str()));
    return true;
}

// Rows are first read in file order, then regrouped by strip. The list is reset at the start, and
// after a bad row its rows are still empty, though stripIds may already have entries.
bool ReadLstFile(ImageListBlock& list, CString path, const blockpose::Reporter* reporter)
{
    list = ImageListBlock();
    std::vector<std::string> lines;
    if (!blockpose::ReadTextLines(path, lines)) {
        blockpose::ReportMessage(reporter, "List文件打开失败");
        return false;
    }
    // The second word of the second line is the number of rows to read. If it is missing or not a
    // number it becomes 0, and no rows are read.
    const int wanted = lines.size() > 1 ? toInt(blockpose::SplitWhite(lines[1]), 1) : 0;
    std::vector<ListFormat> rows;
    // Rows start at the fourth line. Blank lines do not count towards the wanted number, and lines
    // after the last wanted row are ignored.
    for (size_t i = 3; i < lines.size() && int(rows.size()) < wanted; ++i) {
        std::string text = lines[i];
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        if (text.empty())
            continue;
        std::vector<CString> g;
        const int lineNumber = int(rows.size()) + 3;
        if (!MatchListRow(CString(text), g)) {
            blockpose::ReportMessage(reporter, CFormat("lst文件第%d行出错，请检查！\n路径为：%s", lineNumber,
                                                       path.str().c_str()));
            return false;
        }
        g[3].TrimRight();
        g[4].Trim();
        // A fourth column made of blanks still satisfies the expression and turns out empty only
        // after trimming.
        if (g[3].IsEmpty() || g[4].IsEmpty()) {
            blockpose::ReportMessage(reporter, CFormat("lst文件第%d行出错,影像没有对应相机文件，请检查！\n路径为：%s",
                                                       lineNumber, path.str().c_str()));
            return false;
        }
        ListFormat r;
        r.imageId = g[0];
        r.stripId = g[1];
        r.thirdColumn = g[2];
        r.imagePath = g[3];
        r.cameraName = g[4];
        rows.push_back(r);
        // Records strips in order of first appearance, which fixes the row order built below.
        if (std::find(list.stripIds.begin(), list.stripIds.end(), r.stripId) == list.stripIds.end())
            list.stripIds.push_back(r.stripId);
    }
    // Strips in file order A, B, A come out as rows A, A, B with counts 2 and 1. rows, imageIds
    // and thirdColumns are filled together, so one index addresses the same image in all three.
    for (const CString& strip : list.stripIds) {
        list.stripImageCounts.push_back(0);
        for (const ListFormat& r : rows)
            if (r.stripId == strip) {
                list.rows.push_back(r);
                list.imageIds.push_back(r.imageId);
                list.thirdColumns.push_back(r.thirdColumn);
                ++list.stripImageCounts.back();
            }
    }
    list.stripCount = int(list.stripIds.size());
    list.imageCount = int(list.rows.size());
    return true;
}

bool ReadEoPosFile(CString path, std::vector<POS>& positions, const blockpose::Reporter* reporter)
{
    positions.clear();
    // An empty path or absent file returns false without a message; a file that exists but cannot
    // be read is reported.
    if (path.IsEmpty() || !compat::FileExists(path))
        return false;
    std::vector<std::string> lines;
    if (!blockpose::ReadTextLines(path, lines)) {
        blockpose::ReportMessage(reporter, "Eo文件打开失败。。");
        return false;
    }
    // The first two lines are headings.
    for (size_t i = 2; i < lines.size(); ++i) {
        const auto f = blockpose::SplitWhite(lines[i]);
        double v[6];
        size_t first = 2;
        // Nine fields are two ids, one extra text and six numbers. If the third field is not a
        // number, the values start one column later; v serves here as scratch and is filled anew
        // below.
        if (f.size() >= 9 && !blockpose::ReadNumbers(f, 2, 1, v))
            first = 3;   // a third text between the image id and X
        // Rows that are too short or hold a non-number are passed over silently, so positions can
        // have fewer entries than the file has lines.
        if (f.size() < first + 6 || !blockpose::ReadNumbers(f, first, 6, v))
            continue;
        POS p;
        p.stripId = f[0];
        p.imageId = f[1];
        p.X = v[0];
        p.Y = v[1];
        p.Z = v[2];
        p.phi = v[3];
        p.omega = v[4];
        p.kappa = v[5];
        positions.push_back(p);
    }
    return true;
}

// Each row has ten tab-separated columns, with thirdText filling both the third and the fourth.
// The numbers are written with six decimals.
bool WriteEoTextFile(CString path, std::vector<POS>& positions)
{
    std::string out;
    for (const POS& p : positions)
        out += p.stripId.str() + "\t" + p.imageId.str() + "\t" + p.thirdText.str() + "\t" + p.thirdText.str() +
               CFormat("\t%lf\t%lf\t%lf\t%lf\t%lf\t%lf\n", p.X, p.Y, p.Z, p.phi, p.omega, p.kappa);
    return blockpose::WriteTextFile(path, out);
}

// There is no return value: an unreadable file and one without usable lines both leave points
// empty, and callers must look at its size.
void ReadControlPointFile(CString path, std::vector<Point>& points, const blockpose::Reporter* reporter)
{
    points.clear();
    std::vector<std::string> lines;
    if (!blockpose::ReadTextLines(path, lines)) {
        blockpose::ReportMessage(reporter, path.str() + "文件打开失败！！");
        return;
    }
    for (const std::string& line : lines) {
        const auto f = blockpose::SplitWhite(line);
        double v[3];
        // A usable line is a name and three numbers; further fields are ignored and other lines
        // skipped.
        if (f.size() < 4 || !blockpose::ReadNumbers(f, 1, 3, v))
            continue;
        points.push_back(Point(CString(f[0]), v[0], v[1], v[2]));
    }
}

// Ratio row j belongs to camera j purely by position, and the shorter of the two ends the scan.
// Names are added to flagged without clearing it. Five ratios above 30 give five names but still
// false; the sixth makes the result true.
bool ScanErrorRatios(CString ratioFile, const std::vector<Motion>& cameras, std::vector<CString>& flagged)
{
    std::vector<ErrorRatio> rows;
    blockpose::ReadErrorRatioFile(ratioFile, rows);
    int count = 0;
    for (size_t j = 0; j < rows.size() && j < cameras.size(); ++j)
        if (rows[j].ratio > 30.0) {
            flagged.push_back(cameras[j].imageName);
            ++count;
        }
    return count > 5;
}
