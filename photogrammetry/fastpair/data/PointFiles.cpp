// The family of point file readers and writers: image points, ground points
// and name lists, one point per row.
#include "fastpair/BasicOperation.h"

#include "TextIO.h"

#include "compat/files.h"
#include "compat/messagebox.h"

#include <cstdio>
#include <functional>

using namespace fastpair;

namespace {

// Bit flags that can be combined: Stop128 ends the reading at a line of 128 or more characters,
// StopShort at one shorter than 5.
enum Stop { NoStop = 0, Stop128 = 1, StopShort = 2 };

// Reads the rows of a point file; onRow gets each line that holds a token.
// False (after the message) when the file does not open.
bool readRows(const CString& path, const char* message, int stop, const std::function<void(const std::string&)>& onRow,
              bool printToo = false)
{
    // Does not touch any point vector itself. Whether old content is kept, cleared or replaced is
    // up to the calling reader.
    CStdioFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
        const CString text = path + message;
        if (printToo)
            std::printf("%s\n", text.str().c_str());
        AfxMessageBox(text, MB_OK);
        return false;
    }
    CString line;
    while (f.ReadString(line)) {
        // The length tests end the reading and come before the token test. With StopShort an empty
        // line therefore ends the file, while without it the line is just skipped.
        if ((stop & Stop128) && line.GetLength() >= 128)
            break;
        if ((stop & StopShort) && line.GetLength() < 5)
            break;
        if (!HasToken(line.str()))
            continue;
        onRow(line.str());
    }
    return true;
}

// Writes rows; a rewritten file is replaced only once it is whole.
void writeRows(const CString& path, bool append, const char* message, const std::vector<std::string>& rows)
{
    CStdioFile f;
    // modeNoTruncate together with modeCreate keeps the content of an existing file and still
    // creates a missing one.
    const unsigned flags = append ? (CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeText)
                                  : (CFile::modeCreate | CFile::modeWrite | CFile::typeText);
    if (!f.Open(path, flags)) {
        AfxMessageBox(path + message, MB_OK);
        return;
    }
    // An opened file starts at position 0, so without this step the new rows would overwrite the
    // old ones.
    if (append)
        f.SeekToEnd();
    for (const std::string& r : rows)
        if (!f.WriteString(r.c_str())) {
            // The first failed write drops the rest of the rows and reports with the same message
            // as a failed open.
            f.Abort();
            AfxMessageBox(path + message, MB_OK);
            return;
        }
    f.Close();
}

// Coordinates are multiplied by sx and divided by div; the defaults leave them unchanged. An x of
// 1.5 with sx = 10 is written as 15.000000, since %lf gives six decimals.
std::string row4(const Point& p, double sx = 1.0, double div = 1.0)
{
    return FormatC("%s\t%lf\t%lf\t%d\n", p.name.str().c_str(), p.x * sx / div, p.y * sx / div, p.attribute);
}

// The degree is passed apart from the point so that a caller can write another value than the
// point's own.
std::string row5(const Point& p, int degree)
{
    return FormatC("%s\t%lf\t%lf\t%d\t%d\n", p.name.str().c_str(), p.x, p.y, p.attribute, degree);
}

// Shared body of the readers of "name x y attribute degree" rows.
struct DegreeRow
{
    // The fields outlive a single row. A reader that wants a default for a missing column must set
    // it before each scan.
    CString name;
    double x = 0, y = 0;
    int attribute = 0, degree = 0;
    void scan(const std::string& line, const char* format)
    {
        ScanLine(line, format, {&name, &x, &y, &attribute, &degree});
    }
    Point point() const { return Point(name, x, y, attribute, degree); }
};

} // namespace

// Appends to points. Blank or short lines end the reading, and a failed open is also printed to
// the console.
void CBasicOperation::Read_Vec_File_NewPoint(CString path, std::vector<NewPoint>& points)
{
    CString name;
    double x = 0, y = 0;
    int attribute = 0, index = 0;
    readRows(path, "文件打开失败！！", Stop128 | StopShort, [&](const std::string& line) {
        // Set back for each row, so that a row with missing columns does not repeat the previous
        // values.
        x = y = 0;
        attribute = 0;
        ScanLine(line, "%s %lf %lf %d", {&name, &x, &y, &attribute});
        NewPoint p;
        p.name = name;
        p.x = x;
        p.y = y;
        p.attribute = attribute;
        // Numbers the points from 0 in each call, without regard to points already in the vector.
        p.index = index++;
        points.push_back(p);
    }, true);
}

// Keeps only points with attribute 1 and appends them.
void CBasicOperation::Read_Vec_File1_NewPoint(CString path, std::vector<NewPoint>& points)
{
    CString name;
    double x = 0, y = 0;
    int attribute = 0, index = 0;
    readRows(path, "文件打开失败！！", NoStop, [&](const std::string& line) {
        ScanLine(line, "%s %lf %lf %d", {&name, &x, &y, &attribute});
        if (attribute == 1) {
            NewPoint p;
            p.name = name;
            p.x = x;
            p.y = y;
            p.attribute = attribute;
            p.index = index;
            points.push_back(p);
        }
        // Counts the rows read, not the points kept: attributes 1, 0, 1 give two points with
        // indices 0 and 2.
        ++index;
    });
}

// Clears points first, even when the file then fails to open. Each record carries the same number
// and source, plus its own index from 0.
void CBasicOperation::Read_Vec_File(CString path, std::vector<PTFormat>& points, int number, CString source)
{
    points.clear();
    PTFormat rec;
    rec.number = number;
    rec.source = source;
    int index = 0;
    readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
        ScanLine(line, "%s %lf %lf %d", {&rec.name, &rec.x, &rec.y, &rec.attribute});
        rec.index = index++;
        points.push_back(rec);
    });
}

// Appends, so several files can be collected in one vector by repeated calls.
void CBasicOperation::Read_Vec_File(CString path, std::vector<Point>& points)
{
    CString name;
    double x = 0, y = 0;
    int attribute = 0;
    readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
        ScanLine(line, "%s %lf %lf %d", {&name, &x, &y, &attribute});
        points.emplace_back(name, x, y, attribute);
    });
}

// Divides the positions by factor: an x of 200 with factor 4 becomes 50. The Write_Vec_File
// overload with a factor multiplies and so turns it back into 200.
void CBasicOperation::Read_Vec_File(CString path, std::vector<Point>& points, int factor)
{
    CString name;
    double x = 0, y = 0;
    int attribute = 0;
    // A factor of 0 would turn every position into infinity.
    const double f = factor == 0 ? 1.0 : double(factor);
    readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
        attribute = 0;
        ScanLine(line, "%s %lf %lf %d", {&name, &x, &y, &attribute});
        points.emplace_back(name, x / f, y / f, attribute);
    });
}

// Clears points, then keeps only rows with attribute 0.
void CBasicOperation::Read_Vec_File_StripIn(CString path, std::vector<Point>& points)
{
    points.clear();
    CString name;
    double x = 0, y = 0;
    int attribute = 0;
    readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
        // The preset of 1 makes a row without an attribute fail the test below, so only an
        // explicit 0 gets in.
        attribute = 1;
        ScanLine(line, "%s %lf %lf %d", {&name, &x, &y, &attribute});
        if (attribute == 0)
            points.emplace_back(name, x, y, attribute);
    });
}

// Keeps only rows with attribute 1 and appends them. The preset of 0 leaves out rows that give no
// attribute.
void CBasicOperation::ReadVecFile1(CString path, std::vector<Point>& points)
{
    CString name;
    double x = 0, y = 0;
    int attribute = 0;
    readRows(path, "文件打开失败！！", NoStop, [&](const std::string& line) {
        x = y = 0;
        attribute = 0;
        ScanLine(line, "%s %lf %lf %d ", {&name, &x, &y, &attribute});
        if (attribute == 1)
            points.emplace_back(name, x, y, attribute);
    });
}

void CBasicOperation::Read_Vec_File_1(CString path, std::vector<Point>& points)
{
    DegreeRow r;
    readRows(path, "文件打开读取失败！！", NoStop, [&](const std::string& line) {
        r.attribute = 0;
        // A degree of -1 marks a row that has no degree column.
        r.degree = -1;
        r.scan(line, "%s %lf %lf %d %d ");
        if (r.attribute == 1)
            points.push_back(r.point());
    });
}

// Reads into a local vector and swaps it in only when the file has opened. On failure the caller's
// points stay as they were; on success they are replaced, not extended.
void CBasicOperation::Read_Vec_File_Degree(CString path, std::vector<Point>& points)
{
    DegreeRow r;
    std::vector<Point> read;
    if (readRows(path, "文件打开失败！！", NoStop, [&](const std::string& line) {
            // A row without a degree column counts as degree 1.
            r.degree = 1;
            r.scan(line, "%s %lf %lf %d  %d");
            read.push_back(r.point());
        }))
        points.swap(read);
}

// Replaces points as Read_Vec_File_Degree does, but keeps only attribute 1 and ends at an overlong
// line.
void CBasicOperation::Read_Vec_File_Degree_1(CString path, std::vector<Point>& points)
{
    DegreeRow r;
    std::vector<Point> read;
    if (readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
            r.scan(line, "%s %lf %lf %d  %d");
            if (r.attribute == 1)
                read.push_back(r.point());
        }))
        points.swap(read);
}

// Selects by degree alone, whatever the attribute. Content is replaced only after a successful
// open.
void CBasicOperation::Read_Vec_File_Degree_123(CString path, std::vector<Point>& points)
{
    DegreeRow r;
    std::vector<Point> read;
    if (readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
            r.scan(line, "%s %lf %lf %d  %d");
            // There is no lower limit, so 0 and negative degrees pass as well.
            if (r.degree < 4)
                read.push_back(r.point());
        }))
        points.swap(read);
}

// Combines the two filters: attribute 1 and a degree below 4. As above, points is swapped only if
// the file opened.
void CBasicOperation::Read_Vec_File_Degree_1_123(CString path, std::vector<Point>& points)
{
    DegreeRow r;
    std::vector<Point> read;
    if (readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
            r.scan(line, "%s %lf %lf %d  %d");
            if (r.attribute == 1 && r.degree < 4)
                read.push_back(r.point());
        }))
        points.swap(read);
}

// Appends the attribute 1 points from the upright band around the middle of the image. imageWidth,
// imageHeight and the band members must be set before the call.
void CBasicOperation::Read_Std_Vec_File(CString path, std::vector<Point>& points)
{
    DegreeRow r;
    // Integer division: a width of 4001 gives 2000.
    const int half = imageWidth / 2;
    readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
        r.scan(line, "%s %lf %lf %d %d");
        // All four limits are exclusive. With half = 2000 and bandHalfWidth = 100, x must lie
        // strictly between 1900 and 2100.
        if (r.attribute == 1 && half - bandHalfWidth < r.x && r.x < half + bandHalfWidth && bandMargin < r.y &&
            r.y < imageHeight - bandMargin)
            points.push_back(r.point());
    });
}

// Splits the points of the middle band by y into five parts from small to large y and appends each
// to its vector. The attribute is not tested, unlike in Read_Std_Vec_File.
void CBasicOperation::Read_Std_Vec_File_Degree(CString path, std::vector<Point>& band1, std::vector<Point>& band2,
                                               std::vector<Point>& band3, std::vector<Point>& band4,
                                               std::vector<Point>& band5)
{
    DegreeRow r;
    const int half = imageWidth / 2;
    // Integer division drops a remainder, which the fifth band takes up because it runs to
    // imageHeight - M. With a height of 1003 and bandMargin 100, d is 803 / 5 = 160; bands one to
    // four are 160 high and the fifth goes from 740 to 903.
    const int d = (imageHeight - 200) / 5;
    const int M = bandMargin;
    readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
        r.scan(line, "%s %lf %lf %d  %d");
        if (!(half - bandHalfWidth < r.x && r.x < half + bandHalfWidth))
            return;
        const double y = r.y;
        // The lower edge of the first band is exclusive, while the later ones include theirs. A
        // point on an inner border so falls into exactly one band, the one above it in y.
        if (M < y && y < M + d)
            band1.push_back(r.point());
        else if (M + d <= y && y < M + 2 * d)
            band2.push_back(r.point());
        else if (M + 2 * d <= y && y < M + 3 * d)
            band3.push_back(r.point());
        else if (M + 3 * d <= y && y < M + 4 * d)
            band4.push_back(r.point());
        else if (M + 4 * d <= y && y < imageHeight - M)
            band5.push_back(r.point());
    });
}

void CBasicOperation::Read_Vec_File_Ground(CString path, std::vector<Point>& points)
{
    CString name;
    double X = 0, Y = 0, Z = 0;
    readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
        ScanLine(line, "%s %lf %lf %lf", {&name, &X, &Y, &Z});
        // The call differs from the image point readers only in the type of the fourth argument,
        // which must stay a double here to be taken as Z.
        points.emplace_back(name, X, Y, Z);
    });
}

// Like Read_Vec_File_Ground, with a fifth column for the degree. Appends to points.
void CBasicOperation::Read_Vec_File_Ground_Degree(CString path, std::vector<Point>& points)
{
    CString name;
    double X = 0, Y = 0, Z = 0;
    int degree = 0;
    readRows(path, "文件打开失败！！", Stop128, [&](const std::string& line) {
        ScanLine(line, "%s %lf %lf %lf %d", {&name, &X, &Y, &Z, &degree});
        points.emplace_back(name, X, Y, Z, degree);
    });
}

// Stays silent when the file does not open and then leaves lines untouched. Blank lines are kept,
// which readRows would skip.
void CBasicOperation::Read_Vec_File(CString path, std::vector<CString>& lines)
{
    CStdioFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText))
        return;
    lines.clear();
    CString line;
    while (f.ReadString(line))
        lines.push_back(line);
}

// An empty path is a quiet way to write nothing.
void CBasicOperation::Write_Vec_File_NewPoint(CString path, std::vector<NewPoint>& points)
{
    if (path.IsEmpty())
        return;
    std::vector<std::string> rows;
    // A point is left out if either coordinate is exactly 0, not only when both are.
    for (const NewPoint& p : points)
        if (p.x != 0.0 && p.y != 0.0)
            rows.push_back(FormatC("%s\t%lf\t%lf\t%d\n", p.name.str().c_str(), p.x, p.y, p.attribute));
    writeRows(path, false, "文件打开失败！！", rows);
}

// Appends to the file and writes all points, without the zero test of Write_Vec_File_NewPoint.
void CBasicOperation::Write_Vec_File_NewPoint_A(CString path, std::vector<NewPoint>& points)
{
    std::vector<std::string> rows;
    for (const NewPoint& p : points)
        rows.push_back(FormatC("%s\t%lf\t%lf\t%d\n", p.name.str().c_str(), p.x, p.y, p.attribute));
    writeRows(path, true, "文件打开失败！！", rows);
}

void CBasicOperation::Write_Vec_File(CString path, std::vector<Point> points)
{
    std::vector<std::string> rows;
    for (const Point& p : points)
        rows.push_back(row4(p));
    writeRows(path, false, "文件打开失败！!", rows);
}

// Scales only the written values. The vector is a copy, so the caller's points do not change.
void CBasicOperation::Write_Vec_File(CString path, std::vector<Point> points, int factor)
{
    std::vector<std::string> rows;
    for (const Point& p : points)
        rows.push_back(row4(p, double(factor)));
    writeRows(path, false, "文件打开失败！！", rows);
}

void CBasicOperation::Write_Vec_File_N(CString path, std::vector<Point> points, int factor)
{
    std::vector<std::string> rows;
    // A factor of 0 counts as 1 here too, as in the reader that divides.
    const double f = factor == 0 ? 1.0 : double(factor);
    for (const Point& p : points)
        rows.push_back(row4(p, 1.0, f));
    writeRows(path, false, "文件打开失败！！", rows);
}

void CBasicOperation::Write_Vec_File_A(CString path, std::vector<Point> points)
{
    std::vector<std::string> rows;
    for (const Point& p : points)
        rows.push_back(row4(p));
    writeRows(path, true, "文件打开写入失败！！", rows);
}

// Writes the five columns that Read_Vec_File_Degree reads back.
void CBasicOperation::Write_Vec_File_Degree(CString path, std::vector<Point> points)
{
    std::vector<std::string> rows;
    for (const Point& p : points)
        rows.push_back(row5(p, p.degree));
    writeRows(path, false, "文件打开失败！！", rows);
}

void CBasicOperation::Write_Vec_File_Degree_A(CString path, std::vector<Point> points)
{
    std::vector<std::string> rows;
    for (const Point& p : points)
        rows.push_back(row5(p, p.degree));
    writeRows(path, true, "文件打开失败！", rows);
}

// The degree argument goes into each row in place of the point's own degree.
void CBasicOperation::Write_Vec_File_Degree_A(CString path, std::vector<Point> points, int degree)
{
    std::vector<std::string> rows;
    for (const Point& p : points)
        rows.push_back(row5(p, degree));
    writeRows(path, true, "文件打开写入失败！！", rows);
}

// The fourth column is z and not the attribute, which makes the rows fit Read_Vec_File_Ground.
void CBasicOperation::Write_Vec_GroundFile(CString path, std::vector<Point> points)
{
    std::vector<std::string> rows;
    for (const Point& p : points)
        rows.push_back(FormatC("%s\t%lf\t%lf\t%lf\n", p.name.str().c_str(), p.x, p.y, p.z));
    writeRows(path, false, "文件打开失败！！", rows);
}

void CBasicOperation::Write_Vec_GroundFile_A(CString path, std::vector<Point> points)
{
    std::vector<std::string> rows;
    for (const Point& p : points)
        rows.push_back(FormatC("%s\t%lf\t%lf\t%lf\n", p.name.str().c_str(), p.x, p.y, p.z));
    writeRows(path, true, "文件打开失败！！", rows);
}

// The rows fit Read_Vec_File_Ground_Degree, and the attribute is not stored.
void CBasicOperation::Write_Vec_GroundFile_Degree(CString path, std::vector<Point> points)
{
    std::vector<std::string> rows;
    for (const Point& p : points)
        rows.push_back(FormatC("%s\t%lf\t%lf\t%lf\t%d\n", p.name.str().c_str(), p.x, p.y, p.z, p.degree));
    writeRows(path, false, "文件打开失败！！", rows);
}

void CBasicOperation::Write_Vec_File(CString path, std::vector<CString> lines)
{
    std::vector<std::string> rows;
    for (const CString& l : lines)
        rows.push_back(l.str() + "\n");
    writeRows(path, false, "文件打开失败！！", rows);
}

void CBasicOperation::Write_Vec_File_A(CString path, std::vector<CString> lines)
{
    std::vector<std::string> rows;
    for (const CString& l : lines)
        rows.push_back(l.str() + "\n");
    writeRows(path, true, "文件打开失败！！", rows);
}

// Updates the attributes in an existing degree file: reads all rows, changes those whose names
// occur in points, and writes the file again. Position and degree stay those of the file, and
// points whose names are not in it are not added.
void CBasicOperation::WriteVecFile(CString path, std::vector<Point> points)
{
    std::vector<Point> file;
    Read_Vec_File_Degree(path, file);
    for (const Point& p : points)
        for (Point& f : file)
            if (f.name == p.name) {
                // Only the first row with the name is changed. If points holds a name twice, the
                // later entry wins.
                f.attribute = p.attribute;
                break;
            }
    Write_Vec_File_Degree(path, file);
}
