// The small interfaces that the inspection windows implement.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <QDockWidget>
#include <QGLWidget>

#include <string>

// Common base for docks that are filled after construction: InitDlg and clear are both pure, so a
// concrete window must supply each.
class PATROL_EXPORT IDockWindow : public QDockWidget
{
    Q_OBJECT
public:
    explicit IDockWindow(QWidget* parent = nullptr) : QDockWidget(parent, Qt::WindowFlags()) {}
    // Call on the finished object; from this base's constructor the call could not reach the
    // derived override.
    virtual void InitDlg() = 0;
    virtual void clear() = 0;
};

class PATROL_EXPORT ImageWindow : public QDockWidget
{
    Q_OBJECT
public:
    explicit ImageWindow(QWidget* parent = nullptr) : QDockWidget(parent, Qt::WindowFlags()) {}
    virtual void clear() = 0;
};

class PATROL_EXPORT IMsgWindow : public QDockWidget
{
    Q_OBJECT
public:
    explicit IMsgWindow(QWidget* parent = nullptr) : QDockWidget(parent, Qt::WindowFlags()) {}
    virtual void clear() = 0;
    // Taken by value, so the caller's string may change or die afterwards.
    virtual void insetlog(std::string line) = 0;
};

class PATROL_EXPORT IImgView : public QGLWidget
{
    Q_OBJECT
public:
    // A non-null parent deletes the view with itself.
    explicit IImgView(QWidget* parent = nullptr) : QGLWidget(parent) {}
    virtual void clear() = 0;
};
