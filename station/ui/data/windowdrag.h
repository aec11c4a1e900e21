// Moving a frameless window by dragging it: a left press keeps the press
// position, a move while pressed shifts the window by the mouse's
// displacement, the release ends the drag.
#pragma once

#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

struct WindowDrag {
    bool dragging = false;
    QPoint pressPos;

    void press(const QMouseEvent* e)
    {
        if (e->button() == Qt::LeftButton) {
            dragging = true;
            pressPos = e->pos();
        }
    }
    void move(QWidget* window, const QMouseEvent* e) const
    {
        if (dragging)
            window->move(window->pos() + e->pos() - pressPos);
    }
    void release() { dragging = false; }
};
