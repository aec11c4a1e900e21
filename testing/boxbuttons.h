// The push buttons of a message box found in a picture of it, as a person
// finds them on the screen (header only; Qt Gui): the runs of the buttons'
// face colour along the row of the picture's lower half that holds the most
// of it (a row above or below the buttons' texts, so each button is one
// run), left to right, each with its height (the face colour above and
// below the run's middle). Runs narrower than 20 pixels are no buttons.
//
//     const QList<QRect> buttons = boxbuttons::find(picture, [](QRgb c) { return qGreen(c) > 150; });
#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <functional>

namespace boxbuttons {

inline QList<QRect> find(const QImage& box, const std::function<bool(QRgb)>& isFace)
{
    int bestRow = -1, best = 0;
    for (int y = box.height() / 2; y < box.height(); ++y) {
        int n = 0;
        for (int x = 0; x < box.width(); ++x)
            n += isFace(box.pixel(x, y));
        if (n > best) {
            best = n;
            bestRow = y;
        }
    }
    QList<QRect> buttons;
    if (bestRow < 0)
        return buttons;
    for (int x = 0; x < box.width();) {
        if (!isFace(box.pixel(x, bestRow))) {
            ++x;
            continue;
        }
        const int left = x;
        while (x < box.width() && isFace(box.pixel(x, bestRow)))
            ++x;
        if (x - left < 20)
            continue;
        const int mid = (left + x) / 2;
        int top = bestRow, bottom = bestRow;
        while (top > 0 && isFace(box.pixel(mid, top - 1)))
            --top;
        while (bottom + 1 < box.height() && isFace(box.pixel(mid, bottom + 1)))
            ++bottom;
        buttons << QRect(left, top, x - left, bottom - top + 1);
    }
    return buttons;
}

} // namespace boxbuttons
