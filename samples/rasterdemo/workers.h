// The five worker threads: two pacing threads whose signals bring the window
// back into a slot, and three Tilestitch threads that call one entry point
// each with its arguments from a parameter file or the sample frames.
#pragma once

#include <QThread>

#include <atomic>
#include <string>

struct HWND__;

namespace rasterdemo {

// 50 steps, each ending when the whole-second time of day has moved on by 2
// (one to two seconds; the thread sleeps meanwhile).
class CWatiThread : public QThread
{
    Q_OBJECT
public:
    std::atomic<int> m_nStep{-1};
    int m_nSteps = 50;

signals:
    void idDone();

protected:
    void run() override;
};

class CDrawMakrptThread : public QThread
{
    Q_OBJECT
signals:
    void ptDone();

protected:
    void run() override;
};

// The members every Tilestitch thread has. m_strAppDir is set by the window
// before each start, never while the thread runs.
class TilestitchThread : public QThread
{
    Q_OBJECT
public:
    HWND__* m_hNotifyWnd = nullptr;
    std::string m_strAppDir;
};

// fnTilestitch with "fnTilestitch.cfg".
class CImageThread : public TilestitchThread
{
    Q_OBJECT
protected:
    void run() override;
};

// Fun_ImageMatch with "Fun_ImageMatch.cfg"; unloads its handle after the run.
class CImageHThread : public TilestitchThread
{
    Q_OBJECT
protected:
    void run() override;
};

// ImageMosaic_Kernel over the three sample frames; unloads its handle after
// the run. Each frame's buffer is released when its call has returned.
class CImageDynaThread : public TilestitchThread
{
    Q_OBJECT
protected:
    void run() override;
};

// The 32-bit pixels of `file` as red, green, blue, fourth byte per pixel,
// rows from the top; width and height 0 for a file that does not load.
std::string rgbxPixels(const QString& file, int* width, int* height);

} // namespace rasterdemo
