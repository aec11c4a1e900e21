// Tie-point files: .tps reading and conversion to per-image .scp files,
// seed entries, strip tie points and ground point residuals.
#include "fastpair/BasicOperation.h"

#include "TextIO.h"

#include "compat/files.h"
#include "compat/messagebox.h"
#include "compat/textcodec.h"

#include <cmath>
#include <cstdlib>

using namespace fastpair;

namespace {

// The path is made native first so that the search for '/' finds its last separator. A bare file
// name gives ".", so joining "/Detail" to the result still names a folder.
CString folderOf(const CString& path)
{
    const std::string p = compat::NativePath(path.str());
    const size_t slash = p.rfind('/');
    return CString(slash == std::string::npos ? std::string(".") : p.substr(0, slash));
}

// The folder is cut off before the last dot is sought, so a dot in a folder name does no harm:
// "/data/run.1/block.v2.prj" gives "block.v2".
CString baseNameOf(const CString& path)
{
    const std::string p = compat::NativePath(path.str());
    const size_t slash = p.rfind('/');
    std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t dot = file.rfind('.');
    return CString(dot == std::string::npos ? file : file.substr(0, dot));
}

// An optional sign and the leading digits; 0 when there are none.
int leadingInt(const CString& s) { return int(std::strtol(s.str().c_str(), nullptr, 10)); }

} // namespace

// Keeps two results of one pass: each line as read goes to `lines`, and the lines with four values
// also go to `points`, tagged with the image named last before them. Both lists are appended to,
// not cleared.
bool CBasicOperation::ReadTPSFILE(CString path, std::vector<CString>& lines, std::vector<IndexPoint>& points)
{
    CStdioFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareExclusive | CFile::typeText)) {
        AfxMessageBox("文件" + path + "打开失败!", MB_OK);
        return false;
    }
    CString image, line, name;
    IndexPoint rec;
    while (f.ReadString(line)) {
        // Reset for each line because ScanLine leaves targets after a failed conversion untouched;
        // values of the previous line would otherwise pass for this one's.
        double x = 0, y = 0;
        int code = -1;
        const int n = ScanLine(line.str(), "%s %lf %lf %d", {&name, &x, &y, &code});
        lines.push_back(line);
        if (n < 4) {
            // A short line changes the current image only when both numbers were read and are
            // non-zero. After a blank line or a lone name, later points keep the owner they had.
            if (x != 0 && y != 0)
                image = name;
            continue;
        }
        rec.owner = image;
        rec.name = name;
        rec.x = x;
        rec.y = y;
        rec.attribute = code;
        points.push_back(rec);
    }
    return true;
}

// Splits one TPS file into a .scp file per image, converting image plane coordinates to pixels.
// The parser has one state, `out`: a header line opens it, point lines write to it, and a closing
// line ends it. A failure part way returns false and leaves the files written so far.
bool CBasicOperation::FromSSKTPSToInStrip(CString projectPath, CString tpsPath, CString outFolder, int W, int H,
                                          double psx, double psy, CString lstPath)
{
    compat::CreateFolder(outFolder);
    const CString projectFolder = folderOf(projectPath);
    compat::CreateFolder(projectFolder + "/Detail");
    compat::CreateFolder(outFolder);
    myDeleteDirectory(outFolder);
    // The rows read here are what the header lookup in the loop searches, so the list must be read
    // before the TPS file is parsed.
    Readlst(lstPath);
    std::vector<CameraFormat> cameras;
    if (!Fun_ReadCmrFile(projectFolder + "/" + baseNameOf(projectPath) + ".cmr", cameras))
        return false;
    Fun_GetIMagePriPs(cameras);

    CStdioFile tps;
    if (!tps.Open(tpsPath, CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
        AfxMessageBox("TPS文件打开失败，返回。", MB_OK);
        return false;
    }
    std::unique_ptr<CStdioFile> out;
    double px0 = 0, py0 = 0;
    CString line, name;
    while (tps.ReadString(line)) {
        // -999 marks a value the line did not supply, which lets the tests below tell a missing
        // number from a real 0.
        double x = -999, y = -999;
        int code = -1;
        const int n = ScanLine(line.str(), "%s %lf %lf %d", {&name, &x, &y, &code});
        const bool hasCode = n >= 4;
        // A header has no fourth value, a number in second place and 0 in third. The check on the
        // fourth value matters: a point with y = 0 and a code would otherwise be taken for a
        // header.
        if (!hasCode && x != -999 && y == 0) {
            const ListFormat* entry = nullptr;
            for (const ListFormat& r : listRows)
                if (r.imageId == name) {
                    entry = &r;
                    break;
                }
            if (!entry) {
                AfxMessageBox(name + "在list文件中不存在", MB_OK);
                return false;
            }
            px0 = entry->x0;
            py0 = entry->y0;
            const CString leaf = LeafName(entry->imageName);
            const int dot = leaf.ReverseFind('.');
            const CString file = (dot < 0 ? CString() : leaf.Left(dot)) + ".scp";
            const CString target = outFolder + "/" + file;
            // Replacing the pointer destroys the previous stream and so closes the previous
            // image's file; one output at most is open at a time.
            out.reset(new CStdioFile);
            if (!out->Open(target, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) {
                out.reset();
                AfxMessageBox(target + "文件创建失败!", MB_OK);
                return false;
            }
        } else if (!hasCode && x == -999 && y == -999) {
            // A blank line or a lone word ends the image. Points that follow are passed over until
            // the next header opens a file.
            out.reset();
        } else if (out) {
            // The origin moves from the image centre to the corner and the row axis is turned to
            // run downwards. With W = 1000, H = 800, pixel size 0.01, zero offsets and the point
            // (1, 1), column is 100 + 500 = 600 and row is 400 - 100 = 300. Dividing by 2.0 keeps
            // the half pixel of an odd size.
            const double column = (x + px0) / psx + W / 2.0;
            const double row = H / 2.0 - (y + py0) / psy;
            out->WriteString(FormatC("%s\t%lf\t%lf\t%d\n", name.str().c_str(), column, row, code).c_str());
        }
    }
    return true;
}

// Fills `seeds` and the three parallel lists, which must stay equal in length and order. Without a
// seed file the entries are derived from the strips already held in the object, so the image list
// has to be read first.
bool CBasicOperation::ReadSeedFile(CString path)
{
    if (!compat::FileExists(path) || compat::IsDirectory(path)) {
        seeds.clear();
        seedStrips.clear();
        seedFirstImages.clear();
        seedLastImages.clear();
        // Each pair of neighbouring strips gives two entries over their full image range, so
        // strips A, B, C yield A, B, B, C, and seeds 2i and 2i + 1 belong together. Fewer than two
        // strips leave the lists empty.
        for (int i = 0; i + 1 < stripCount && size_t(i + 1) < stripIds.size() && size_t(i + 1) < stripImageCounts.size();
             ++i) {
            for (int k : {i, i + 1}) {
                SeedEntry e;
                e.stripId = stripIds[size_t(k)];
                e.firstImage = 1;
                e.lastImage = stripImageCounts[size_t(k)];
                seeds.push_back(e);
                seedStrips.push_back(e.stripId);
                seedFirstImages.push_back(1);
                seedLastImages.push_back(e.lastImage);
            }
        }
        return true;
    }
    CStdioFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
        AfxMessageBox("种子点文件打开失败,请确认种子点文件路径是否存在或文件是否处关闭！", MB_OK);
        return false;
    }
    // Cleared only once the file is open, so a failed open keeps the earlier seeds.
    seeds.clear();
    seedStrips.clear();
    seedFirstImages.clear();
    seedLastImages.clear();
    CString line;
    std::vector<CString> parts;
    while (f.ReadString(line)) {
        // A line of 80 characters or more ends the reading; the seeds before it are kept and the
        // result is still true.
        if (line.GetLength() >= 80)
            break;
        // Lines without the seed shape (blank, or starting with a blank)
        // name no strip and are passed over.
        if (!LineMatch(line, "{[^ \\t]+}[ \\t]+{[^ \\t]*}[ \\t]*{.*}", parts) || parts.size() < 3)
            continue;
        SeedEntry e;
        e.stripId = parts[0];
        // Only leading digits count, so a third field "12 note" gives 12, and an empty field gives
        // 0.
        e.firstImage = leadingInt(parts[1]);
        e.lastImage = leadingInt(parts[2]);
        seeds.push_back(e);
        seedStrips.push_back(e.stripId);
        seedFirstImages.push_back(e.firstImage);
        seedLastImages.push_back(e.lastImage);
    }
    return true;
}

// Collects the points with attribute 1 from the files of one seed's image range, then maps their
// coordinates according to the strip's turn. `counts` is cleared but `points` is not, and the
// mapping runs over the whole list, including points present before the call. A direction other
// than "Up" or "Down" reads nothing and still returns true.
bool CBasicOperation::DetStripTiePoints(int k, CString folder, std::vector<BSPoint>& points, std::vector<int>& counts,
                                        int angle, int W, int H, CString direction, int code, void*)
{
    counts.clear();
    if (k < 0 || size_t(k) >= seeds.size())
        return false;
    const SeedEntry seed = seeds[size_t(k)];
    std::vector<CString> files;
    GetStripFiles(seed.stripId, folder, files);
    const bool up = direction == "Up", down = direction == "Down";
    int running = 0;
    if (up || down) {
        // Seed image numbers count from 1, file positions from 0.
        for (int p = seed.firstImage - 1; p <= seed.lastImage - 1; ++p) {
            // Positions outside the strip's images name no file.
            if (p < 0 || size_t(p) >= files.size())
                continue;
            CStdioFile f;
            if (!f.Open(files[size_t(p)], CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
                AfxMessageBox(files[size_t(p)] + "文件打开失败！", MB_OK);
                return false;
            }
            CString line, name;
            BSPoint rec;
            int row = 0;
            while (f.ReadString(line)) {
                double x = 0, y = 0;
                int attribute = 0, fifth = 0;
                ScanLine(line.str(), "%s %lf %lf %d %d", {&name, &x, &y, &attribute, &fifth});
                if (attribute == 1) {
                    rec.name = name;
                    rec.x = x;
                    rec.y = y;
                    rec.attribute = attribute;
                    rec.filePath = files[size_t(p)];
                    rec.number1 = row;
                    // The offset of 2000 keeps the two directions apart: position 3 is stored as 3
                    // for "Up" and as -1997 for "Down".
                    rec.number2 = up ? p : p - 2000;
                    rec.number3 = fifth;
                    rec.number4 = running++;
                    points.push_back(rec);
                }
                // Skipped and blank lines count too, so number1 is the point's line position in
                // its file, while number4 numbers the accepted points across all files.
                ++row;
            }
            // Running totals, not counts per file: files with 3 and 5 accepted points give 3 and
            // 8.
            counts.push_back(running);
        }
    }
    int E1 = 0, E2 = 0;
    if (angle == 180) {
        if (code == 4) {
            // Integer division rounds an odd size down to even before it is doubled back: W = 1001
            // gives 1000.
            E1 = (W / 2) * 2;
            E2 = (H / 2) * 2;
        } else if (code == 1) {
            E1 = W - 1;
            E2 = H - 1;
        }
    } else if (angle == 90 || angle == 270) {
        if (code == 4) {
            // A quarter turn swaps the sides, so E1 comes from the height and E2 from the width.
            E1 = (H / 2) * 2 - 2;
            E2 = (W / 2) * 2 - 2;
        } else if (code == 1) {
            E1 = H - 1;
            E2 = W - 1;
        }
    }
    for (BSPoint& pt : points) {
        // Copies are needed because the quarter turns write pt.x before the old x is used for
        // pt.y. With code 1 and W = 1000, an "Up" point (10, 20) at 90 becomes (20, 989).
        const double x = pt.x, y = pt.y;
        if (up) {
            if (angle == 180) {
                pt.x = E1 - x;
                pt.y = E2 - y;
            } else if (angle == 90) {
                pt.x = y;
                pt.y = E2 - x;
            } else if (angle == 270) {
                pt.x = E1 - y;
                pt.y = x;
            }
        } else if (down) {
            // "Down" points are not turned, only shifted by the gap between the last pixel and the
            // extent: for W = 1000 and E1 = 1000, x = 10 becomes 999 - 990 = 9. With code 1 at 180
            // the shift would be zero, hence the test for code 4.
            if (angle == 180 && code == 4) {
                pt.x = (W - 1) - (E1 - x);
                pt.y = (H - 1) - (E2 - y);
            } else if (angle == 90) {
                pt.x = (W - 1) - (E2 - x);
            } else if (angle == 270) {
                pt.y = (H - 1) - (E1 - y);
            }
        }
    }
    return true;
}

// Projects each ground point into every image that observed it, by the collinearity equations, and
// writes computed minus observed coordinates. Points and images are joined by exact name;
// observations without a match are left out. An input file that does not open counts as empty.
void CBasicOperation::FromPatBJJmdToImagePoint(CString groundPath, CString observationPath, CString orientationPath,
                                               CString residualPath)
{
    struct Orientation
    {
        CString image;
        double X0 = 0, Y0 = 0, Z0 = 0, t1 = 0, t2 = 0, t3 = 0;
    };
    struct Observation
    {
        CString image, point;
        double x = 0, y = 0;
    };
    std::vector<Orientation> orientations;
    {
        CStdioFile f;
        if (f.Open(orientationPath, CFile::modeRead | CFile::shareExclusive | CFile::typeText)) {
            CString line;
            Orientation o;
            while (f.ReadString(line)) {
                ScanLine(line.str(), "%s %lf %lf %lf %lf %lf %lf", {&o.image, &o.X0, &o.Y0, &o.Z0, &o.t1, &o.t2, &o.t3});
                orientations.push_back(o);
            }
        }
    }
    std::vector<Point> ground;
    Read_Vec_File_Ground(groundPath, ground);
    std::vector<Observation> observations;
    {
        CStdioFile f;
        if (f.Open(observationPath, CFile::modeRead | CFile::shareExclusive | CFile::typeText)) {
            CString line, image, point;
            double x = 0, y = 0;
            while (f.ReadString(line)) {
                ScanLine(line.str(), "%s  %s %lf %lf ", {&image, &point, &x, &y});
                // The division brings observations to the unit of f below, so 15000 becomes 15.0.
                observations.push_back({image, point, x / 1000.0, y / 1000.0});
            }
        }
    }
    const double f = 120.0;
    std::string text;
    for (const Point& g : ground)
        for (const Observation& ob : observations) {
            if (ob.point != g.name)
                continue;
            const Orientation* o = nullptr;
            // The first orientation with the image's name wins; later duplicates have no effect.
            for (const Orientation& c : orientations)
                if (c.image == ob.image) {
                    o = &c;
                    break;
                }
            if (!o)
                continue;
            // The angles go straight into cos and sin, so the orientation file must hold radians.
            const double c1t = std::cos(o->t1), s1 = std::sin(o->t1), c2t = std::cos(o->t2), s2 = std::sin(o->t2);
            const double c3t = std::cos(o->t3), s3 = std::sin(o->t3);
            const double a1 = c2t * c3t, a2 = c1t * s3 - s1 * s2 * c3t, a3 = s1 * s3 + c1t * s2 * c3t;
            const double b1 = -c2t * s3, b2 = c1t * c3t + s1 * s2 * s3, b3 = s1 * c3t - c1t * s2 * s3;
            const double cc1 = -s2, cc2 = -s1 * c2t, cc3 = c1t * c2t;
            const double dX = g.x - o->X0, dY = g.y - o->Y0, dZ = g.z - o->Z0;
            const double den = cc1 * dX + cc2 * dY + cc3 * dZ;
            // A point in the plane of the projection centre has no image.
            if (den == 0.0)
                continue;
            // With all angles zero, dX = 100 and dZ = -1000, x is -120 * 100 / -1000 = 12; an
            // observed 11.99 leaves a residual of 0.01.
            const double x = -f * (a1 * dX + a2 * dY + a3 * dZ) / den;
            const double y = -f * (b1 * dX + b2 * dY + b3 * dZ) / den;
            text += FormatC("%s\t%s\t%lf\t%lf\n", ob.image.str().c_str(), ob.point.str().c_str(), x - ob.x, y - ob.y);
        }
    // The output is opened only after all residuals are gathered in `text`, so it is written in
    // one call, and a failed write is abandoned by Abort.
    CStdioFile out;
    if (!out.Open(residualPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText))
        return;
    if (!out.WriteString(text.c_str()))
        out.Abort();
}
