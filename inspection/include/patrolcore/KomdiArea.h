// A small MDI area that keeps the list of its sub-windows in creation
// order. Offered to the host program; nothing in the inspection core makes
// one.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <QList>
#include <QMdiArea>

class QMdiSubWindow;

class PATROL_EXPORT KomdiArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit KomdiArea(QWidget* parent = nullptr);
    // addSubWindow, then the list becomes subWindowList(CreationOrder).
    void addMdiWindow(QWidget* widget, Qt::WindowFlags flags = Qt::WindowFlags());
    QList<QMdiSubWindow*>& getSubWndList() { return m_subWindows; }

private:
    QList<QMdiSubWindow*> m_subWindows;
};
