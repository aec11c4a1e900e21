/*
 * Photographs the 3D view through a callback that runs after the camera has drawn. A right press
 * hides two kinds of overlay, installs the callback if needed and sets a request flag; the next
 * drawn frame clears the flag, reads the pixels and hands them to the capture operation. The flag
 * and the count of frames are atomic because drawing may run on another thread than event
 * handling. detach has to be called to give the camera its earlier callback back.
 */
#include "CscreenCapture.h"

#include <globe/CXViewer.h>

#include <earth/MapNode.h>

#include <osgDB/WriteFile>
#include <osgViewer/View>

CscreenCapture::WriteToImageFile::WriteToImageFile(const std::string& fileName, const std::string& extension,
                                                   int savePolicy)
    : m_fileName(fileName), m_extension(extension), m_savePolicy(savePolicy)
{
}

void CscreenCapture::WriteToImageFile::operator()(const osg::Image& image, const unsigned int)
{
    if (m_fileName.empty())
        return;
    osgDB::writeImageFile(image, m_fileName);
    // Raised after the write call has returned, so a waiting caller who sees the count change
    // knows this frame has been dealt with.
    ++m_written;
}

unsigned CscreenCapture::written() const
{
    auto* own = dynamic_cast<const WriteToImageFile*>(m_operation.get());
    return own ? own->written() : 0;
}

CscreenCapture::CscreenCapture(CaptureOperation* operation, int frames) : osgViewer::ScreenCaptureHandler(nullptr, frames)
{
    // Held by reference count here and in the base class; FrameGrab later takes its own reference
    // to the same operation.
    m_operation = operation ? operation : new WriteToImageFile("captureMap.png", "png", 0);
    setCaptureOperation(m_operation.get());
}

// The frame as drawn, read from the colour buffer once per request and
// handed to the capture operation; chains to the camera's earlier callback.
class CscreenCapture::FrameGrab : public osg::Camera::DrawCallback
{
public:
    FrameGrab(CaptureOperation* operation, osg::Camera::DrawCallback* previous)
        : m_operation(operation), m_previous(previous)
    {
    }
    void request() { m_pending = true; }
    osg::Camera::DrawCallback* previous() const { return m_previous.get(); }
    void operator()(osg::RenderInfo& info) const override
    {
        // The earlier callback runs in each frame, asked for or not, and before the pixels are
        // read, so what it draws is in the picture.
        if (m_previous)
            (*m_previous)(info);
        // Tests and clears the flag in one step. Several presses before the next frame therefore
        // give one picture.
        if (!m_pending.exchange(false))
            return;
        const osg::Viewport* viewport = info.getCurrentCamera() ? info.getCurrentCamera()->getViewport() : nullptr;
        if (!viewport)
            return;
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->readPixels(static_cast<int>(viewport->x()), static_cast<int>(viewport->y()),
                          static_cast<int>(viewport->width()), static_cast<int>(viewport->height()), GL_RGB,
                          GL_UNSIGNED_BYTE);
        (*m_operation)(*image, info.getContextID());
    }

private:
    osg::ref_ptr<CaptureOperation> m_operation;
    osg::ref_ptr<osg::Camera::DrawCallback> m_previous;
    mutable std::atomic<bool> m_pending{false};
};

void CscreenCapture::detach(osgViewer::View* view)
{
    // If someone has installed another callback since, it is left in place. Clearing m_grab lets a
    // later press install a new one.
    if (m_grab && view && view->getCamera()->getFinalDrawCallback() == m_grab.get())
        view->getCamera()->setFinalDrawCallback(m_grab->previous());
    m_grab = nullptr;
}

namespace {

// Looks at direct children only, and sets the mask on each one that bears the name. A mask of 0
// keeps a node from being drawn.
void maskChildren(osg::Group* parent, const std::string& name, unsigned mask)
{
    if (!parent)
        return;
    for (unsigned i = 0; i < parent->getNumChildren(); ++i)
        if (parent->getChild(i)->getName() == name)
            parent->getChild(i)->setNodeMask(mask);
}

} // namespace

bool CscreenCapture::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    osgViewer::ViewerBase* viewer = view ? view->getViewerBase() : nullptr;
    if (!viewer)
        return false;
    if (ea.getEventType() == osgGA::GUIEventAdapter::PUSH && ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
        if (g_pCXviewer) {
            // The masks are set before the request, so the frame that is read is already drawn
            // without these nodes.
            maskChildren(g_pCXviewer->getRoot(), "earthlabel", 0);
            maskChildren(g_pCXviewer->getMapNode(), "MapCaptureLine", 0);
        }
        if (getFramesToCapture() == 0)
            setFramesToCapture(1);
        osg::Camera* camera = view->getCamera();
        // Installed once. A second wrapper would have the first as its predecessor and lengthen
        // the chain with each press.
        if (!m_grab) {
            m_grab = new FrameGrab(m_operation.get(), camera->getFinalDrawCallback());
            camera->setFinalDrawCallback(m_grab.get());
        }
        m_grab->request();
        return true;
    }
    return false;
}
