// What the station's frameless windows share: moving them with the mouse
// (any button) and painting their style sheet's background on a plain widget.
#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

class WindowDrag
{
public:
    void press(QMouseEvent* e);
    void move(QWidget* window, QMouseEvent* e);
    void release() { m_dragging = false; }

private:
    bool m_dragging = false;
    QPoint m_last;
};

void paintStyleSheet(QWidget* widget);
