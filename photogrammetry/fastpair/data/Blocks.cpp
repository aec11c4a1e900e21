// Image blocks, a strip's image paths and control point files.
#include "fastpair/BasicOperation.h"

#include "TextIO.h"

#include "compat/files.h"
#include "compat/messagebox.h"

using namespace fastpair;

// Splits an image into a grid of windows, lists the image paths of one strip from the rows already
// read into listRows, and reads ground control points from a text file; windows and points are
// appended to the caller's vectors, while the path list is cleared first.
void CBasicOperation::CutImage(int width, int height, int columns, int rows, std::vector<LOCAL_SIZE>& windows)
{
    if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0)
        return;
    const int w = width / columns, h = height / rows;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            LOCAL_SIZE l;
            l.xOffset = j * w;
            l.yOffset = i * h;
            // The last column and row take the remainder, so the windows cover the image without
            // gaps: width 1003 in 4 columns gives 250, 250, 250 and 253.
            l.width = j == columns - 1 ? w + width % columns : w;
            l.height = i == rows - 1 ? h + height % rows : h;
            windows.push_back(l);
        }
}

void CBasicOperation::GetStripImgFiles_Orig(CString strip, CString, std::vector<CString>& files)
{
    files.clear();
    for (const ListFormat& r : listRows)
        if (r.stripId == strip)
            files.push_back(r.imagePath);
}

void CBasicOperation::Read_Vec_File_Ground_ConTrl(CString path, std::vector<Point>& points)
{
    CStdioFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
        AfxMessageBox(path + "文件打开失败！！", MB_OK);
        return;
    }
    CString line, name;
    double X = 0, Y = 0, Z = 0;
    bool named = false;
    while (f.ReadString(line)) {
        // A line of 128 characters or more ends the reading; the points before it are kept.
        if (line.GetLength() >= 128)
            break;
        // The flag starts at 1 for each row, so a row without a fifth column gets 1.
        int flag = 1;
        if (ScanLine(line.str(), "%s %lf %lf %lf %d", {&name, &X, &Y, &Z, &flag}) > 0)
            named = true;
        // A leading empty line has no earlier row to take a name from.
        if (!named)
            continue;
        Point p;
        p.name = name;
        p.x = X;
        p.y = Y;
        p.z = Z;
        p.controlFlag = flag;
        points.push_back(p);
    }
}
