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
    ++m_written;
}

unsigned CscreenCapture::written() const
{
    auto* own = dynamic_cast<const WriteToImageFile*>(getCaptureOperation());
    return own ? own->written() : 0;
}

CscreenCapture::CscreenCapture(CaptureOperation* operation, int frames) : osgViewer::ScreenCaptureHandler(nullptr, frames)
{
    setCaptureOperation(operation ? operation : new WriteToImageFile("captureMap.png", "png", 0));
}

namespace {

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
            maskChildren(g_pCXviewer->getRoot(), "earthlabel", 0);
            maskChildren(g_pCXviewer->getMapNode(), "MapCaptureLine", 0);
        }
        if (getFramesToCapture() == 0)
            setFramesToCapture(1);
        addCallbackToViewer(*viewer);
        return true;
    }
    if (ea.getEventType() == osgGA::GUIEventAdapter::FRAME) {
        if (_startCapture) {
            _startCapture = false;
            addCallbackToViewer(*viewer);
        } else if (_stopCapture) {
            _stopCapture = false;
            removeCallbackFromViewer(*viewer);
        }
    }
    return false;
}
