// Qt is the globe's only input path: this filter on the 3D window turns Qt's
// mouse, wheel and key events into events of the main view's event queue,
// hands mouse events and key releases to the window's forwarders (and so
// to the current tool), and resizes the view with the window.
#pragma once

#include <QObject>

class CXViewer;

namespace e3d {
class IOsgtWindow;
}

class QtOsgInput : public QObject
{
public:
    // Installs itself on `window`; the viewer may be null (tools still get
    // their events).
    QtOsgInput(e3d::IOsgtWindow* window, CXViewer* viewer);
    ~QtOsgInput() override;

    // Qt key code and text to the view's key symbol (0 for none).
    static int osgKey(int qtKey, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    e3d::IOsgtWindow* m_window;
    CXViewer* m_viewer;
};
