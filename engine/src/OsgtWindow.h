// The 3D window: hands the host's input events to the current tool and
// reports the size of the globe's main view. Qt never paints it (updates
// off, empty paint handler): the globe draws into its native window.
#pragma once

#include <engine/IOsgtWindow.h>

#include <QGLFormat>
#include <QPoint>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <string>

namespace e3d {

class ENGINE_EXPORT OsgtWindow : public IOsgtWindow
{
    Q_OBJECT
public:
    OsgtWindow();
    ~OsgtWindow() override;

    void Reserved() override;
    int GetViewWidth() override;
    int GetViewHeight() override;
    osg::Referenced* GetSceneNodeA() override;
    osg::Referenced* GetSceneNodeB() override;
    osg::Referenced* GetSceneNodeC() override;
    osg::Referenced* GetSceneNodeD() override;
    void ForwardKeyPress(QKeyEvent* event) override;
    void ForwardKeyRelease(QKeyEvent* event) override;
    void ForwardMouseMove(QMouseEvent* event) override;
    void ForwardMousePress(QMouseEvent* event) override;
    void ForwardMouseRelease(QMouseEvent* event) override;
    void ForwardMouseDoubleClick(QMouseEvent* event) override;

    // Unused hooks kept for tools compiled against them.
    virtual void ReservedText(QString text);
    virtual void ReservedA();
    virtual void ReservedB();
    virtual void ReservedC();
    virtual void ReservedName(std::string name);
    virtual void ReservedD();

    // The window's top-left corner on the screen, from the last mouse move.
    QPoint screenOffset() const { return m_screenOffset; }

protected:
    // Re-places the viewer's "earthlabel" overlays in the top-right corner.
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QPaintEngine* paintEngine() const override;

private:
    osg::ref_ptr<osg::Referenced> m_nodeA, m_nodeB, m_nodeC, m_nodeD;
    QPoint m_screenOffset;
    QGLFormat m_format;
    osg::ref_ptr<osg::Referenced> m_extraA, m_extraB, m_extraC;
};

} // namespace e3d
