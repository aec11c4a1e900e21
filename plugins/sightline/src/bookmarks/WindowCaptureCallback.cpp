/*
 * Once armed, the callback reads the window's pixels at the next draw, writes them to the named
 * file if there is one, and clears the flag, which wakes a thread blocked in waitGrabbed.
 */
#include "WindowCaptureCallback.h"

#include <osg/GraphicsContext>
#include <osg/Image>
#include <osgDB/Registry>
#include <osgDB/WriteFile>

#include <chrono>

namespace sightline {

WindowCaptureCallback::WindowCaptureCallback(GLenum readBuffer, const std::string& fileName)
    : m_readBuffer(readBuffer), m_fileName(fileName)
{
}

bool WindowCaptureCallback::waitGrabbed(int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_grab == 0; });
}

void WindowCaptureCallback::operator()(osg::RenderInfo& renderInfo) const
{
    if (m_grab != 1)
        return;
    osg::ref_ptr<osg::Image> image = new osg::Image;
    glReadBuffer(m_readBuffer);
    std::lock_guard<std::mutex> lock(m_mutex);
    osg::GraphicsContext* gc = renderInfo.getState() ? renderInfo.getState()->getGraphicsContext() : nullptr;
    if (gc && gc->getTraits()) {
        const osg::GraphicsContext::Traits* traits = gc->getTraits();
        const GLenum format = traits->alpha ? GL_RGBA : GL_RGB;
        image->readPixels(0, 0, traits->width, traits->height, format, GL_UNSIGNED_BYTE, 1);
        if (!m_fileName.empty())
            osgDB::writeImageFile(*image, m_fileName, osgDB::Registry::instance()->getOptions());
    }
    // Cleared with m_mutex still held from before the read, so the wake-up cannot fall between a
    // waiter's test of the flag and its sleep.
    m_grab = 0;
    m_done.notify_all();
}

} // namespace sightline
