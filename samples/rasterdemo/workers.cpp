/*
 * Holds the run() bodies of the worker threads and the pixel conversion one of them needs. The
 * pacing threads emit signals, one after each timed step and the other once. The Tilestitch
 * threads each bind the DLL and resolve one entry, then call it with values from a parameter file
 * or, for the sample frames, once per frame with pixels from rgbxPixels(). They read m_strAppDir
 * and m_hNotifyWnd without locking, so both must be set before start().
 */
#include "workers.h"

#include "cfgparam.h"
#include "entrypoints.h"
#include "librarybinding.h"
#include "samples.h"

#include <QDebug>
#include <QImage>
#include <QTime>

#include <cstdlib>

namespace rasterdemo {

namespace {

// Local time as whole seconds since midnight, 0 to 86399; 01:02:03 gives 3723.
int secondOfDay()
{
    const QTime t = QTime::currentTime();
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}

} // namespace

void CWatiThread::run()
{
    // An interruption request cuts the wait short, but the current step is still counted and
    // signalled before the loop ends.
    for (int i = 0; i < m_nSteps && !isInterruptionRequested(); ++i) {
        const int s0 = secondOfDay();
        // Sleep in short slices until the whole-second clock has moved on by 2
        // (a step across midnight ends at once).
        while (std::abs(secondOfDay() - s0) < 2 && !isInterruptionRequested())
            msleep(qBound(1, 1000 - QTime::currentTime().msec(), 100));
        // Counted before the signal, so from the initial -1 the first idDone() goes out with
        // m_nStep at 0. run() does not reset the counter.
        ++m_nStep;
        emit idDone();
    }
}

void CDrawMakrptThread::run()
{
    emit ptDone();
}

void CImageThread::run()
{
    LibraryBinding lib(QStringLiteral("Tilestitch.dll"));
    const auto fn = lib.resolve<fnTilestitch_t>("fnTilestitch");
    if (!fn)
        return;
    const std::string path = m_strAppDir + "/fnTilestitch.cfg";
    CfgParam p;
    if (!p.LoadForTilestitch(path.c_str())) {
        qWarning().noquote() << QString::fromStdString(p.lastError);
        return;
    }
    // The last argument is d_TimeSecond from the file, where MainWindow::ImgMosicThread() passes
    // 1.0 to the same entry.
    fn(m_hNotifyWnd, p.str_ImageInputFolder.c_str(), p.str_ImageSavePath.c_str(), p.ImgSrc_GSD, p.ImgDest_GSD,
       p.str_Yaw.c_str(), p.str_Pitch.c_str(), p.str_Roll.c_str(), p.max_pitch, p.max_roll, p.d_TimeSecond);
}

void CImageHThread::run()
{
    LibraryBinding lib(QStringLiteral("Tilestitch.dll"));
    if (const auto fn = lib.resolve<Fun_ImageMatch_t>("Fun_ImageMatch")) {
        const std::string path = m_strAppDir + "/Fun_ImageMatch.cfg";
        CfgParam p;
        if (p.LoadForImageMatch(path.c_str()))
            fn(m_hNotifyWnd, p.str_ImageInputFolder.c_str(), p.str_ImageSavePath.c_str(), p.PixelSzie, p.ImgSrc_GSD,
               p.ImgDest_GSD, p.str_Yaw.c_str(), p.str_Pitch.c_str(), p.str_Roll.c_str(), p.focus, p.max_pitch,
               p.max_roll, p.Feather, 1.0);
        else
            qWarning().noquote() << QString::fromStdString(p.lastError);
    }
    // Reached on every path, including a failed resolve or load, and after the last use of fn.
    lib.unload();
}

std::string rgbxPixels(const QString& file, int* width, int* height)
{
    // One fixed 32-bit format lets the loop read every row as QRgb, whatever the file's own
    // format. A null image stays null, so both sizes become 0 and the buffer is empty.
    const QImage image = QImage(file).convertToFormat(QImage::Format_RGB32);
    *width = image.isNull() ? 0 : image.width();
    *height = image.isNull() ? 0 : image.height();
    // The sizes are widened before multiplying because an int product could overflow: 30000 x
    // 30000 x 4 is 3.6 billion.
    std::string buffer(size_t(*width) * size_t(*height) * 4, '\0');
    size_t k = 0;
    for (int y = 0; y < *height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < *width; ++x) {
            // Writing channel by channel fixes the byte order as red, green, blue, fourth byte,
            // independent of how the CPU stores a QRgb.
            buffer[k++] = char(qRed(row[x]));
            buffer[k++] = char(qGreen(row[x]));
            buffer[k++] = char(qBlue(row[x]));
            buffer[k++] = char(qAlpha(row[x]));
        }
    }
    return buffer;
}

void CImageDynaThread::run()
{
    LibraryBinding lib(QStringLiteral("Tilestitch.dll"));
    if (const auto fn = lib.resolve<ImageMosaic_Kernel_t>("ImageMosaic_Kernel")) {
        const double camera[3] = {9.0, 0.003415658, 0.0218};
        // Built once, so all frames are passed with the same mosaic path.
        const std::string mosaic = dynaMosaicPath(m_strAppDir);
        for (int i = 0; i < kDynaSampleCount; ++i) {
            const DynaSampleImage sample = dynaSampleImage(m_strAppDir, i);
            const double pose[6] = {sample.longitude, sample.latitude, 150.0, 0.0, 90.0, 0.0};
            int width = 0, height = 0;
            const std::string pixels = rgbxPixels(QString::fromStdString(sample.file), &width, &height);
            fn(m_hNotifyWnd, reinterpret_cast<const unsigned char*>(pixels.data()), width, height, 4, pose,
               mosaic.c_str(), camera, 0.1, 20.0, 20.0, 20);
        }
    }
    lib.unload();
}

} // namespace rasterdemo
