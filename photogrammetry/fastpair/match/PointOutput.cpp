// The unordered road's outputs: per-image .scp point files from the tracks
// and the .tps tie-point file.
#include "fastpair/BasicOperation.h"
#include "fastpair/Tracks.h"

#include "MatchFiles.h"
#include "TextIO.h"

#include "compat/files.h"
#include "compat/messagebox.h"

#include <string>

using namespace fastpair;

// Links the pair files into tracks and writes each image's share to its .scp file. A track is
// named by firstTrack plus its position, so with firstTrack 1000 the track at index 3 is "1003" in
// each image that sees it; this shared name ties the points together.
void Fun_WriteTrackPoints(int n, const std::vector<ListFormat>& list, const std::vector<ImageFeatures>& features,
                          CString matchDir, int factor, CString instripDir, int firstTrack)
{
    SifterApp sifter(n);
    sifter.LoadIndexFiles(matchDir);
    std::vector<int> counts;
    for (const ImageFeatures& f : features)
        counts.push_back(f.count);
    sifter.SetFeatureCounts(n, counts);
    sifter.MakeMatchesSymmetric();
    sifter.ComputeTracks(0);
    // Runs after ComputeTracks, which fills the tracks, and before naming, since merging can
    // change the track positions that the names are built from.
    MergeCoincidentTracks(sifter.tracks, features);

    struct Entry
    {
        std::string name;
        int size;
        int feature;
    };
    // Sorting the members into one bucket per image needs a single pass over the tracks, and each
    // .scp file can then be written in one go.
    std::vector<std::vector<Entry>> perImage(static_cast<size_t>(std::max(n, 0)));
    for (size_t t = 0; t < sifter.tracks.size(); ++t) {
        const TrackData& track = sifter.tracks[t];
        const std::string name = std::to_string(firstTrack + int(t));
        for (const auto& [image, feature] : track) {
            if (image < 0 || image >= n) {
                AfxMessageBox("程序逻辑有问题", MB_OK);
                continue;
            }
            perImage[size_t(image)].push_back({name, int(track.size()), feature});
        }
    }

    compat::CreateFolder(instripDir);
    for (int m = 0; m < n && size_t(m) < list.size(); ++m) {
        std::string text;
        const std::vector<GpuKeypoint>* keys = size_t(m) < features.size() ? &features[size_t(m)].keys : nullptr;
        for (const Entry& e : perImage[size_t(m)]) {
            // A feature number beyond the keys read for this image has no coordinates, so its
            // point is left out. The track size printed for the other images still counts it.
            if (!keys || e.feature < 0 || size_t(e.feature) >= keys->size())
                continue;
            const GpuKeypoint& k = (*keys)[size_t(e.feature)];
            // Keypoints are held at feature scale; with factor 2, an x of 100.5 is written as 201.
            const float x = k.x * float(factor);
            const float y = k.y * float(factor);
            text += FormatC("%s\t%lf\t%lf\t%d\t%d\n", e.name.c_str(), double(x), double(y), 0, e.size);
        }
        CFile file;
        const CString path = InFolder(instripDir, StemOf(list[size_t(m)].imagePath) + ".scp");
        // Opens without truncating and goes to the end, so a further call adds its points to the
        // same file. An image without points still gets its file, which matters because
        // Fun_WriteTpsFile pairs point files with list rows by position.
        if (!file.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeText))
            continue;
        file.SeekToEnd();
        if (!text.empty())
            file.Write(text.data(), text.size());
        file.Close();
    }
}

// Turns the .scp files into one .tps file in the Detail folder beside the list: /job/a.lst gives
// /job/Detail/a.tps. A list path without any separator uses the current folder. False covers a
// partly written file as well as none.
bool CBasicOperation::Fun_WriteTpsFile(CString lstPath, CString pointDir, CString cmrPath)
{
    const int cut = int(lstPath.str().find_last_of("/\\"));
    const CString listFolder = cut < 0 ? CString(".") : lstPath.Left(cut);
    const CString tpsPath = listFolder + "/Detail/" + StemOf(lstPath) + ".tps";

    Readlst(lstPath);
    std::vector<CString> pointFiles;
    GetAllFilePath(pointDir, pointFiles);

    // Emptied first, so that an early return below cannot leave an older result looking current.
    if (!WriteWholeFile(tpsPath, "", 0))
        return false;
    std::vector<CameraFormat> cameras;
    if (!Fun_ReadCmrFile(cmrPath, cameras))
        return false;
    // Each row takes its camera's principal point; the camera of the last
    // row that has one gives the image plane of the whole file.
    Fun_GetIMagePriPs(cameras);
    double f = 0.0, sizeX = 0.0, sizeY = 0.0;
    int W = 0, H = 0;
    bool anyCamera = false;
    for (const ListFormat& row : listRows)
        for (const CameraFormat& c : cameras)
            if (c.cameraName == row.cameraName) {
                // The first camera with the row's name wins, and each later row overwrites these
                // values.
                f = c.focalLength;
                sizeX = c.pixelSizeX * 0.001;
                sizeY = c.pixelSizeY * 0.001;
                W = c.width;
                H = c.height;
                anyCamera = true;
                break;
            }
    // Without a camera the image plane is unknown: no tie points at all
    // rather than points in undefined units.
    if (!anyCamera) {
        AfxMessageBox("相机文件中没有影像列表所用的相机，未生成tps文件", MB_OK);
        return false;
    }

    const std::string focal = FormatC("%lf", f);
    std::string text;
    bool complete = true;
    // The i-th point file is taken to belong to the i-th row, so the order from GetAllFilePath
    // must agree with the list. The shorter of the two ends the loop.
    for (size_t i = 0; i < pointFiles.size() && i < listRows.size(); ++i) {
        if (!compat::FileExists(pointFiles[i]) || compat::IsDirectory(pointFiles[i])) {
            // The host learns which image the file stops before.
            AfxMessageBox("影像" + listRows[i].imagePath + "没有点文件" + pointFiles[i] + "，tps文件只写到它前面的影像",
                          MB_OK);
            complete = false;
            break;
        }
        std::vector<Point> points;
        Read_Vec_File(pointFiles[i], points);
        const ListFormat& row = listRows[i];
        // A block is a head line with image id, focal length and 0, then the points, then -99 as
        // its end mark.
        text += row.imageId.str() + "  " + focal + "  " + "0" + "\n";
        for (const Point& p : points) {
            // Moves the origin to the image centre, scales to the image plane and subtracts the
            // principal point. With W 4000 and sizeX 0.005, p.x 2500 gives 2.5 before x0 is taken
            // off. Y is reversed because rows count downwards: with H 3000, p.y 1000 lies 500
            // pixels above the centre.
            const double x = (p.x - double(W / 2)) * sizeX - row.x0;
            const double y = (double(H / 2) - p.y) * sizeY - row.y0;
            text += FormatC("%s\t\t\t\t%lf\t\t\t%lf\t\t\t%d\t%d\n", p.name.str().c_str(), x, y, p.attribute, 1);
        }
        text += "-99\n";
    }
    // Blocks of the images before a missing point file stay, as they would
    // have been appended; the file is replaced whole either way.
    if (!WriteWholeFile(tpsPath, text.data(), text.size()))
        return false;
    return complete;
}
