// The 3D window: the widget the host shows the globe in. The host hands the
// window's mouse events and key releases to the forwarders, which pass them
// to the current tool's handlers; key presses and wheel events reach no tool.
// The engine context creates the one window; the host places it among its
// widgets, whose parent then owns it.
#pragma once

#include <engine/EngineExport.h>

#include <QWidget>

class QKeyEvent;
class QMouseEvent;

namespace osg {
class Referenced;
}

namespace e3d {

class ENGINE_EXPORT IOsgtWindow : public QWidget
{
    Q_OBJECT
public:
    IOsgtWindow();
    ~IOsgtWindow() override;

    virtual void Reserved() = 0;
    // Width and height of the globe's main viewport; 0 without a viewer.
    virtual int GetViewWidth() = 0;
    virtual int GetViewHeight() = 0;
    virtual osg::Referenced* GetSceneNodeA() = 0;
    virtual osg::Referenced* GetSceneNodeB() = 0;
    virtual osg::Referenced* GetSceneNodeC() = 0;
    virtual osg::Referenced* GetSceneNodeD() = 0;
    virtual void ForwardKeyPress(QKeyEvent* event) = 0;
    virtual void ForwardKeyRelease(QKeyEvent* event) = 0;
    virtual void ForwardMouseMove(QMouseEvent* event) = 0;
    virtual void ForwardMousePress(QMouseEvent* event) = 0;
    virtual void ForwardMouseRelease(QMouseEvent* event) = 0;
    virtual void ForwardMouseDoubleClick(QMouseEvent* event) = 0;
};

} // namespace e3d
