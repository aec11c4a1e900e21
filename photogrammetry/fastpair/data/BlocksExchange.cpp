// BlocksExchange export: the oriented photos of a block as an XML document.
#include "fastpair/SurfaceHandOver.h"

#include "TextIO.h"

#include "compat/files.h"
#include "compat/textcodec.h"

#include <tinyxml.h>

#include <ctime>

using namespace fastpair;

// Writes oriented photos as a BlocksExchange XML document. Camera values are first copied into the
// photos by camera name; then each EO file is read and its rows are joined to the photos by image
// id, which gives one photogroup per file. The tree is built in memory with TinyXML and printed to
// a string before the output file is touched. The caller's photo vector is working data here: it
// is filled in and shortened along the way.
std::string AnsiToUtf8(const std::string& text) { return compat::LocalToUtf8(text); }

// Photos whose camera name is not in the camera list are dropped from the caller's vector. The
// inner loop does not stop at a match, so of several cameras with the same name the last one
// counts.
void Fun_ExportBlocksExchange(std::vector<PhotoFormat>& photos, std::vector<CameraFormat>& cameras,
                              std::vector<CString> eoFiles, CString outPath)
{
    std::vector<PhotoFormat> kept;
    for (PhotoFormat& p : photos) {
        bool found = false;
        for (const CameraFormat& c : cameras)
            if (c.cameraName == p.cameraName) {
                p.focalLength = c.focalLength;
                p.x0 = c.x0;
                p.y0 = c.y0;
                p.width = c.width;
                p.height = c.height;
                p.pixelSize = c.pixelSizeY;
                found = true;
            }
        if (found)
            kept.push_back(p);
    }
    photos.swap(kept);
    Write_BlocksExchange(eoFiles, outPath, photos);
}

namespace {

// LinkEndChild hands ownership to the parent, so nothing is deleted here and the returned pointer
// lives as long as the document. A null text gives an element without a text node.
TiXmlElement* add(TiXmlNode* parent, const char* name, const std::string* text = nullptr)
{
    TiXmlElement* e = new TiXmlElement(name);
    if (text)
        e->LinkEndChild(new TiXmlText(text->c_str()));
    parent->LinkEndChild(e);
    return e;
}

TiXmlElement* addText(TiXmlNode* parent, const char* name, const std::string& text) { return add(parent, name, &text); }

// Scans one EO row; rows with a further text before the numbers (as the
// adjustment writes them) are read as well.
void scanEoRow(const std::string& line, PhotoFormat& w, CString& strip, CString& image)
{
    // A count of exactly 2 means that the third column was not a number; the second scan then
    // skips that column with %*s and reads the six numbers after it.
    const int n = ScanLine(line, "%s%s%lf%lf%lf%lf%lf%lf", {&strip, &image, &w.X, &w.Y, &w.Z, &w.omega, &w.phi, &w.kappa});
    if (n == 2)
        ScanLine(line, "%s%s%*s%lf%lf%lf%lf%lf%lf", {&strip, &image, &w.X, &w.Y, &w.Z, &w.omega, &w.phi, &w.kappa});
}

} // namespace

void Write_BlocksExchange(std::vector<CString> eoFiles, CString outPath, std::vector<PhotoFormat>& photos)
{
    std::vector<std::vector<PhotoFormat>> groups;
    for (const CString& eo : eoFiles) {
        std::vector<PhotoFormat> rows;
        CStdioFile f;
        if (f.Open(eo, CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
            CString line;
            // The first two lines are read and discarded as the header.
            f.ReadString(line);
            f.ReadString(line);
            PhotoFormat w;
            while (f.ReadString(line)) {
                if (!HasToken(line.str()))
                    continue;
                if (w.stripId == "meter" || w.stripId == "Meter")
                    continue;
                CString strip = w.stripId, image = w.imageId;
                scanEoRow(line.str(), w, strip, image);
                w.stripId = strip;
                w.imageId = image;
                // The EO row supplies position and angles, the photo supplies path and camera
                // values. A row whose image id is unknown adds nothing, and the first photo with
                // the id is taken.
                for (const PhotoFormat& p : photos)
                    if (p.imageId == w.imageId) {
                        w.imagePath = p.imagePath;
                        w.cameraName = p.cameraName;
                        w.width = p.width;
                        w.height = p.height;
                        w.pixelSize = p.pixelSize;
                        w.focalLength = p.focalLength;
                        w.x0 = p.x0;
                        w.y0 = p.y0;
                        rows.push_back(w);
                        break;
                    }
            }
        }
        std::vector<PhotoFormat> group, kept;
        // Looping over the photos on the outside gives the group the order of the photo list, not
        // that of the EO file.
        for (const PhotoFormat& p : photos) {
            bool any = false;
            for (const PhotoFormat& r : rows)
                if (r.imagePath == p.imagePath) {
                    group.push_back(r);
                    any = true;
                }
            if (any)
                kept.push_back(p);
        }
        // The next EO file is matched against this shortened list, so a photo remains at the end
        // only if every file had a row for it.
        photos.swap(kept);
        groups.push_back(group);
    }

    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "yes"));
    TiXmlElement* root = add(&doc, "BlocksExchange");
    add(add(root, "SpatialReferenceSystems"), "SRS");
    TiXmlElement* block = add(root, "Block");
    addText(block, "Name", "Block_1 - AT");
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    addText(block, "Description", std::string("Result of aerotriangulation of Block_1 - AT (") + stamp + ")");
    addText(block, "Type", "Aerial");
    add(block, "SRSId");
    TiXmlElement* photogroups = add(block, "Photogroups");
    int id = 0;
    for (const std::vector<PhotoFormat>& group : groups) {
        TiXmlElement* pg = add(photogroups, "Photogroup");
        // An EO file that matched no photo leaves an empty Photogroup element; the code below
        // needs a first photo.
        if (group.empty())
            continue;
        // The camera values of the whole group come from its first photo.
        const PhotoFormat& first = group.front();
        addText(pg, "Name", FormatC("%s", first.cameraName.str().c_str()));
        TiXmlElement* dims = add(pg, "ImageDimensions");
        addText(dims, "Width", FormatC("%d", first.width));
        addText(dims, "Height", FormatC("%d", first.height));
        addText(pg, "CameraModelType", "Perspective");
        addText(pg, "FocalLength", FormatC("%.13lf", first.focalLength));
        const int longer = first.width >= first.height ? first.width : first.height;
        // Pixel count times pixel size times 0.001: 8000 x 6000 pixels with a pixelSize of 4 give
        // 8000 * 4 * 0.001 = 32.
        addText(pg, "SensorSize", FormatC("%.13lf", longer * first.pixelSize * 0.001));
        TiXmlElement* pp = add(pg, "PrincipalPoint");
        // The offset x0 is turned into pixels and added to the image centre: width 8000, x0 0.02
        // and pixelSize 4 give 4000 + 0.02 / 0.004 = 4005. The pixel size must not be zero.
        addText(pp, "x", FormatC("%.13lf", first.width * 0.5 + first.x0 / (first.pixelSize * 0.001)));
        addText(pp, "y", FormatC("%.13lf", first.height * 0.5 + first.y0 / (first.pixelSize * 0.001)));
        TiXmlElement* dist = add(pg, "Distortion");
        for (const char* k : {"K1", "K2", "K3", "P1", "P2"})
            addText(dist, k, FormatC("%lf", 0.0));
        for (const PhotoFormat& p : group) {
            TiXmlElement* photo = add(pg, "Photo");
            // The counter runs on across the groups, so ids stay unique in the document.
            addText(photo, "Id", FormatC("%d", ++id));
            // The path is converted because the declaration promises UTF-8.
            addText(photo, "ImagePath", AnsiToUtf8(p.imagePath.str()));
            addText(photo, "Component", FormatC("%d", 1));
            TiXmlElement* pose = add(photo, "Pose");
            TiXmlElement* rot = add(pose, "Rotation");
            addText(rot, "Omega", FormatC("%lf", p.omega));
            addText(rot, "Phi", FormatC("%lf", p.phi));
            addText(rot, "Kappa", FormatC("%lf", p.kappa));
            TiXmlElement* centre = add(pose, "Center");
            addText(centre, "x", FormatC("%lf", p.X));
            addText(centre, "y", FormatC("%lf", p.Y));
            addText(centre, "z", FormatC("%lf", p.Z));
        }
    }
    // The earlier document is replaced only by a complete new one.
    TiXmlPrinter printer;
    doc.Accept(&printer);
    compat::ReplaceFile(outPath, printer.Str());
}
