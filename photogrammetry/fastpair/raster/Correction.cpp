// Lens distortion correction of a project's photos, batch by batch.
#include "Lens.h"
#include "ReaderOps.h"

#include "fastpair/CorrePhoto.h"
#include "fastpair/Status.h"

#include <cstdio>
#include <memory>

using namespace fastpair;

// The mutex sits behind a shared pointer because a mutex cannot be copied, while objects of this
// class can be assigned.
CCorrePhoto::CCorrePhoto()
    : lock(std::make_shared<std::mutex>())
{
}

// The lock is shared, not duplicated: after assignment both objects serialise their file writes on
// the same mutex.
CCorrePhoto& CCorrePhoto::operator=(const CCorrePhoto& other)
{
    x0 = other.x0;
    y0 = other.y0;
    k0 = other.k0;
    k1 = other.k1;
    k2 = other.k2;
    k3 = other.k3;
    k4 = other.k4;
    k5 = other.k5;
    k6 = other.k6;
    k7 = other.k7;
    P1 = other.P1;
    P2 = other.P2;
    b1 = other.b1;
    b2 = other.b2;
    psx = other.psx;
    psy = other.psy;
    lock = other.lock;
    return *this;
}

CCorrePhoto::~CCorrePhoto() = default;

namespace {

void progressStep(ProcessInput_RotPy* run) { ProgressStep(run->progressBar, run->progressLower, run->progressUpper); }

// Folder of `path` (up to its last separator), a separator, `name` with its
// extension replaced by ".tif". Empty when the name is empty.
CString correctedPath(const CString& path, const CString& name)
{
    if (name.IsEmpty())
        return CString();
    // Normalised first, so that a single search for '/' finds the last separator.
    const std::string p = compat::NativePath(path.str());
    const size_t slash = p.rfind('/');
    // A bare file name has no folder part and is placed in the current directory. For "a/b/p1.jpg"
    // and the name "q.jpg" the result is "a/b/q.tif".
    const std::string folder = slash == std::string::npos ? std::string(".") : p.substr(0, slash);
    std::string file = compat::NativePath(name.str());
    const size_t dot = file.rfind('.');
    file = (dot == std::string::npos ? file : file.substr(0, dot)) + ".tif";
    return CString(folder + "/" + file);
}

// The position in lensParams decides the meaning, so this order must match whoever fills the
// record. A short list leaves the remaining coefficients 0, and entries past the sixteenth are
// ignored.
void loadParams(CCorrePhoto& c, const ProcessInput_RotPy* run)
{
    double v[16] = {};
    for (size_t i = 0; i < 16 && i < run->lensParams.size(); ++i)
        v[i] = run->lensParams[i];
    c.x0 = v[0];
    c.y0 = v[1];
    c.k0 = v[2];
    c.k1 = v[3];
    c.k2 = v[4];
    c.k3 = v[5];
    c.k4 = v[6];
    c.k5 = v[7];
    c.k6 = v[8];
    c.k7 = v[9];
    c.P1 = v[10];
    c.P2 = v[11];
    c.b1 = v[12];
    c.b2 = v[13];
    c.psx = v[14];
    c.psy = v[15];
}

// The mode a run record selects; false when it names none.
bool selectMode(const ProcessInput_RotPy* run, bool inverse, LensMode& mode)
{
    const bool moved = run->movePrincipalPoint != 0;
    // With pixelUnits 0 the origin setting plays no part.
    if (run->pixelUnits == 0) {
        mode = moved ? LensMode::LengthMoved : LensMode::LengthKept;
        return true;
    }
    switch (run->pixelOrigin) {
    case 1:
        mode = moved ? LensMode::LowerLeftMoved : LensMode::LowerLeftKept;
        return true;
    case 0:
        mode = moved ? LensMode::UpperLeftMoved : LensMode::UpperLeftKept;
        return true;
    case 2:
        // Origin 2 selects the centre modes for the inverse direction only; the forward one uses
        // the upper-left modes.
        if (inverse)
            mode = moved ? LensMode::CentreMoved : LensMode::CentreKept;
        else
            mode = moved ? LensMode::UpperLeftMoved : LensMode::UpperLeftKept;
        return true;
    default:
        // The forward direction has no centre mode and falls back to the
        // upper-left one; the inverse direction has nothing to resample with.
        if (inverse)
            return false;
        mode = moved ? LensMode::UpperLeftMoved : LensMode::UpperLeftKept;
        return true;
    }
}

// Corrects one image: open, read, resample into output, write the TIFF, then record the outcome in
// the item. The lens parameters come from the run record each time, overwriting whatever c held.
bool correctOne(CCorrePhoto& c, CImageReadPyramid* reader, unsigned char* output, ProcessInput_RotPy* run, int k,
                bool inverse)
{
    if (!reader || !run || k < 0 || size_t(k) >= run->images.size())
        return false;
    loadParams(c, run);
    ImageItem& item = run->images[size_t(k)];
    if (!compat::FileExists(item.path) || compat::IsDirectory(item.path)) {
        // Only the forward direction reports this in a message box; the inverse one just returns
        // false.
        if (!inverse)
            AfxMessageBox(item.path + "文件不存在！", MB_OK);
        return false;
    }
    // Readers are reused from batch to batch, and a dataset may still be open after an image that
    // failed.
    if (reader->pDataset) {
        GDALClose(reader->pDataset);
        reader->pDataset = nullptr;
    }
    reader->pDataset = reader->GetGDALDataset(item.path);
    if (!reader->pDataset) {
        if (!inverse)
            AfxMessageBox(item.path + "图像获取指针失败！", MB_OK);
        return false;
    }
    const int W = reader->pDataset->GetRasterXSize(), H = reader->pDataset->GetRasterYSize();
    const int N = reader->bandsCount;
    // Row length in bytes of all bands together, after alignment; the clearing and the saving
    // below both rely on it.
    const int S = AlignedRow(W * N);
    LOCAL_SIZE whole;
    whole.width = W;
    whole.height = H;
    if (!reader->GetImg1(whole, 0)) {
        progressStep(run);
        return false;
    }
    LensMode mode;
    const CString name = size_t(k) < run->correctedNames.size() ? run->correctedNames[size_t(k)] : CString();
    const CString out = correctedPath(item.path, name);
    // Checked before any file is touched, so a bad mode or an empty corrected name leaves the disk
    // as it was.
    if (!selectMode(run, inverse, mode) || out.IsEmpty()) {
        item.correctionState = "失败";
        progressStep(run);
        return false;
    }
    // Pixels that get no sample are 0, not the previous image's pixels.
    std::memset(output, 0, size_t(S) * size_t(H));
    Resample(c, *reader, output, mode, inverse);

    const std::string target = nativePath(out);
    // Cleared beforehand because rename does not replace an existing file on every platform.
    std::remove(target.c_str());
    item.path = out;
    bool ok;
    {
        // Written beside the target and put in place once whole.
        std::lock_guard<std::mutex> hold(*c.lock);
        const CString partial = out + ".partial.tif";
        // The rename runs only after a successful save, so a partly written file never takes the
        // target name.
        ok = reader->SaveTiffGDAL_DH(partial, whole, output, W, H, N, S, 1, nullptr, 1, GDT_Byte) &&
             std::rename(nativePath(partial).c_str(), target.c_str()) == 0;
        // Whether the save or the rename failed, no partial file should stay behind.
        if (!ok)
            std::remove(nativePath(partial).c_str());
    }
    progressStep(run);
    if (!ok) {
        item.correctionState = "失败";
        return false;
    }
    item.correctionState = "Yes";
    // Closed on success, and the pointer reset so that the next use of this reader does not close
    // it twice.
    GDALClose(reader->pDataset);
    reader->pDataset = nullptr;
    return true;
}

} // namespace

// The inverse direction; it differs from CorrectionUD only in the flag, which affects mode
// selection, messages and resampling.
bool CCorrePhoto::CorrectionDU(CImageReadPyramid* reader, unsigned char* output, ProcessInput_RotPy* run, int index)
{
    return correctOne(*this, reader, output, run, index, true);
}

bool CCorrePhoto::CorrectionUD(CImageReadPyramid* reader, unsigned char* output, ProcessInput_RotPy* run, int index)
{
    return correctOne(*this, reader, output, run, index, false);
}

// Runs through all images even when some fail, and returns true only if none did. Each position in
// a batch has its own reader and output buffer, reused by the next batch.
bool CCorrePhoto::CorrectAllIMagesOMP(ProcessInput_RotPy* run)
{
    if (!run)
        return false;
    const int W0 = int(run->imageWidth), H0 = int(run->imageHeight), N0 = run->bandCount;
    // A batch size of zero or less would never advance the loop, so at least 1 is used.
    const int B = std::max(1, run->batchSize);
    const int n = int(run->images.size());
    int lo = 0, hi = 0;
    ProgressBegin(run->progressBar, n, lo, hi);

    // Negative dimensions count as 0, and the product with the height is taken in 64 bits so that
    // large images do not overflow an int.
    const long long bytes = (long long)(AlignedRow(std::max(W0, 0) * std::max(N0, 0))) * std::max(H0, 0);
    std::vector<std::unique_ptr<CImageReadPyramid>> slots;
    std::vector<std::vector<unsigned char>> outputs;
    for (int s = 0; s < B; ++s) {
        slots.emplace_back(new CImageReadPyramid);
        // The extra byte keeps the allocation non-empty when the size is 0; the capacity set next
        // does not count it.
        slots.back()->pData = new unsigned char[size_t(bytes) + 1];
        slots.back()->dataCapacity = bytes;
        outputs.emplace_back(size_t(bytes) + 1);
    }
    std::vector<CString> failed;
    // With 10 images and a batch of 4 the batches are 0-3, 4-7 and 8-9, and image 9 uses slot 1.
    // The images of a batch are handled one after another.
    for (int start = 0; start < n; start += B) {
        const int count = std::min(B, n - start);
        for (int k = start; k < start + count; ++k) {
            // correctOne reports progress through the run record, so the bounds must be stored
            // there before the call.
            run->progressLower = lo;
            run->progressUpper = hi;
            CImageReadPyramid* reader = slots[size_t(k - start)].get();
            unsigned char* out = outputs[size_t(k - start)].data();
            // Direction 0 selects the inverse correction, any other value the forward one.
            const bool ok = run->correctionDirection == 0 ? CorrectionDU(reader, out, run, k)
                                                          : CorrectionUD(reader, out, run, k);
            if (!ok)
                failed.push_back(run->images[size_t(k)].path);
        }
    }
    for (auto& s : slots)
        s->Close();
    ProgressEnd(run->progressBar);
    if (!failed.empty()) {
        // Only the first failure is named, however many images failed.
        AfxMessageBox(failed.front() + "校正失败！", MB_OK);
        return false;
    }
    return true;
}
