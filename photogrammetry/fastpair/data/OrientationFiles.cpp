// POS, EO and camera files, and the image list put in flight order.
#include "fastpair/BasicOperation.h"

#include "StripList.h"
#include "TextIO.h"

#include "compat/files.h"
#include "compat/messagebox.h"

#include <algorithm>
#include <cmath>

using namespace fastpair;

namespace {

bool openShared(CStdioFile& f, const CString& path)
{
    return f.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText);
}

// Leading run of the digits 0-9.
CString numericPrefix(const CString& id)
{
    // "12a3" gives "12", and an id that does not start with a digit gives an empty string.
    int n = 0;
    while (n < id.GetLength() && id[n] >= '0' && id[n] <= '9')
        ++n;
    return id.Left(n);
}

// Gives no message. The Read_EoFile overloads return false on it after they have already cleared
// their rows.
bool readEoPrecheck(const CString& path)
{
    return !path.IsEmpty() && compat::FileExists(path) && !compat::IsDirectory(path);
}

// Opens a text table, complains with `openError` when it cannot, skips its
// two header lines and hands every further line to `perLine`.
template <class F>
bool readTableRows(const CString& path, const CString& openError, F perLine)
{
    CStdioFile f;
    if (!openShared(f, path)) {
        AfxMessageBox(openError, MB_OK);
        return false;
    }
    CString line;
    // The results of these two reads are not needed: a file with two lines or fewer simply yields
    // no rows, and the function still returns true.
    f.ReadString(line);
    f.ReadString(line);
    while (f.ReadString(line))
        perLine(line);
    return true;
}

} // namespace

// Has no precheck, unlike the Read_EoFile overloads, so a path that cannot be opened brings up the
// message.
bool CBasicOperation::Fun_GetPOSXYZ(CString path, std::vector<POS>& rows)
{
    rows.clear();
    POS rec;
    return readTableRows(path, path + "文件打开失败，返回！", [&](const CString& line) {
        // rec is shared by all rows. Zeroing the angles keeps a row that holds only a position
        // from taking over those of the row before.
        rec.angle1 = rec.angle2 = rec.angle3 = 0.0;
        ScanLine(line.str(), "%s  %s  %lf %lf %lf %lf %lf %lf",
                 {&rec.stripId, &rec.imageId, &rec.X, &rec.Y, &rec.Z, &rec.angle1, &rec.angle2, &rec.angle3});
        rows.push_back(rec);
    });
}

// Keeps the three angles in file order, unlike the NewPos overload.
bool CBasicOperation::Read_EoFile(CString path, std::vector<POS>& rows)
{
    rows.clear();
    if (!readEoPrecheck(path))
        return false;
    POS rec;
    return readTableRows(path, "Eo文件打开失败。。", [&](const CString& line) {
        ScanLine(line.str(), "%s %s %lf %lf %lf %lf %lf %lf",
                 {&rec.stripId, &rec.imageId, &rec.X, &rec.Y, &rec.Z, &rec.angle1, &rec.angle2, &rec.angle3});
        rows.push_back(rec);
    });
}

bool CBasicOperation::Read_EoFile(CString path, std::vector<ListFormat>& rows)
{
    rows.clear();
    if (!readEoPrecheck(path))
        return false;
    CString strip, image, ninth;
    double X = 0, Y = 0, Z = 0, a1 = 0, a2 = 0, a3 = 0;
    return readTableRows(path, path + "文件打开失败。", [&](const CString& line) {
        // Emptied for each row, so that a row of eight fields gets an empty image path and not the
        // previous one.
        ninth.Empty();
        ScanLine(line.str(), "%s %s %lf %lf %lf %lf %lf %lf%s", {&strip, &image, &X, &Y, &Z, &a1, &a2, &a3, &ninth});
        ListFormat rec;
        rec.stripId = strip;
        rec.imageId = image;
        rec.X = X;
        rec.Y = Y;
        rec.Z = Z;
        // Only the third angle is kept; a1 and a2 are parsed just to reach the later columns.
        rec.kappa = a3;
        rec.imagePath = ninth;
        rows.push_back(rec);
    });
}

bool CBasicOperation::Read_EoFile(CString path, std::vector<NewPos>& rows)
{
    rows.clear();
    if (!readEoPrecheck(path))
        return false;
    CString strip, image;
    double X = 0, Y = 0, Z = 0, a1 = 0, a2 = 0, a3 = 0;
    return readTableRows(path, "Eo文件打开失败。。", [&](const CString& line) {
        ScanLine(line.str(), "%s %s %lf %lf %lf %lf %lf %lf", {&strip, &image, &X, &Y, &Z, &a1, &a2, &a3});
        NewPos rec;
        rec.stripId = strip;
        rec.imageId = image;
        rec.X = X;
        rec.Y = Y;
        rec.Z = Z;
        // The first two angles change places: file columns 1, 2, 3 become angle1 = 2, angle2 = 1,
        // angle3 = 3.
        rec.angle1 = a2;
        rec.angle2 = a1;
        rec.angle3 = a3;
        rows.push_back(rec);
    });
}

// Merges neighbouring strips that share a numeric prefix, orders the images of each merged strip
// along the flight by their EO positions, and replaces the list. Everything is built in local
// vectors, so a return of false leaves this object's list unchanged.
bool CBasicOperation::ChangLstBF_Eo(CString eoPath)
{
    std::vector<POS> eo;
    if (!Read_EoFile(eoPath, eo))
        return false;

    std::vector<CString> newStrips;
    std::vector<int> newCounts;
    std::vector<ListFormat> newRows;
    size_t i = 0;
    while (i < stripIds.size()) {
        // Only strips next to each other are merged: "1a", "1b", "2" become "1" and "2", but "1",
        // "2", "1" stay three strips.
        const CString prefix = numericPrefix(stripIds[i]);
        size_t end = i + 1;
        while (end < stripIds.size() && numericPrefix(stripIds[end]) == prefix)
            ++end;

        std::vector<std::pair<CString, CString>> entries;   // image id, image name
        std::vector<POS> rows;
        // Rows are matched by the full strip id, not by the prefix, in the list and in the EO file
        // alike.
        for (size_t s = i; s < end; ++s) {
            for (const ListFormat& r : listRows)
                if (r.stripId == stripIds[s])
                    entries.emplace_back(r.imageId, r.imageName);
        }
        for (size_t s = i; s < end; ++s)
            for (const POS& p : eo)
                if (p.stripId == stripIds[s])
                    rows.push_back(p);

        // Starts with the order along X, which also lines up the neighbours for the slope below.
        std::stable_sort(rows.begin(), rows.end(), [](const POS& a, const POS& b) { return a.X < b.X; });
        double sum = 0.0;
        int slopes = 0;
        for (size_t k = 0; k + 1 < rows.size(); ++k) {
            // Pairs with equal X are left out, as their slope would divide by zero.
            if (rows[k + 1].X != rows[k].X) {
                sum += (rows[k + 1].Y - rows[k].Y) / (rows[k + 1].X - rows[k].X);
                ++slopes;
            }
        }
        if (slopes > 0) {
            // The mean slope as an angle in degrees decides the sort axis. A mean slope of 3 is
            // about 71.6 degrees, so the strip runs mostly along Y and is sorted again by Y. A
            // slope of 2 is about 63.4 degrees and keeps the X order.
            const double angle = std::atan(sum / slopes) * 180.0 / 3.141592653589793;
            if (std::fabs(angle) > 70.0)
                std::stable_sort(rows.begin(), rows.end(), [](const POS& a, const POS& b) { return a.Y < b.Y; });
        }

        std::vector<std::pair<CString, CString>> noted;
        // Walking the sorted EO rows gives the entries their flight order. EO rows whose image is
        // not in the list drop out.
        for (const POS& p : rows) {
            for (const auto& e : entries)
                if (e.first == p.imageId) {
                    noted.emplace_back(e.first, e.second);
                    break;
                }
        }
        // The counts must be equal. Besides a missing EO row, a repeated one that gives too many
        // entries also stops the change.
        if (noted.size() != entries.size()) {
            AfxMessageBox("Eo对应像片的个数小于Lst中对应航带像片的个数，请重新准备Eo文件", MB_OK);
            return false;
        }
        for (const auto& n : noted) {
            ListFormat r;
            r.imageId = n.first;
            // The merged strip goes by its prefix from here on. Only id, strip and name are set;
            // the other fields keep what a new ListFormat holds.
            r.stripId = prefix;
            r.imageName = n.second;
            newRows.push_back(r);
        }
        newStrips.push_back(prefix);
        newCounts.push_back(int(noted.size()));
        i = end;
    }

    // Reached only when every merged strip has matched. newCounts[k] belongs to newStrips[k], and
    // the rows of the strips follow one another in newRows in that order.
    AdoptStripList(*this, newStrips, newCounts, newRows);
    return true;
}

namespace {

// The position of a line after the begin marker selects the field. The label is skipped by %*s and
// not checked, so the lines must come in this fixed order.
void assignCameraLine(int index, const CString& line, CameraFormat& cam)
{
    int ignored = 0;
    switch (index) {
    case 0: ScanLine(line.str(), "%*s%s", {&cam.cameraName}); break;
    case 1: ScanLine(line.str(), "%*s%s", {&cam.cameraText}); break;
    case 2: ScanLine(line.str(), "%*s%lf", {&cam.focalLength}); break;
    case 3: ScanLine(line.str(), "%*s%lf%lf", {&cam.x0, &cam.y0}); break;
    case 4: ScanLine(line.str(), "%*s%lf%lf", {&cam.altX0, &cam.altY0}); break;
    case 5: ScanLine(line.str(), "%*s%d", {&cam.width}); break;
    case 6: ScanLine(line.str(), "%*s%d", {&cam.height}); break;
    case 7: ScanLine(line.str(), "%*s%lf", {&cam.pixelSizeX}); break;
    case 8: ScanLine(line.str(), "%*s%lf", {&cam.pixelSizeY}); break;
    default: ScanLine(line.str(), "%*s%d", {&ignored}); break;
    }
}

} // namespace

// Adds a camera for each begin marker, whether or not an end marker follows.
bool CBasicOperation::Fun_ReadCmrFile(CString path, std::vector<CameraFormat>& cameras)
{
    cameras.clear();
    CameraFormat cam;
    CStdioFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareExclusive | CFile::typeText)) {
        AfxMessageBox("相机文件打开失败，请确认相机文件是否存在！", MB_OK);
        return false;
    }
    CString line;
    while (f.ReadString(line)) {
        if (line.Find("begin_camera_parameters") < 0)
            continue;
        for (int k = 0; k < 10; ++k) {
            // When the file ends inside a block, the remaining lines count as empty and the loop
            // still finishes.
            if (!f.ReadString(line))
                line.Empty();
            assignCameraLine(k, line, cam);
        }
        cameras.push_back(cam);
    }
    return true;
}

// Reads the same blocks as Fun_ReadCmrFile, but gives no message on failure and adds a camera only
// at its end marker.
void CBasicOperation::ReadCmrFile_pCube(CString path, std::vector<CameraFormat>& cameras)
{
    cameras.clear();
    CameraFormat cam;
    CStdioFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareExclusive | CFile::typeText))
        return;
    CString line;
    while (f.ReadString(line)) {
        if (line.Find("begin_camera_parameters") >= 0) {
            for (int k = 0; k < 9; ++k) {
                if (!f.ReadString(line))
                    line.Empty();
                assignCameraLine(k, line, cam);
            }
        }
        // After a block has been read, line holds its ninth line, so an end marker is recognised
        // there as well as on a later line.
        if (line.Find("end_camera_parameters") >= 0)
            cameras.push_back(cam);
    }
}

bool CBasicOperation::Fun_GetIMagePriPs(std::vector<CameraFormat>& cameras)
{
    for (CameraFormat& c : cameras)
        if (c.x0 == 0.0 && c.y0 == 0.0) {
            c.x0 = c.altX0;
            c.y0 = c.altY0;
        }
    for (ListFormat& r : listRows) {
        for (const CameraFormat& c : cameras) {
            // The first camera with the same name wins. Rows without a matching camera keep their
            // values, and the function returns true all the same.
            if (c.cameraName != r.cameraName)
                continue;
            r.x0 = c.x0;
            r.y0 = c.y0;
            r.focalLength = c.focalLength;
            r.pixelSize = c.pixelSizeX;
            r.width = c.width;
            r.height = c.height;
            break;
        }
    }
    return true;
}
