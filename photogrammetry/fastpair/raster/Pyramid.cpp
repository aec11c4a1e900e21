// Reduced (pyramid) copies and quarter turns of whole images, written with
// the large-image writer under the run's lock.
#include "ReaderOps.h"

#include "fastpair/Status.h"

#include <cstdio>

using namespace fastpair;

namespace {

// The match is by exact spelling: "Jpg" is not in the list and is treated like any other format. A
// name without a dot is not a JPEG.
bool isJpeg(const CString& path)
{
    const int dot = path.ReverseFind('.');
    const CString ext = dot < 0 ? CString() : path.Mid(dot + 1);
    return ext == "jpg" || ext == "JPG" || ext == "JPEG" || ext == "jpeg";
}

// a.jpg -> a(1).jpg
CString jpegTemporary(const CString& path)
{
    // The path must contain a dot, which isJpeg has established before writeWhole calls this. The
    // extension is kept because TransTiftojpg chooses its driver by it.
    const int dot = path.ReverseFind('.');
    return path.Left(dot) + "(1)." + path.Mid(dot + 1);
}

// The result is dropped on purpose: a file that is not there needs no removal.
void removeFile(const CString& path) { std::remove(nativePath(path).c_str()); }

// A reader may be used without a run, and then there is no progress to report.
void progressStep(ProcessInput_RotPy* run)
{
    if (run)
        ProgressStep(run->progressBar, run->progressLower, run->progressUpper);
}

// Writes a whole 8-bit image; a JPEG target goes through its temporary
// GeoTIFF and a format change, any other through a temporary file renamed
// once complete. The result is that of the write.
bool writeWhole(CImageReadPyramid& r, const CString& target, unsigned char* data, int w, int h, std::mutex& lock)
{
    const bool jpeg = isJpeg(target);
    const CString written = jpeg ? jpegTemporary(target) : target + ".partial.tif";
    // A leftover must go first, since SaveTiffGDAL_DH would write into an existing file with its
    // old size and type.
    removeFile(written);
    LOCAL_SIZE window;
    window.width = w;
    window.height = h;
    bool ok;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Rows are passed interleaved and padded to AlignedRow, the same row length that
        // Fun_CorePyramid and the turns produce.
        ok = r.SaveTiffGDAL_DH(written, window, data, w, h, r.bandsCount, AlignedRow(w * r.bandsCount), 1, nullptr,
                               1, GDT_Byte);
        if (!jpeg) {
            // The temporary lies beside the target, so the rename stays within one file system and
            // the target name appears only with complete content.
            if (ok)
                ok = std::rename(nativePath(written).c_str(), nativePath(target).c_str()) == 0;
            if (!ok)
                removeFile(written);
        }
    }
    if (jpeg && ok) {
        std::lock_guard<std::mutex> hold(lock);
        CString t = target;
        // TransTiftojpg takes its target by non-const reference, hence the copy. It returns
        // nothing, so ok still speaks for the GeoTIFF write.
        r.TransTiftojpg(written, t);
        removeFile(written);
    } else if (jpeg) {
        removeFile(written);
    }
    return ok;
}

// Opens the source and reads it whole into pData; false on failure.
bool readWhole(CImageReadPyramid& r, const CString& source, int angle)
{
    // The dataset stays open even when the read fails, so callers run closeSource on both
    // outcomes.
    r.pDataset = r.GetGDALDataset(source);
    if (!r.pDataset)
        return false;
    LOCAL_SIZE w;
    w.width = r.imageXsize;
    w.height = r.imageYsize;
    return r.GetImg1(w, angle);
}

// Clearing the pointer makes a second call do nothing.
void closeSource(CImageReadPyramid& r)
{
    if (r.pDataset)
        GDALClose(r.pDataset);
    r.pDataset = nullptr;
}

// Whether the reduced level fits the caller's buffer (when its size is told).
bool levelFits(const CImageReadPyramid& r, long long capacity, int w, int h)
{
    // A capacity of zero or less means the size is unknown, and the level is let through.
    return capacity <= 0 || (long long)(AlignedRow(w * r.bandsCount)) * h <= capacity;
}

} // namespace

bool CImageReadPyramid::Fun_CorePyramid(LOCAL_SIZE window, unsigned char* source, unsigned char* target, int n,
                                        int f)
{
    // A missing buffer or a count that is not positive skips the work and still returns true. A
    // null level is refused later, when saveDH tests its source pointer.
    if (!source || !target || f <= 0 || n <= 0)
        return true;
    const int w = window.width, h = window.height;
    // Rounded down, so leftover columns and rows at the right and bottom are dropped: a width of
    // 10 at factor 4 gives 2 pixels and ignores the last 2 columns.
    const int w2 = w / f, h2 = h / f;
    const int L = AlignedRow(w * n), L2 = AlignedRow(w2 * n);
    const int area = f * f;
    for (int i = 0; i < h2; ++i)
        for (int j = 0; j < w2; ++j)
            for (int k = 0; k < n; ++k) {
                int sum = 0;
                for (int a = 0; a < f; ++a) {
                    const unsigned char* row = source + size_t(i * f + a) * L;
                    for (int b = 0; b < f; ++b)
                        sum += row[(j * f + b) * n + k];
                }
                // Half the area is added to round to nearest: at factor 4 a sum of 1000 gives
                // (1000 + 8) / 16 = 63, where plain division would give 62.
                target[size_t(i) * L2 + j * n + k] = (unsigned char)((sum + area / 2) / area);
            }
    return true;
}

bool CImageReadPyramid::GetSinglePyramidImg(ProcessInput_RotPy* run, CString source, CString quarterPath,
                                            CString eighthPath, std::mutex& lock)
{
    bool ok = false;
    if (readWhole(*this, source, 0)) {
        const int W = imageXsize, H = imageYsize;
        removeFile(quarterPath);
        removeFile(eighthPath);
        LOCAL_SIZE whole;
        whole.width = W;
        whole.height = H;
        // Fun_CorePyramid checks no bounds, so both levels must fit before either is computed.
        if (levelFits(*this, data2Capacity, W / 4, H / 4) && levelFits(*this, data3Capacity, W / 8, H / 8)) {
            Fun_CorePyramid(whole, pData, pData2, bandsCount, 4);
            Fun_CorePyramid(whole, pData, pData3, bandsCount, 8);
            const bool quarter = writeWhole(*this, quarterPath, pData2, W / 4, H / 4, lock);
            // The results are kept apart so that the eighth level is written even when the quarter
            // level fails; success needs both.
            const bool eighth = writeWhole(*this, eighthPath, pData3, W / 8, H / 8, lock);
            ok = quarter && eighth;
        }
    }
    progressStep(run);
    closeSource(*this);
    return ok;
}

bool CImageReadPyramid::GetSinglePyramidImg_Zoom(ProcessInput_RotPy* run, CString source, CString target, int factor,
                                                 std::mutex& lock)
{
    bool ok = false;
    // The factor is tested first, as the sizes below are divided by it.
    if (factor > 0 && readWhole(*this, source, 0)) {
        const int W = imageXsize, H = imageYsize;
        removeFile(target);
        LOCAL_SIZE whole;
        whole.width = W;
        whole.height = H;
        // The target has been removed by now, so a level too big for the buffer leaves no file
        // behind.
        if (levelFits(*this, data2Capacity, W / factor, H / factor)) {
            Fun_CorePyramid(whole, pData, pData2, bandsCount, factor);
            ok = writeWhole(*this, target, pData2, W / factor, H / factor, lock);
        }
    }
    progressStep(run);
    closeSource(*this);
    return ok;
}

bool CImageReadPyramid::RotateImages_4BitsTogeter(ProcessInput_RotPy* run, CString source, CString target, int angle,
                                                  std::mutex& lock, int writeUnrotated)
{
    pDataset = GetGDALDataset(source);
    if (!pDataset) {
        progressStep(run);
        return false;
    }
    // The caller wants no copy of an unturned image, so this is a success with no file written.
    if (writeUnrotated == 0 && angle == 0) {
        closeSource(*this);
        return true;
    }
    const int W = imageXsize, H = imageYsize, n = bandsCount;
    LOCAL_SIZE whole;
    whole.width = W;
    whole.height = H;
    if (!GetImg1(whole, angle)) {
        progressStep(run);
        closeSource(*this);
        return false;
    }
    Close_New();

    // Zero sizes stand for "nothing to write": an angle other than 0, 90, 180 or 270 leaves them
    // so, and the result is false.
    int rw = 0, rh = 0;
    if (angle == 0) {
        rw = W;
        rh = H;
    } else if (angle == 90 || angle == 180 || angle == 270) {
        rw = angle == 180 ? W : H;
        rh = angle == 180 ? H : W;
        const int L = AlignedRow(W * n), L2 = AlignedRow(rw * n);
        // The turned image can have longer padded rows than the source, so its own size is checked
        // against pData's capacity.
        if (pData && pData2 && (dataCapacity <= 0 || (long long)(L2) * rh <= dataCapacity)) {
            for (int r = 0; r < H; ++r)
                for (int c = 0; c < W; ++c) {
                    // For a 4 x 3 image the top right pixel (row 0, column 3) goes to row 0,
                    // column 0 at 90, to row 2, column 0 at 180 and to row 3, column 2 at 270. So
                    // 90 turns counterclockwise and 270 clockwise.
                    int orow, ocol;
                    if (angle == 90) {
                        orow = W - 1 - c;
                        ocol = r;
                    } else if (angle == 180) {
                        orow = H - 1 - r;
                        ocol = W - 1 - c;
                    } else {
                        orow = c;
                        ocol = H - 1 - r;
                    }
                    // Source and target must be separate buffers, since pixels are moved in an
                    // order that would overwrite unread ones.
                    std::memcpy(pData + size_t(orow) * L2 + size_t(ocol) * n, pData2 + size_t(r) * L + size_t(c) * n,
                                size_t(n));
                }
        } else {
            rw = rh = 0;
        }
    }
    // The old target goes even if the turn failed, so a stale image cannot be taken for the
    // result.
    removeFile(target);
    const bool ok = rw > 0 && rh > 0 && writeWhole(*this, target, pData, rw, rh, lock);
    progressStep(run);
    closeSource(*this);
    return ok;
}
