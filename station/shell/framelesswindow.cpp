/*
 * Shifts a window by the mouse's step since the last event, and lets the style draw a plain
 * widget's background.
 */
#include "framelesswindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

void WindowDrag::press(QMouseEvent* e)
{
    m_dragging = true;
    m_last = e->globalPos();
}

void WindowDrag::move(QWidget* window, QMouseEvent* e)
{
    if (!m_dragging)
        return;
    window->move(window->pos() + e->globalPos() - m_last);
    // Without this the next event would add the same distance again.
    m_last = e->globalPos();
}

void paintStyleSheet(QWidget* widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}
