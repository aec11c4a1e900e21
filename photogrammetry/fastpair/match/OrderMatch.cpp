// The unordered matching road: its driver and its matching stage.
#include "fastpair/OrderMatch.h"

#include "fastpair/BasicOperation.h"
#include "fastpair/PairMatch.h"
#include "fastpair/RefineMatches.h"
#include "fastpair/Tracks.h"

#include "MatchFiles.h"

#include "compat/files.h"
#include "compat/messagebox.h"
#include "compat/textcodec.h"

using namespace fastpair;

namespace {

// A project folder below which work folders may be made and emptied: not
// empty and not the file system's root.
bool usableProjectFolder(const CString& folder)
{
    const std::string p = compat::NativePath(folder.str());
    return !p.empty() && p.find_first_not_of('/') != std::string::npos;
}

} // namespace

void COrderMatch::Fun_MatchNoOrder(ProcessInput input, CString listPath, CString posPath, CString projectDir, CString,
                                   CString cameraPath, bool refine)
{
    if (!usableProjectFolder(projectDir)) {
        AfxMessageBox("工程目录为空或为根目录，不能在其中匹配", MB_OK);
        return;
    }
    const CString featuresDir = InFolder(projectDir, "Features/");
    const CString matchDir = InFolder(projectDir, "MatchIndex/");
    const CString instripDir = InFolder(projectDir, "InStrip1/");
    compat::CreateFolder(featuresDir);
    compat::CreateFolder(matchDir);

    bool match = true;
    if (compat::IsDirectory(instripDir)) {
        const int answer = AfxMessageBox("检测到已经有匹配结果，点击是直接生成tps文件，点击否则重新匹配？", MB_YESNOCANCEL);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES) {
            match = false;
        } else {
            CBasicOperation cleaner;
            cleaner.myDeleteDirectory(instripDir);
            cleaner.myDeleteDirectory(matchDir);
        }
    }

    if (match) {
        CBasicOperation reader;
        reader.Readlst(listPath);
        std::vector<ListFormat> list = reader.listRows;

        bool hasPos = false;
        if (compat::FileExists(posPath) && !compat::IsDirectory(posPath)) {
            SetStatusText(input, "检测到有POS数据");
            hasPos = true;
            std::vector<ListFormat> positions;
            reader.Read_EoFile(posPath, positions);
            for (const ListFormat& pos : positions)
                for (ListFormat& row : list)
                    if (pos.imageId == row.imageId && pos.stripId == row.stripId) {
                        row.X = pos.X;
                        row.Y = pos.Y;
                        row.Z = pos.Z;
                        SetStatusText(input, row.imagePath);
                    }
        }

        int factor = 1;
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
