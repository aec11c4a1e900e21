// The track window of "航迹跟踪": one top-level window, 500 × 500, titled
// "current widget", shown again by each activation, holding a second view
// of the host's scene (the same root, so tracks and marks land on the one
// map). The view is made in the frame loop on the window's X window, and
// leaves the frame loop when the window closes: Qt then destroys that X
// window, and the next activation shows the window on a new one.
#pragma once

#include <osg/ref_ptr>

#include <QWidget>

namespace osgViewer {
class View;
}

namespace flightpath {

class TrackWindow : public QWidget
{
public:
    // The one window of the process (made on first use, never parentless
    // twice).
    static TrackWindow* instance();

    // Frame loop: adds the second view to the host's viewer when it is not
    // there yet; false when there is no viewer to add to.
    bool attachView();
    osgViewer::View* view() const { return m_view.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void detachView();

    TrackWindow();
    osg::ref_ptr<osgViewer::View> m_view;
};

} // namespace flightpath
