// Puts pictures on the screen straight from shared memory (MIT-SHM), in an
// X11 window of its own laid over a widget's native window: the player
// scales each picture into a buffer of the presenter, and showing it is the
// X server reading that buffer, with no copy into the widget's backing store
// on our side. Pictures are QImages in Format_RGB32 whose bits lie in a
// shared segment; any other picture is sent as a plain image (the X library
// copies it). Pointer events over the presenter's window go to the widget's.
//
// allocate() may be called on any thread, everything else on the GUI thread.
// open() gives null where the display is not X11, has no MIT-SHM, or the
// widget's window does not store Format_RGB32's bytes: the caller paints as
// usual.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <functional>

struct _XDisplay;
#include <memory>

class ShmPresenter
{
public:
    // exposed is called when part of the presenter's window needs painting again.
    static std::unique_ptr<ShmPresenter> open(WId parent, std::function<void()> exposed = {});
    ~ShmPresenter();

    // A picture of width x height in shared memory, Format_RGB32; a plain one
    // where no segment can be had.
    QImage allocate(int width, int height);
    // Shows the presenter's window at the parent's top left, `size` large,
    // with picture (Format_RGB32) at `at` as far as it lies within `within`,
    // and over aroundRegion the same pixels of `around` (an image of that
    // size); returns once the server has read the picture (its buffer may
    // then be written). False when the server refused a request.
    bool show(const QSize& size, const QImage& picture, const QPoint& at, const QRect& within, const QImage& around,
              const QRegion& aroundRegion);
    // Takes the presenter's window off the screen (the parent shows again).
    void hide();

private:
    ShmPresenter() = default;
    static void readEvents();

    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    QSize m_size;
    bool m_mapped = false;
    std::function<void()> m_exposed;
};
