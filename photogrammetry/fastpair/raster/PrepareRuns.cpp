// Preparation runs over a project's photos: 8-bit copies, turns by strip
// and reduced (pyramid) copies, with progress and one closing message.
#include "ReaderOps.h"

#include "fastpair/CorrePhoto.h"
#include "fastpair/Status.h"

#include <cstdio>
#include <memory>

using namespace fastpair;

namespace {

// Puts one failed path on each line, with the sentence after the last.
void failureMessage(const std::vector<CString>& failed, const char* sentence)
{
    CString text;
    for (const CString& f : failed)
        text += f + "\n";
    AfxMessageBox(text + sentence, MB_OK);
}

// Closes a batch run's status and progress; false, after naming the failed
// images with `sentence`, when any failed.
bool closeBatch(ProcessInput_RotPy* run, const std::vector<CString>& failed, const char* sentence)
{
    // Status and progress are closed on both outcomes, before the message can hold up the run.
    StatusText(run->statusWnd, "");
    ProgressEnd(run->progressBar);
    if (failed.empty())
        return true;
    failureMessage(failed, sentence);
    return false;
}

// Adds a separator only where one is needed: "out" and "a.tif" give "out/a.tif", while "out/" or
// "out\" is kept as it is. An empty folder yields the bare name, not a path from the root.
CString joinPath(const CString& folder, const CString& name)
{
    CString f = folder;
    if (!f.IsEmpty() && f.Right(1) != "/" && f.Right(1) != "\\")
        f += "/";
    return f + name;
}

// The file name of a path: the text after its last separator.
CString fileName(const CString& path)
{
    const std::string p = compat::NativePath(path.str());
    // A path without a separator is already a file name and comes back whole.
    const size_t slash = p.rfind('/');
    return CString(slash == std::string::npos ? p : p.substr(slash + 1));
}

// One reader per place in a batch, its buffers allocated once and reused by each later batch. An
// image at index k uses slot k - start, so there must be as many slots as the batch size; the
// destructor closes the readers.
struct Slots
{
    std::vector<std::unique_ptr<CImageReadPyramid>> readers;

    Slots(int count, long long bytes1, long long bytes2, long long bytes3)
    {
        for (int i = 0; i < count; ++i) {
            auto r = std::make_unique<CImageReadPyramid>();
            // The spare byte is left out of the recorded capacity, which is what the size checks
            // compare against.
            r->pData = new unsigned char[size_t(bytes1) + 1];
            r->pData2 = new unsigned char[size_t(bytes2) + 1];
            // Zero bytes means that the run needs no third buffer, and the pointer stays null.
            r->pData3 = bytes3 > 0 ? new unsigned char[size_t(bytes3) + 1] : nullptr;
            r->dataCapacity = bytes1;
            r->data2Capacity = bytes2;
            r->data3Capacity = bytes3;
            readers.push_back(std::move(r));
        }
    }
    ~Slots()
    {
        for (auto& r : readers)
            r->Close();
    }
    // The slot keeps ownership of the reader, and the index is not checked.
    CImageReadPyramid* operator[](int i) { return readers[size_t(i)].get(); }
};

// Calls treat(k, slot) for every index, batch by batch.
template <class F>
void batchLoop(ProcessInput_RotPy* run, int count, int batchSize, int lo, int hi, const char* batchText, F&& treat)
{
    // A batch size of zero or less would keep the loop from advancing, so it counts as 1. Ten
    // images in batches of 4 start at 0, 4 and 8; the last batch has two, and index 9 uses slot 1.
    const int B = std::max(1, batchSize);
    for (int start = 0; start < count; start += B) {
        if (batchText)
            StatusText(run->statusWnd, batchText);
        const int n = std::min(B, count - start);
        for (int k = start; k < start + n; ++k) {
            // The readers' progress steps take their bounds from run, so these are set before each
            // call.
            run->progressLower = lo;
            run->progressUpper = hi;
            treat(k, k - start);
        }
    }
}

// Padded bytes of a row of w pixels with n samples; negative counts become 0. The long long result
// makes the callers' products with a height 64-bit: 120000 bytes times 30000 rows is already past
// the int range.
long long S(int w, int n) { return AlignedRow(std::max(w, 0) * std::max(n, 0)); }

} // namespace

bool CCorrePhoto::ConvertImageBits(ProcessInput_RotPy* run)
{
    if (!run)
        return false;
    compat::CreateFolder(run->convertFolder);
    const int n = int(run->images.size());
    int lo = 0, hi = 0;
    ProgressBegin(run->progressBar, n, lo, hi);
    std::vector<CString> failed;
    // The slot number is unused, since each image gets its own reader. A failed image does not
    // stop the loop; it is gathered for the closing message.
    batchLoop(run, n, std::min(std::max(run->batchSize, 1), 2), lo, hi, nullptr, [&](int k, int) {
        const CString source = run->images[size_t(k)].path;
        // An image without a converted name gets an empty one, skips the conversion and is listed
        // as failed, because rc stays -1.
        const CString name = size_t(k) < run->convertedNames.size() ? run->convertedNames[size_t(k)] : CString();
        const CString target = joinPath(run->convertFolder, name);
        int rc = -1;
        if (!name.IsEmpty()) {
            // A copy from an earlier run is removed first, so it cannot pass for the new result.
            std::remove(nativePath(target).c_str());
            CImageReadPyramid reader;
            rc = reader.imageDataTo8Bit(run, source, target, "GTIFF");
            reader.Close();
        } else {
            ProgressStep(run->progressBar, lo, hi);
        }
        if (rc != 0)
            failed.push_back(source);
    });
    if (!failed.empty()) {
        failureMessage(failed, "转化成8位影像失败！");
        return false;
    }
    ProgressEnd(run->progressBar);
    return true;
}

bool CCorrePhoto::RotateAllImages(ProcessInput_RotPy* run, std::vector<RotAngle>& rotations, double& width,
                                  double& height)
{
    if (!run)
        return false;
    compat::CreateFolder(run->rotateFolder);
    // The leading empty id is what the + 1 in the count test below allows for: rows of two strips
    // give three ids, and two rotations are enough.
    std::vector<CString> ids = {CString()};
    for (const ListFormat& r : run->listRows)
        if (std::find(ids.begin(), ids.end(), r.stripId) == ids.end())
            ids.push_back(r.stripId);
    std::vector<RotAngle> taken;
    // The first rotation found for a strip wins. Later duplicates and strips absent from the list
    // rows drop out, and the caller's list is replaced by this selection.
    for (const CString& id : ids)
        for (const RotAngle& a : rotations)
            if (a.stripId == id) {
                taken.push_back(a);
                break;
            }
    if (taken.size() + 1 < ids.size()) {
        AfxMessageBox("rot文件没有包含所有Lst中的航线号，请重新生成正确的Rot文件!", MB_OK);
        return false;
    }
    rotations = taken;

    int none = 0, quarter = 0, half = 0;
    for (const RotAngle& a : rotations) {
        // Whole quarter turns, sign ignored: 90 gives 1, 180 gives 2, 270 gives 3 and 360 gives 4,
        // which counts as no turn. An angle below 90 also counts as none.
        const int q = std::abs(a.angle) / 90;
        if (q == 0 || q == 4)
            ++none;
        else if (q == 1 || q == 3)
            ++quarter;
        else if (q == 2)
            ++half;
    }
    // With nothing to turn, no copies are written and the image paths stay as they were.
    if (none == int(rotations.size()))
        return true;
    if (quarter > 0 && half > 0 &&
        AfxMessageBox("请检查Rot文件是否有错，确定测区中的影像部分要旋180度，部分要旋90度和270度吗", MB_YESNO) == IDNO)
        return false;

    std::vector<int> angles;
    for (const ListFormat& r : run->listRows) {
        int angle = 0;
        for (const RotAngle& a : rotations)
            if (a.stripId == r.stripId) {
                // The listed angle is turned into its opposite: 90 becomes 270, 270 becomes 90,
                // and both 0 and 360 become 0. A row whose strip has no rotation keeps 0.
                angle = (360 - a.angle) % 360;
                break;
            }
        angles.push_back(angle);
    }

    // Slot buffers hold the image in either orientation, so a quarter turn
    // never writes past them.
    const int W = int(width), H = int(height), N = run->bandCount;
    const long long turned = std::max(S(W, N) * std::max(H, 0), S(H, N) * std::max(W, 0));
    // The second buffer has the size of the unturned image, because a turn reads its source pixels
    // from pData2 and writes them to pData.
    Slots slots(std::max(1, run->batchSize), turned, S(W, N) * std::max(H, 0), 0);

    // The whole list is checked before the first turn, so a missing file ends the run with no
    // image written.
    for (const ImageItem& item : run->images)
        if (!compat::FileExists(item.path)) {
            AfxMessageBox(item.path + "文件不存在，请检查，退出！", MB_OK);
            return false;
        }

    // k indexes the list rows' angles and the images alike, so the shorter list sets the limit.
    const int count = int(std::min(run->listRows.size(), run->images.size()));
    int lo = 0, hi = 0;
    ProgressBegin(run->progressBar, int(run->images.size()), lo, hi);
    StatusText(run->statusWnd, "");
    std::vector<CString> failed;
    batchLoop(run, count, run->batchSize, lo, hi, "正在进行影像旋转", [&](int k, int slot) {
        ImageItem& item = run->images[size_t(k)];
        const CString source = item.path;
        const CString target = joinPath(run->rotateFolder, fileName(source));
        if (compat::FileExists(source)) {
            // The final 1 asks for a copy even at angle 0, so that unturned images reach the
            // rotate folder too.
            if (!slots[slot]->RotateImages_4BitsTogeter(run, source, target, angles[size_t(k)], *lock, 1))
                failed.push_back(source);
            item.path = target;
            item.rotationState = "Yes";
        } else {
            item.path = target;
            item.rotationState = "旋转失败";
        }
    });
    if (!closeBatch(run, failed, "旋转失败"))
        return false;
    if (quarter > 0) {
        // After quarter turns the caller's sizes swap: 7000 x 5000 becomes 5000 x 7000. The old
        // width loses any fraction on the way.
        const double w = width;
        width = height;
        height = double(int(w));
    }
    return true;
}

bool CCorrePhoto::CreatePyramidImages(ProcessInput_RotPy* run, CString, CString folder, std::vector<CString>& names,
                                      int batchSize, int width, int height, int bands)
{
    if (!run)
        return false;
    int lo = 0, hi = 0;
    ProgressBegin(run->progressBar, int(run->images.size()), lo, hi);
    compat::CreateFolder(folder);
    const CString p4 = joinPath(folder, "Pyramid4"), p8 = joinPath(folder, "Pyramid8");
    compat::CreateFolder(p4);
    compat::CreateFolder(p8);
    const int W = width, H = std::max(height, 0);
    // Buffers for the full image, the quarter level and the eighth level. The extra row leaves
    // room beyond the rounded-down height: 802 rows give 200 at a quarter, and 201 are reserved.
    Slots slots(std::max(1, batchSize), S(W, bands) * H, S(W / 4, bands) * (H / 4 + 1),
                S(W / 8, bands) * (H / 8 + 1));
    StatusText(run->statusWnd, "");
    std::vector<CString> failed;
    // Images beyond the end of names get no levels, and their state is not touched.
    const int count = int(std::min(names.size(), run->images.size()));
    batchLoop(run, count, batchSize, lo, hi, "正在生成金字塔影像", [&](int k, int slot) {
        ImageItem& item = run->images[size_t(k)];
        // Both levels carry the same file name and differ only by folder.
        if (slots[slot]->GetSinglePyramidImg(run, item.path, joinPath(p4, names[size_t(k)]),
                                             joinPath(p8, names[size_t(k)]), *lock)) {
            item.pyramidState = "Yes";
        } else {
            failed.push_back(item.path);
            item.pyramidState = "No";
        }
    });
    if (!closeBatch(run, failed, "金子塔影像生成失败！"))
        return false;
    return true;
}

bool CCorrePhoto::CreatePyramidImages_Zoom(ProcessInput_RotPy* run, CString folder, int batchSize, int width,
                                           int height, int bands, int factor)
{
    if (!run)
        return false;
    if (factor < 1) {
        // A factor below 1 reduces nothing and would divide by zero.
        AfxMessageBox("金字塔影像生成失败！", MB_OK);
        return false;
    }
    int lo = 0, hi = 0;
    ProgressBegin(run->progressBar, int(run->images.size()), lo, hi);
    const int W = width, H = std::max(height, 0);
    // One reduced level is made, so the third buffer is left out.
    Slots slots(std::max(1, batchSize), S(W, bands) * H, S(W / factor, bands) * (H / factor + 1), 0);
    StatusText(run->statusWnd, "");
    std::vector<CString> failed;
    batchLoop(run, int(run->images.size()), batchSize, lo, hi, "正在生成金字塔影像", [&](int k, int slot) {
        ImageItem& item = run->images[size_t(k)];
        // The folder is joined as it stands, so it must end in a separator.
        const CString target = folder + fileName(item.path);
        // A target that already exists is kept and not computed again, so a repeated run fills in
        // just the missing copies.
        if (!compat::FileExists(target) &&
            !slots[slot]->GetSinglePyramidImg_Zoom(run, item.path, target, factor, *lock))
            failed.push_back(item.path);
        // From here on the image list refers to the reduced copy.
        item.path = target;
    });
    if (!closeBatch(run, failed, "金字塔影像生成失败！"))
        return false;
    return true;
}
