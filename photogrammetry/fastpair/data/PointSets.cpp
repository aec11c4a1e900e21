// Operations on point lists and on sets of strip point files.
#include "fastpair/BasicOperation.h"

#include "TextIO.h"

#include "compat/files.h"
#include "compat/messagebox.h"
#include "compat/textcodec.h"

#include <opencv2/core/types_c.h>

#include <algorithm>
#include <cmath>

using namespace fastpair;

// Marks at most the first 25 points of each list, raising attribute 0 to 30 and 1 to 31. Other
// values stay as they are, so a second call leaves the same points unchanged. A shorter list is
// marked whole.
void CBasicOperation::SetDeletePointsAttribute(std::vector<Point>& a, std::vector<Point>& b, std::vector<Point>& c,
                                               std::vector<Point>& d, std::vector<Point>& e)
{
    for (std::vector<Point>* list : {&a, &b, &c, &d, &e}) {
        const size_t n = std::min<size_t>(25, list->size());
        for (size_t i = 0; i < n; ++i) {
            int& attr = (*list)[i].attribute;
            if (attr == 0)
                attr = 30;
            else if (attr == 1)
                attr = 31;
        }
    }
}

// Exchange sort by falling degree, in place: each pass of i brings the largest remaining degree to
// position i, so 2, 5, 3 becomes 5, 2, 3 and then 5, 3, 2. Points of equal degree may change their
// relative order.
void CBasicOperation::SortbyDegreee(std::vector<Point>& points)
{
    // Written as i + 1 < size() because size() - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            if (points[i].degree < points[j].degree)
                std::swap(points[i], points[j]);
}

// Compares single bytes with the two ASCII ranges, so digits, punctuation and bytes above 127 do
// not count as letters. Empty text gives false.
bool CBasicOperation::IsLetterinCstring(CString text)
{
    for (char ch : text.str()) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return true;
    }
    return false;
}

namespace {

// Folder, separator, the image's base name and the suffix.
CString pointFilePath(const CString& imagePath, const CString& folder, const CString& suffix)
{
    const std::string p = compat::NativePath(imagePath.str());
    const size_t slash = p.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = p.rfind('.');
    // Only a dot inside the leaf ends the base name: "d/img.01.tif" gives "img.01". In "a.b/img"
    // the dot belongs to the folder, so the base is empty and the suffix alone names the file.
    const std::string base = (dot == std::string::npos || dot < start) ? std::string() : p.substr(start, dot - start);
    return folder + "/" + base + suffix;
}

bool appendText(const CString& path, const std::string& text)
{
    CStdioFile f;
    // modeNoTruncate keeps the content of an existing file while modeCreate still makes a missing
    // one. With the seek to the end, repeated calls add to the file instead of replacing it.
    if (!f.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeText))
        return false;
    f.SeekToEnd();
    return f.WriteString(text.c_str());
}

} // namespace

// Appends one tab-separated row for each point. Unlike the three writers below, it tells the user
// when appendText fails. An empty list still creates the file.
void CBasicOperation::writetxt(std::vector<Point> points, CString imagePath, CString folder, CString suffix)
{
    const CString path = pointFilePath(imagePath, folder, suffix);
    std::string text;
    for (const Point& p : points)
        text += FormatC("%s\t%lf\t%lf\t%d\n", p.name.str().c_str(), p.x, p.y, p.attribute);
    if (!appendText(path, text))
        AfxMessageBox(path + "文件打开失败！！", MB_OK);
}

// Writes the left coordinates and no attribute. The result of appendText is dropped, so a failure
// passes silently; writetxt_RPoint and writetxt_1 do the same.
void CBasicOperation::writetxt_LPoint(std::vector<Point> points, CString imagePath, CString folder, CString suffix)
{
    std::string text;
    for (const Point& p : points)
        text += FormatC("%s\t%f\t%f\n", p.name.str().c_str(), p.leftX, p.leftY);
    appendText(pointFilePath(imagePath, folder, suffix), text);
}

void CBasicOperation::writetxt_RPoint(std::vector<Point> points, CString imagePath, CString folder, CString suffix)
{
    std::string text;
    for (const Point& p : points)
        text += FormatC("%s\t%f\t%f\n", p.name.str().c_str(), p.rightX, p.rightY);
    appendText(pointFilePath(imagePath, folder, suffix), text);
}

void CBasicOperation::writetxt_1(std::vector<Point> points, CString imagePath, CString folder, CString suffix)
{
    std::string text;
    for (const Point& p : points)
        text += FormatC("%s\t%f\t%f\n", p.name.str().c_str(), p.x, p.y);
    appendText(pointFilePath(imagePath, folder, suffix), text);
}

// Joins two pairings through the image they share: a point of a and a point of b belong together
// when the right coordinates of the first equal the left coordinates of the second. The comparison
// is exact, without tolerance. Afterwards both lists have the same length and entry k of one
// matches entry k of the other; without a match both end up empty.
void CBasicOperation::Fun_GetOverPoints(std::vector<Point>& a, std::vector<Point>& b)
{
    std::vector<Point> a2, b2;
    for (Point& pa : a)
        for (const Point& pb : b)
            if (pa.rightX == pb.leftX && pa.rightY == pb.leftY) {
                // The name of b wins, so both copies carry the same name. A point that matches
                // twice yields two entries, each with the name of its own partner.
                pa.name = pb.name;
                a2.push_back(pa);
                b2.push_back(pb);
            }
    a.swap(a2);
    b.swap(b2);
}

namespace {

float distance(double x1, double y1, double x2, double y2)
{
    // Subtracting in double and narrowing afterwards keeps small distances between large
    // coordinates accurate.
    const float dx = float(x1 - x2), dy = float(y1 - y2);
    return std::sqrt(dx * dx + dy * dy);
}

// Removes later pairs that lie within `limit` of an earlier one on both sides.
template <class T, class GetX, class GetY>
void rejectNear(std::vector<T>& L, std::vector<T>& R, int dist, GetX gx, GetY gy)
{
    const float limit = float(dist);
    for (size_t j = 0; j + 1 < L.size(); ++j) {
        size_t d = j + 1;
        // The right list may be the shorter one, so d is checked against both sizes.
        while (d < L.size() && d < R.size()) {
            // Both sides must be near, and strictly below the limit, so a dist of 0 removes
            // nothing.
            if (distance(gx(L[j]), gy(L[j]), gx(L[d]), gy(L[d])) < limit &&
                distance(gx(R[j]), gy(R[j]), gx(R[d]), gy(R[d])) < limit) {
                // The same index goes from both lists to keep them paired, and d stays put because
                // the next pair has moved into its place. A removed pair no longer rejects others:
                // with dist 5 and x at 0, 4 and 8 on both sides, 4 goes and 8 stays.
                L.erase(L.begin() + long(d));
                R.erase(R.begin() + long(d));
            } else {
                ++d;
            }
        }
    }
}

} // namespace

// The distance pass runs after reject_match_point has been called with the lists in both orders,
// and needs at least two points on each side.
void CBasicOperation::reject_repeatnear_point(std::vector<CvPoint2D64f>& left, std::vector<CvPoint2D64f>& right,
                                              int dist)
{
    reject_match_point(left, right);
    reject_match_point(right, left);
    if (left.size() < 2 || right.size() < 2)
        return;
    rejectNear(left, right, dist, [](const CvPoint2D64f& p) { return p.x; }, [](const CvPoint2D64f& p) { return p.y; });
}

// Goes straight to the distance pass, on x and y of both lists. Checking left is enough here, as
// rejectNear bounds the right list itself.
void CBasicOperation::reject_repeatnear_point(std::vector<Point>& left, std::vector<Point>& right, int dist)
{
    if (left.size() < 2)
        return;
    rejectNear(left, right, dist, [](const Point& p) { return p.x; }, [](const Point& p) { return p.y; });
}

namespace {

// Adds to out without clearing it, so calls for several strips can collect in one list. A file
// that cannot be opened is reported and the remaining ones are still read.
void readBetweenStrip(const std::vector<CString>& files, std::vector<BSPoint>& out, int number)
{
    for (const CString& path : files) {
        CStdioFile f;
        if (!f.Open(path, CFile::modeRead | CFile::shareExclusive | CFile::typeText)) {
            AfxMessageBox(path + "文件打开失败，请检查!!", MB_OK);
            continue;
        }
        CString line, name;
        int row = 0;
        while (f.ReadString(line)) {
            if (!HasToken(line.str()))
                continue;
            double x = 0, y = 0;
            int attribute = 0, fifth = 0;
            ScanLine(line.str(), "%s %lf %lf %d %d", {&name, &x, &y, &attribute, &fifth});
            // Rows already marked 22 or 23 are left out. The others are raised by 22, so 0 arrives
            // as 22 and 1 as 23.
            if (attribute != 22 && attribute != 23) {
                BSPoint p;
                p.name = name;
                p.x = x;
                p.y = y;
                p.attribute = attribute + 22;
                p.number1 = fifth;
                p.number2 = number;
                p.number3 = row;
                p.filePath = path;
                out.push_back(p);
            }
            // Left-out rows count as well, so number3 is the position among the non-blank lines of
            // the file: attributes 0, 22, 1 give points with number3 0 and 2.
            ++row;
        }
    }
}

} // namespace

void CBasicOperation::Read_Vec_File_BSPointUp(std::vector<CString> files, std::vector<BSPoint>& out)
{
    readBetweenStrip(files, out, 0);
}

void CBasicOperation::Read_Vec_File_BSPoint(std::vector<CString> files, std::vector<BSPoint>& out, int number)
{
    readBetweenStrip(files, out, number);
}

// Here chosen holds positions in files; those out of range and files that do not open are skipped
// without a message. The attributes are kept as read.
void CBasicOperation::Read_Vec_File_NewPoint_Total(std::vector<CString> files, std::vector<NewPoint>& out,
                                                   std::vector<int>& chosen)
{
    out.clear();
    for (int k : chosen) {
        if (k < 0 || size_t(k) >= files.size())
            continue;
        CStdioFile f;
        if (!f.Open(files[size_t(k)], CFile::modeRead | CFile::shareExclusive | CFile::typeText))
            continue;
        CString line, name;
        double x = 0, y = 0;
        int attribute = 22, row = 0;
        while (f.ReadString(line)) {
            if (!HasToken(line.str()))
                continue;
            // Resetting to 22 drops a row that has no fourth value, which would otherwise inherit
            // the attribute of the row before. As the attribute is scanned last, a kept point has
            // all its values from its own row.
            attribute = 22;
            ScanLine(line.str(), "%s %lf %lf %d", {&name, &x, &y, &attribute});
            if (attribute != 22 && attribute != 23) {
                NewPoint p;
                p.name = name;
                p.x = x;
                p.y = y;
                p.attribute = attribute;
                p.index = row;
                p.stripIndex = k;
                out.push_back(p);
            }
            ++row;
        }
    }
}

// Reads every point whatever its attribute, numbering it within its file and across all files. The
// first file that fails to open ends the read, leaving the points and bounds of the files before
// it.
void CBasicOperation::Read_AllStripPoints(std::vector<CString> files, std::vector<NewPoint>& out,
                                          std::vector<int>& bounds)
{
    out.clear();
    int t = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        CStdioFile f;
        if (!f.Open(files[i], CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
            AfxMessageBox(files[i] + "文件打开失败！！", MB_OK);
            return;
        }
        CString line, name;
        double x = 0, y = 0;
        int attribute = 0, row = 0;
        while (f.ReadString(line)) {
            if (!HasToken(line.str()))
                continue;
            ScanLine(line.str(), "%s %lf %lf %d", {&name, &x, &y, &attribute});
            NewPoint p;
            p.name = name;
            p.x = x;
            p.y = y;
            p.attribute = attribute;
            p.index = row++;
            p.stripIndex = int(i);
            p.totalIndex = t++;
            out.push_back(p);
        }
        // The running total closes each file, and bounds is not cleared first. If the caller
        // starts it with a single 0, files of 3 and 4 points give 0, 3, 7, which is the layout the
        // overload below needs to find strip s between bounds[s] and bounds[s + 1].
        bounds.push_back(t);
    }
}

// Selects from points already in memory instead of reading the files again. An empty strips list
// returns before the clear, so out keeps its content.
void CBasicOperation::Read_Vec_File_NewPoint_Total(std::vector<NewPoint> all, std::vector<NewPoint>& out,
                                                   std::vector<int> strips, std::vector<int> bounds)
{
    if (strips.empty())
        return;
    out.clear();
    // Only the first and last entries count: strips 2 and 5 select 2, 3, 4 and 5. A first entry
    // above the last selects nothing.
    for (int s = strips.front(); s <= strips.back(); ++s) {
        // Strip numbers and bounds outside the lists select nothing.
        if (s < 0 || size_t(s) + 1 >= bounds.size())
            continue;
        for (int j = std::max(bounds[size_t(s)], 0); j < bounds[size_t(s) + 1] && size_t(j) < all.size(); ++j)
            if (all[size_t(j)].attribute != 22 && all[size_t(j)].attribute != 23)
                out.push_back(all[size_t(j)]);
    }
}

void CBasicOperation::QuickFindSamePointNo(std::vector<NewPoint>& points, std::vector<NewPoint>& out, int strip)
{
    out.clear();
    // The grouping below needs equal names side by side, so the operator< of NewPoint has to order
    // by name first. The caller's list stays sorted.
    std::sort(points.begin(), points.end());
    size_t i = 0;
    while (i < points.size()) {
        size_t end = i + 1;
        while (end < points.size() && points[end].name == points[i].name)
            ++end;
        bool inStrip = false;
        for (size_t k = i; k < end; ++k)
            inStrip = inStrip || points[k].stripIndex == strip;
        // A group is passed on whole once one member lies in the strip, so its partners in other
        // strips come along. A name found only in other strips is dropped.
        if (inStrip)
            for (size_t k = i; k < end; ++k) {
                NewPoint p = points[k];
                // Raised on the copy, so points keeps its own attributes.
                p.attribute += 22;
                out.push_back(p);
            }
        i = end;
    }
}

// Keeps every non-blank row and records the file it came from as owner. A file that fails to open
// stops the whole read, with the rows so far left in out.
void CBasicOperation::Read_Vec_File_IndexPoint_Strip(std::vector<CString>& files, std::vector<IndexPoint>& out)
{
    out.clear();
    CString name, label;
    double x = 0, y = 0;
    int attribute = 0, degree = 0;
    for (const CString& path : files) {
        CStdioFile f;
        if (!f.Open(path, CFile::modeRead | CFile::shareExclusive | CFile::typeText)) {
            AfxMessageBox(path + "文件打开失败！！", MB_OK);
            return;
        }
        CString line;
        while (f.ReadString(line)) {
            if (!HasToken(line.str()))
                continue;
            ScanLine(line.str(), "%s %lf %lf %d %d %s", {&name, &x, &y, &attribute, &degree, &label});
            IndexPoint p;
            p.owner = path;
            p.name = name;
            p.x = x;
            p.y = y;
            p.attribute = attribute;
            p.degree = degree;
            p.label = label;
            out.push_back(p);
        }
    }
}
