// Converters of the adjuster's output back into this system's files.
#include "blockpose/CVoxCube2Sb.h"

#include "blockpose/CText.h"
#include "blockpose/OrientationRows.h"
#include "blockpose/TextRows.h"
#include "compat/messagebox.h"

using blockpose::CFormat;

// Lines are filtered, not parsed: blank lines and lines whose first field starts with '#' are
// dropped, and the others go to the camera file unchanged.
bool CVoxCube2Sb::ReadSbaMotion2SbaCmr(CString motionFile, CString cameraFile)
{
    std::vector<std::string> lines;
    blockpose::ReadTextLines(motionFile, lines);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto f = blockpose::SplitWhite(lines[i]);
        if (f.empty() || f[0][0] == '#')
            continue;
        out += lines[i] + "\n";
    }
    blockpose::WriteTextFile(cameraFile, out);
    return true;
}

// Writes the adjusted X, Y, Z over the first three fields of the point file, in place. Row i takes
// point i, by position and not by name, so both files must keep the same order.
bool CVoxCube2Sb::ReadSbaStrct2SbaPts(CString structureFile, CString pointFile)
{
    std::vector<Struction> points;
    blockpose::ReadStructionRows(structureFile, points);
    std::vector<std::string> lines;
    const bool read = blockpose::ReadTextLines(pointFile, lines);
    std::string header;
    std::vector<std::vector<std::string>> rows;
    bool wellFormed = read;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto f = blockpose::SplitWhite(lines[i]);
        // Only the first line can be a header. It is put back ahead of the rows and is not counted
        // as one.
        if (i == 0 && !f.empty() && f[0][0] == '#') {
            header = lines[i] + "\n";
            continue;
        }
        if (f.empty())
            continue;
        // A row needs X, Y, Z and at least one field after them.
        wellFormed = wellFormed && f.size() >= 4;
        rows.push_back(std::move(f));
    }
    // This check comes before any writing, so a mismatch leaves the point file as it was.
    if (!wellFormed || rows.size() != points.size()) {
        AfxMessageBox((structureFile + "与" + pointFile + "中是3D点个数不一致，文件不对应，返回").str(), MB_OK);
        return false;
    }
    std::string out = header;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string line = CFormat("%.15lf\t%.15lf\t%.15lf", points[i].X, points[i].Y, points[i].Z);
        // Fields from the fourth on are copied as text, so the observations lose no digits. Only
        // the white space between them becomes a tab.
        for (size_t k = 3; k < rows[i].size(); ++k)
            line += "\t" + rows[i][k];
        out += line + "\n";
    }
    blockpose::WriteTextFile(pointFile, out);
    return true;
}

// The name comes first here, and the coordinates keep six decimals.
bool CVoxCube2Sb::WirteSbaStructn2VxJmd(CString structureFile, CString jmdFile)
{
    std::vector<Struction> points;
    blockpose::ReadStructionRows(structureFile, points);
    std::string out;
    for (const Struction& p : points)
        out += p.name.str() + CFormat("\t%lf\t%lf\t%lf\n", p.X, p.Y, p.Z);
    blockpose::WriteTextFile(jmdFile, out);
    return true;
}
