// The unordered matching road: its driver and its matching stage.
#include "fastpair/OrderMatch.h"

#include "fastpair/BasicOperation.h"
#include "fastpair/PairMatch.h"
#include "fastpair/RefineMatches.h"
#include "fastpair/StripMatch.h"
#include "fastpair/Tracks.h"

#include "tessera/Tessera.h"

#include "MatchFiles.h"

#include "compat/files.h"
#include "compat/messagebox.h"
#include "compat/textcodec.h"

#include <cmath>
#include <cstdlib>

using namespace fastpair;

namespace {

// A project folder below which work folders may be made and emptied: not
// empty and not the file system's root.
bool usableProjectFolder(const CString& folder)
{
    // A path made of slashes alone counts as the root: "/" and "//" are refused, "/data/job"
    // passes. The test runs on the native form of the path, the same form the file calls use.
    const std::string p = compat::NativePath(folder.str());
    return !p.empty() && p.find_first_not_of('/') != std::string::npos;
}

// True, after telling the user, when the project folder is not usable.
bool refusedProjectFolder(const CString& projectDir)
{
    // Callers return at once on true, before any folder is created or emptied.
    if (usableProjectFolder(projectDir))
        return false;
    AfxMessageBox("工程目录为空或为根目录，不能在其中匹配", MB_OK);
    return true;
}

// Copies a file whole through a temporary file beside the target.
bool copyWhole(const CString& from, const CString& to)
{
    CFile in, out;
    if (!in.Open(from, CFile::modeRead | CFile::typeBinary) ||
        !out.Open(to, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return false;
    std::vector<char> buffer(size_t(1) << 20);
    // Read returning 0 ends the loop, so an empty source gives an empty target. A failed write
    // aborts the output instead of closing it, and the copy only counts as done once Close
    // succeeds.
    for (size_t n; (n = in.Read(buffer.data(), buffer.size())) > 0;)
        if (!out.Write(buffer.data(), n)) {
            out.Abort();
            return false;
        }
    return out.Close();
}

} // namespace

// Copies X, Y and Z from the POS file into each list row whose image id and strip id both agree;
// when several positions fit a row, the last one read wins. The result says that a POS file was
// there, not that each row found its position. Without one the rows stay as they were.
bool Fun_MergePositions(const ProcessInput& input, CString posPath, std::vector<ListFormat>& list)
{
    if (!compat::FileExists(posPath) || compat::IsDirectory(posPath))
        return false;
    SetStatusText(input, "检测到有POS数据");
    std::vector<ListFormat> positions;
    CBasicOperation().Read_EoFile(posPath, positions);
    for (const ListFormat& pos : positions)
        for (ListFormat& row : list)
            if (pos.imageId == row.imageId && pos.stripId == row.stripId) {
                row.X = pos.X;
                row.Y = pos.Y;
                row.Z = pos.Z;
                SetStatusText(input, row.imagePath);
            }
    return true;
}

// Runs the unordered road: sizes, features, pair matching, track points, then the .tps file. The
// stages hand their results on through the project's folders, which is why an earlier run can be
// picked up at the last step.
void COrderMatch::Fun_MatchNoOrder(ProcessInput input, CString listPath, CString posPath, CString projectDir, CString,
                                   CString cameraPath, bool refine)
{
    if (refusedProjectFolder(projectDir))
        return;
    const CString featuresDir = InFolder(projectDir, "Features/");
    const CString matchDir = InFolder(projectDir, "MatchIndex/");
    const CString instripDir = InFolder(projectDir, "InStrip1/");
    compat::CreateFolder(featuresDir);
    compat::CreateFolder(matchDir);

    bool match = true;
    // InStrip1 is created only once matching is about to start, so its presence stands for an
    // earlier result. Yes goes straight to the .tps, No matches anew, Cancel leaves without
    // writing one.
    if (compat::IsDirectory(instripDir)) {
        const int answer = AfxMessageBox("检测到已经有匹配结果，点击是直接生成tps文件，点击否则重新匹配？", MB_YESNOCANCEL);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES) {
            match = false;
        } else {
            // Both folders have to go before matching again: Fun_MatchPair skips a pair whose
            // .Index file exists, and Fun_WriteTrackPoints appends to .scp files, so old points
            // would be mixed with new ones. Features is kept.
            CBasicOperation cleaner;
            cleaner.myDeleteDirectory(instripDir);
            cleaner.myDeleteDirectory(matchDir);
        }
    }

    if (match) {
        CBasicOperation reader;
        reader.Readlst(listPath);
        std::vector<ListFormat> list = reader.listRows;

        const bool hasPos = Fun_MergePositions(input, posPath, list);

        int factor = 1;
        // Fills in factor, which feature extraction, refinement and the point output must all
        // share. If the sizes cannot be read, nothing is matched, but the .tps step below still
        // runs and reports its own outcome.
        if (Fun_ReadImageSizes(list, factor)) {
            Fun_ExtractAllFeatures(input, list, featuresDir, factor);
            compat::CreateFolder(instripDir);
            Fun_MatchUnordered(input, list, hasPos, factor, featuresDir, matchDir, instripDir, refine);
        }
    }

    AddStatusLine(input, "正在生成tps");
    CBasicOperation writer;
    // The host learns of a .tps that could not be completed.
    AddStatusLine(input, writer.Fun_WriteTpsFile(listPath, instripDir, cameraPath) ? "生成tps完成" : "生成tps失败");
}

// Keeps features parallel to list, so index i means the same image in both. The pair loop must
// finish before refinement, which rewrites the .txt files that the loop leaves in matchDir.
void Fun_MatchUnordered(ProcessInput input, std::vector<ListFormat>& list, bool hasPos, int factor, CString featuresDir,
                        CString matchDir, CString instripDir, bool refine)
{
    const int n = int(list.size());
    std::vector<ImageFeatures> features(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        Fun_ReadGpuFeatures(GpuFilePath(featuresDir, list[size_t(i)].imagePath), features[size_t(i)], 1);

    for (int i = 0; i < n; ++i) {
        AddStatusLine(input, list[size_t(i)].imagePath + "正在匹配");
        if (hasPos)
            Fun_MatchNearestImages(list, list[size_t(i)], i, features, matchDir);
        else
            Fun_MatchLaterImages(list, list[size_t(i)], i, features, matchDir);
        AddStatusLineAndSelect(input, list[size_t(i)].imagePath + "匹配完成");
    }

    if (refine)
        Fun_RefineAllMatches(list, matchDir, factor);

    AddStatusLine(input, "正在生成Instrip1");
    Fun_WriteTrackPoints(n, list, features, matchDir, factor, instripDir, 0);
    AddStatusLineAndSelect(input, "生成Instrip1完成");
}

// Averages atan(dY/dX), in radians, over the first three neighbouring rows that differ in Y. For
// (0,0), (10,10), (20,10), (30,20) the middle step is skipped and the mean is 0.785. Opposite
// headings give the same quotient, so strips flown back and forth agree. Zero also stands for "no
// usable step".
double Fun_FlightAngle(const std::vector<ListFormat>& list)
{
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i + 1 < list.size() && count < 3; ++i) {
        const double dX = list[i].X - list[i + 1].X, dY = list[i].Y - list[i + 1].Y;
        if (dY != 0.0) {
            sum += std::atan(dY / dX);
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

void COrderMatch::Fun_MatchImage(ProcessInput input, CString listPath, CString posPath, CString projectDir, CString)
{
    if (refusedProjectFolder(projectDir))
        return;
    const CString mosiceDir = InFolder(projectDir, "Mosice/");
    const CString imgCoorDir = InFolder(projectDir, "ImgCoor/");
    const CString featuresDir = InFolder(projectDir, "Features/");
    const CString matchDir = InFolder(projectDir, "MatchIndex/");
    const CString betDir = InFolder(projectDir, "MatchIndexBet/");
    for (const CString& folder : {mosiceDir, imgCoorDir, featuresDir, matchDir, betDir})
        compat::CreateFolder(folder);

    CBasicOperation reader;
    std::vector<ListFormat> list;
    if (compat::FileExists(listPath) && reader.Readlst(listPath))
        list = reader.listRows;
    Fun_MergePositions(input, posPath, list);

    StripList strips;
    BetStripLists betLists;
    Fun_MatchStrips(input, list, featuresDir, matchDir, betDir, betLists, strips);
    // One centre is added per strip, in strip order, so centres and strips share their index when
    // the mosaic is drawn.
    std::vector<ListFormat> centres;
    for (const std::vector<ListFormat>& strip : strips)
        centres.push_back(Fun_ChainStripImages(input, strip, matchDir, betLists, imgCoorDir));
    const CString mosaic = InFolder(projectDir, "Mosic.tif"), world = InFolder(projectDir, "Mosic.tfw");
    Fun_MosicStrips(input, imgCoorDir, strips, betLists, mosaic, world, centres);

    double angle = Fun_FlightAngle(list);
    const CString turned = InFolder(mosiceDir, "Mosic.tif"), turnedWorld = InFolder(mosiceDir, "Mosic.tfw");
    // No stale copy stays beside a mosaic that failed.
    for (const CString& old : {turned, turnedWorld})
        if (compat::FileExists(old))
            compat::DeleteFile(old);
    if (!compat::FileExists(mosaic))
        return;   // nothing drawn: the stages told why
    // No turn is needed, so the mosaic and its world file are copied as they are. The world file
    // is not tried if the image copy fails.
    if (angle == 0.0) {
        if (!copyWhole(mosaic, turned) || !copyWhole(world, turnedWorld))
            AddStatusLine(input, "拼接图复制失败：" + turned);
        return;
    }
    // Brings the angle to the range used for turning: -0.3 becomes 5.983, while 0.3 becomes 1.271,
    // its complement to a quarter turn. Exactly a quarter turn stays as it is.
    if (angle < 0)
        angle += 6.283185307179586;
    else if (angle > 0 && angle < 1.5707963267948966)
        angle = 1.5707963267948966 - angle;
    std::vector<CString> lines;
    Read_TextLines(world, lines);
    double x0 = 0.0, y0 = 0.0;
    // Lines five and six of a world file hold the map position of the upper left pixel. They are
    // parsed in the C locale so that the decimal point is read alike under every host locale; a
    // shorter file leaves both at zero.
    if (lines.size() >= 6) {
        x0 = strtod_l(lines[4], nullptr, compat::CLocale());
        y0 = strtod_l(lines[5], nullptr, compat::CLocale());
    }
    CTessera().Fun_GetMosicSize(compat::NativePath(turnedWorld.str()).c_str(), compat::NativePath(mosaic.str()).c_str(),
                                compat::NativePath(turned.str()).c_str(), angle, x0, y0, input.mosaicGsd);
    // Presence is a valid test of success only because the old copies were deleted above.
    if (!compat::FileExists(turned))
        AddStatusLine(input, "拼接图旋转失败：" + turned);
}
