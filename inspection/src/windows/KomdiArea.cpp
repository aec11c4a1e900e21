/*
 * Adds sub-windows to an MDI area and keeps m_subWindows in creation order.
 */
#include "patrolcore/KomdiArea.h"

KomdiArea::KomdiArea(QWidget* parent) : QMdiArea(parent) {}

void KomdiArea::addMdiWindow(QWidget* widget, Qt::WindowFlags flags)
{
    addSubWindow(widget, flags);
    m_subWindows = subWindowList(QMdiArea::CreationOrder);
}
